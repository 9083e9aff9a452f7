// One data series of a plot: its values and the style it is drawn with. The
// binding name (the series' element name) says where its values come from.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct D3DGSeries {
    std::vector<double> x;
    std::vector<double> y;
    std::string binding;
    std::string legend;
    uint32_t color1 = 0xFFFF0000;
    uint32_t color2 = 0;
    uint32_t pattern = 0xFFFFFFFF;  // one bit per step; all set: solid
    int antialiasing = 0;
    int filled = 0;
    uint32_t gradient = 0xFFFFFFFF;  // orientation flags; all bits set: none
    int hideLegend = 0;
    float thickness = 1;
    std::string axisBind = "axis";  // element name of the Y axis it is scaled on
};
