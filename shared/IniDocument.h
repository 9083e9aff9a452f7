// A settings file of the "[SECTION]" / "Key=Value" kind held in memory: read
// once, queried and changed key by key, saved whole in one step.
//
// Sections and keys compare without regard to (ASCII) case. Where a section
// name appears twice, the first section holds: its keys are found and set,
// those of the later ones are not. Within a section the first of two equal
// keys holds. Lines end with CR LF or LF; lines that are neither a section
// header nor a "key=value" pair (comments, blank lines, garbage) are kept as
// they are and otherwise ignored, and so are pairs before the first section.
// A "[" line without its "]" starts a section named by the rest of the line,
// so that the keys under it do not slip into the section above. Keys and
// values are trimmed of blanks.
#pragma once

#include <sys/types.h>
#include <string>
#include <vector>

class CIniDocument {
  public:
    enum class LoadResult { kLoaded, kMissing, kUnreadable };

    CIniDocument() { Clear(); }

    // Replaces the content with the file's; a missing or unreadable file
    // leaves the document empty.
    LoadResult Load(const std::string& path);
    // Replaces the content with the text of a file.
    void Parse(const std::string& text);
    void Clear();

    // The whole file, every line ending with CR LF.
    std::string Text() const;
    // Writes Text() to a temporary file in the same folder and renames it over
    // `path`, so that the file is never seen half-written or missing. A new
    // file gets `mode`; an existing one keeps its own, except that a
    // document holding a password is always saved owner-only (group and
    // others lose every right). False (and the old file untouched) when any
    // step fails.
    bool Save(const std::string& path, mode_t mode) const;
    // Whether a key whose name holds "password" (in any case) has a value:
    // scrambled passwords are readable by anyone who has the file.
    bool HoldsPassword() const;

    bool HasSection(const std::string& section) const;
    // Null when the section or the key is absent.
    const std::string* Find(const std::string& section, const std::string& key) const;
    std::string GetString(const std::string& section, const std::string& key,
                          const std::string& defaultValue) const;

    // Sets a key: an existing pair is replaced in place, a new key goes after
    // the last non-blank line of its section, a new section at the end. CR
    // and LF in the texts become blanks (a value cannot add lines).
    void Set(const std::string& section, const std::string& key, const std::string& value);
    // Removes every pair of that key from its section; false when none.
    bool DeleteKey(const std::string& section, const std::string& key);
    // Removes every section of that name with its lines; false when none.
    bool DeleteSection(const std::string& section);
    // The names of the sections, in file order (duplicates included).
    std::vector<std::string> SectionNames() const;

  private:
    struct Line {
        std::string text;  // as read or as written
        bool isPair = false;
        std::string key;
        std::string value;
    };
    struct Section {
        bool hasHeader = false;  // false for the lines before the first header
        std::string header;      // the header line as read or written
        std::string name;
        std::vector<Line> lines;
    };

    Section* FindSection(const std::string& name);
    const Section* FindSection(const std::string& name) const;

    bool m_byteOrderMark = false;
    std::vector<Section> m_sections;  // the first has no header
};
