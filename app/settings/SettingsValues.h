// The value conventions of config.cfg: integers in decimal ("%d"), floats
// with six decimals ("%f", always with a point, whatever the process's
// locale), texts unchanged; a key that is absent or empty reads as its
// default, and a text reads as at most 511 bytes.
#pragma once

#include <string>

#include "IniDocument.h"

constexpr size_t kMaxValueLength = 511;

class CSettingsReader {
  public:
    explicit CSettingsReader(const CIniDocument& document) : m_document(document) {}

    // True when the key is present with a non-empty value.
    bool Has(const char* section, const char* key) const;
    std::string Text(const char* section, const char* key, const std::string& defaultValue) const;
    // Leading decimal number, sign allowed; 0 when the value starts with no
    // number; saturated to the int range.
    int Int(const char* section, const char* key, int defaultValue) const;
    // The C library's decimal conversion in the "C" locale; 0 when the value
    // starts with no number.
    float Float(const char* section, const char* key, float defaultValue) const;

  private:
    const CIniDocument& m_document;
};

class CSettingsWriter {
  public:
    explicit CSettingsWriter(CIniDocument& document) : m_document(document) {}

    void Text(const char* section, const char* key, const std::string& value);
    void Int(const char* section, const char* key, int value);
    void Float(const char* section, const char* key, float value);

  private:
    CIniDocument& m_document;
};

// `text` cut to 511 bytes; a UTF-8 character that the cut would split is left
// out whole.
std::string LimitValue(const std::string& text);
// "%f" of `value` in the C locale ("1026.000000").
std::string FormatFloat(float value);
