#include "SettingsValues.h"

#include <locale.h>

#include <charconv>
#include <climits>
#include <cstdlib>

namespace {

const std::string* NonEmpty(const CIniDocument& document, const char* section, const char* key) {
    const std::string* value = document.Find(section, key);
    return value != nullptr && !value->empty() ? value : nullptr;
}

}  // namespace

bool CSettingsReader::Has(const char* section, const char* key) const {
    return NonEmpty(m_document, section, key) != nullptr;
}

std::string CSettingsReader::Text(const char* section, const char* key,
                                  const std::string& defaultValue) const {
    const std::string* value = NonEmpty(m_document, section, key);
    return value != nullptr ? LimitValue(*value) : defaultValue;
}

int CSettingsReader::Int(const char* section, const char* key, int defaultValue) const {
    const std::string* value = NonEmpty(m_document, section, key);
    if (value == nullptr)
        return defaultValue;
    const long long v = std::strtoll(LimitValue(*value).c_str(), nullptr, 10);
    return static_cast<int>(v < INT_MIN ? INT_MIN : v > INT_MAX ? INT_MAX : v);
}

float CSettingsReader::Float(const char* section, const char* key, float defaultValue) const {
    const std::string* value = NonEmpty(m_document, section, key);
    if (value == nullptr)
        return defaultValue;
    static const locale_t cLocale = newlocale(LC_NUMERIC_MASK, "C", nullptr);
    return static_cast<float>(strtod_l(LimitValue(*value).c_str(), nullptr, cLocale));
}

void CSettingsWriter::Text(const char* section, const char* key, const std::string& value) {
    m_document.Set(section, key, value);
}

void CSettingsWriter::Int(const char* section, const char* key, int value) {
    m_document.Set(section, key, std::to_string(value));
}

void CSettingsWriter::Float(const char* section, const char* key, float value) {
    m_document.Set(section, key, FormatFloat(value));
}

std::string LimitValue(const std::string& text) {
    if (text.size() <= kMaxValueLength)
        return text;
    size_t cut = kMaxValueLength;
    // Back over the continuation bytes to the lead byte of the last character.
    size_t lead = cut;
    while (lead > 0 && cut - lead < 3 &&
           (static_cast<unsigned char>(text[lead - 1]) & 0xC0) == 0x80)
        --lead;
    if (lead > 0) {
        const unsigned char first = static_cast<unsigned char>(text[lead - 1]);
        const size_t length = first >= 0xF0 ? 4 : first >= 0xE0 ? 3 : first >= 0xC0 ? 2 : 1;
        if (length > 1 && lead - 1 + length > cut)
            cut = lead - 1;
    }
    return text.substr(0, cut);
}

std::string FormatFloat(float value) {
    char text[64];
    const auto result = std::to_chars(text, text + sizeof text, static_cast<double>(value),
                                      std::chars_format::fixed, 6);
    return std::string(text, result.ptr);
}
