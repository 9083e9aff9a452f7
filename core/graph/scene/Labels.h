// The style of an axis's or a scale's labels, built on their font.
#pragma once

#include <string>
#include <vector>

#include "graph/scene/Font.h"
#include "graph/scene/Text.h"

class CD3DGLabels : public CD3DGFont {
  public:
    uint32_t m_interval = 1;  // a label at every n-th major tick; 0 draws none
    float m_angle = 0;        // degrees
    std::string m_format;     // "width.precision", or a time format
    uint32_t m_side = 2;
    int m_centred = 0;  // labels moved half a major step forward
    int m_hide = 0;
    int m_hideFirst = 0;
    int m_hideLast = 0;
    std::vector<std::string> m_fixedLabels;  // replace the numbers when not empty
    CD3DGText m_text;                        // draws each label
    int m_numberWidth = 0;                   // from the format text
    int m_numberPrecision = 0;
};
