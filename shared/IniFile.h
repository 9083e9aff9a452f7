// Settings files of the "[SECTION]" / "Key=Value" kind. Sections and keys
// compare without regard to case; a key that is absent gives the caller's
// default; writing one key keeps every other line of the file as it was.
// Every call reads the file afresh, so changes made by others are seen. The
// file is read and written by CIniDocument, which gives the rules (the first
// of two sections of one name holds, garbage lines are kept and ignored).
#pragma once

#include <sys/types.h>
#include <string>

class CIniFile {
  public:
    // `mode` is given to a file this object creates.
    explicit CIniFile(std::string path, mode_t mode = 0644);

    const std::string& GetPath() const { return m_path; }

    std::string GetString(const std::string& section, const std::string& key,
                          const std::string& defaultValue) const;
    // The leading decimal number of the value (with an optional sign); the
    // default when the key is absent, 0 when the value starts with no number.
    int GetInt(const std::string& section, const std::string& key, int defaultValue) const;

    // Sets one key, adding the section and the file when missing. The file is
    // replaced in one step, so a reader never sees half of it. False when the
    // file cannot be written.
    bool WriteString(const std::string& section, const std::string& key,
                     const std::string& value) const;
    // Removes a section with its keys. False when the file cannot be written.
    bool DeleteSection(const std::string& section) const;

  private:
    std::string m_path;
    mode_t m_mode;
};
