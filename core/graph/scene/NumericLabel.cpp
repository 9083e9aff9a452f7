#include "graph/scene/NumericLabel.h"

#include <algorithm>
#include <cstdio>

namespace {

// Far beyond any label that fits on an image; keeps the text bounded.
constexpr int kMaxWidth = 1000;
constexpr int kMaxPrecision = 100;

}  // namespace

std::string FormatNumericLabel(double value, int width, int precision) {
    width = std::clamp(width, 0, kMaxWidth);
    precision = std::clamp(precision, 0, kMaxPrecision);
    int length = std::snprintf(nullptr, 0, "%.*f", precision, value);
    if (length <= 0)
        return std::string();
    std::string text(static_cast<size_t>(length) + 1, '\0');
    std::snprintf(text.data(), text.size(), "%.*f", precision, value);
    text.resize(static_cast<size_t>(length));
    // Tick values computed as sums of steps may land a hair below zero.
    if (text[0] == '-' && text.find_first_not_of("-0.") == std::string::npos)
        text.erase(0, 1);
    if (static_cast<int>(text.size()) < width)
        text.insert(0, static_cast<size_t>(width) - text.size(), ' ');
    return text;
}
