#include "graph/stylesheet/ValueSyntax.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <system_error>

namespace {

bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

std::string_view SkipBlanks(std::string_view text) {
    size_t i = 0;
    while (i < text.size() && IsBlank(text[i]))
        ++i;
    return text.substr(i);
}

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// Reads an optional sign and decimal digits; `negative` tells the sign.
bool ReadMagnitude(std::string_view text, bool& negative, uint64_t& magnitude) {
    text = SkipBlanks(text);
    negative = false;
    if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
        negative = text[0] == '-';
        text.remove_prefix(1);
    }
    if (text.empty() || !IsDigit(text[0]))
        return false;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), magnitude);
    (void)end;
    return error == std::errc();
}

uint32_t HexDigit(char c) {
    if (c >= '0' && c <= '9')
        return static_cast<uint32_t>(c - '0');
    if (c >= 'A' && c <= 'F')
        return static_cast<uint32_t>(c - 'A' + 10);
    if (c >= 'a' && c <= 'f')
        return static_cast<uint32_t>(c - 'a' + 10);
    return 0;
}

struct FlagName {
    std::string_view name;
    uint32_t bits;
};

constexpr FlagName kSideNames[] = {
    {"top", 1},     {"left", 2},    {"hcenter", 4},   {"right", 8},     {"vcenter", 16},
    {"bottom", 32}, {"center", 20}, {"relative", 64}, {"tangent", 128},
};

constexpr FlagName kOrientationNames[] = {
    {"vertical", 1},
    {"variable", 2},
    {"horizontal", 0},
};

template <size_t N>
uint32_t ParseFlags(std::string_view text, const FlagName (&names)[N]) {
    if (!text.empty() && IsDigit(text[0])) {
        uint32_t value = 0;
        ParseUnsigned(text, value);
        return value;
    }
    uint32_t flags = 0;
    while (true) {
        size_t bar = text.find('|');
        std::string_view name = text.substr(0, bar);
        for (const FlagName& known : names) {
            if (known.name == name)
                flags |= known.bits;
        }
        if (bar == std::string_view::npos)
            break;
        text.remove_prefix(bar + 1);
    }
    return flags;
}

}  // namespace

bool ParseUnsigned(std::string_view text, uint32_t& value) {
    bool negative;
    uint64_t magnitude;
    if (!ReadMagnitude(text, negative, magnitude))
        return false;
    // A minus sign is refused rather than wrapped into a huge size.
    if (negative || magnitude > std::numeric_limits<uint32_t>::max())
        return false;
    value = static_cast<uint32_t>(magnitude);
    return true;
}

bool ParseInteger(std::string_view text, int32_t& value) {
    bool negative;
    uint64_t magnitude;
    if (!ReadMagnitude(text, negative, magnitude))
        return false;
    const uint64_t limit = negative ? uint64_t{1} << 31 : (uint64_t{1} << 31) - 1;
    if (magnitude > limit)
        return false;
    value = negative ? static_cast<int32_t>(-static_cast<int64_t>(magnitude))
                     : static_cast<int32_t>(magnitude);
    return true;
}

bool ParseNumber(std::string_view text, float& value) {
    text = SkipBlanks(text);
    bool negative = false;
    if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
        negative = text[0] == '-';
        text.remove_prefix(1);
    }
    // from_chars would also take "inf" and "nan", which streams do not.
    if (text.empty() || !(IsDigit(text[0]) || text[0] == '.'))
        return false;
    float parsed = 0;
    auto [end, error] =
        std::from_chars(text.data(), text.data() + text.size(), parsed, std::chars_format::general);
    (void)end;
    if (error != std::errc() || !std::isfinite(parsed))
        return false;
    value = negative ? -parsed : parsed;
    return true;
}

uint32_t ParseColour(std::string_view text) {
    if (text.size() != 8)
        return 0;
    uint32_t colour = 0;
    for (char c : text)
        colour = (colour << 4) | HexDigit(c);
    return colour;
}

uint32_t ParseSideFlags(std::string_view text) {
    return ParseFlags(text, kSideNames);
}

uint32_t ParseOrientationFlags(std::string_view text) {
    return ParseFlags(text, kOrientationNames);
}

bool ParseLogarithmic(std::string_view text) {
    return text == "logarithmic";
}

std::vector<std::string> SplitList(std::string_view text) {
    std::vector<std::string> pieces;
    size_t start = 0;
    for (size_t semicolon = text.find(';'); semicolon != std::string_view::npos;
         semicolon = text.find(';', start)) {
        pieces.emplace_back(text.substr(start, semicolon - start));
        start = semicolon + 1;
    }
    if (start < text.size())
        pieces.emplace_back(text.substr(start));
    return pieces;
}

void ParseNumberFormat(std::string_view format, int& width, int& precision) {
    auto leadingDigits = [](std::string_view part) {
        int number = 0;
        for (char c : part) {
            if (!IsDigit(c) || number > 1000)  // a label wider than that is no label
                break;
            number = number * 10 + (c - '0');
        }
        return number;
    };
    size_t point = format.find('.');
    width = leadingDigits(format.substr(0, point));
    precision = point == std::string_view::npos ? 0 : leadingDigits(format.substr(point + 1));
}
