#include "graph/scene/ScaleLabels.h"

#include "graph/scene/NumericLabel.h"

std::optional<std::string> ScaleLabelText(const CD3DGLabels& labels, int index, int count,
                                          double value, const D3DGLabelFormatter& formatter) {
    if (labels.m_hide || labels.m_interval == 0)
        return std::nullopt;
    if (index % static_cast<int>(labels.m_interval) != 0)
        return std::nullopt;
    if ((labels.m_hideFirst && index == 0) || (labels.m_hideLast && index == count - 1))
        return std::nullopt;
    if (!labels.m_fixedLabels.empty()) {
        if (static_cast<size_t>(index) < labels.m_fixedLabels.size())
            return labels.m_fixedLabels[static_cast<size_t>(index)];
        return std::string();
    }
    if (formatter)
        return formatter(value, labels.m_format);
    return FormatNumericLabel(value, labels.m_numberWidth, labels.m_numberPrecision);
}

void UseLabelFont(CD3DGLabels& labels) {
    labels.m_text.m_font = static_cast<const CD3DGFont&>(labels);
}
