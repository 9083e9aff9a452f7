#include "IniFile.h"

#include <cstdlib>

#include "IniDocument.h"

CIniFile::CIniFile(std::string path, mode_t mode) : m_path(std::move(path)), m_mode(mode) {}

std::string CIniFile::GetString(const std::string& section, const std::string& key,
                                const std::string& defaultValue) const {
    CIniDocument document;
    document.Load(m_path);
    return document.GetString(section, key, defaultValue);
}

int CIniFile::GetInt(const std::string& section, const std::string& key, int defaultValue) const {
    CIniDocument document;
    document.Load(m_path);
    const std::string* text = document.Find(section, key);
    if (text == nullptr)
        return defaultValue;
    return static_cast<int>(std::strtol(text->c_str(), nullptr, 10));
}

bool CIniFile::WriteString(const std::string& section, const std::string& key,
                           const std::string& value) const {
    CIniDocument document;
    if (document.Load(m_path) == CIniDocument::LoadResult::kUnreadable)
        return false;
    document.Set(section, key, value);
    return document.Save(m_path, m_mode);
}

bool CIniFile::DeleteSection(const std::string& section) const {
    CIniDocument document;
    if (document.Load(m_path) == CIniDocument::LoadResult::kUnreadable)
        return false;
    return !document.DeleteSection(section) || document.Save(m_path, m_mode);
}
