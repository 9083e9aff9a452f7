// The user-interface texts, by number: every message, title and default
// comment the program shows comes from the strings file shipped beside it
// ("LexiconEn.txt"), so that wording can change, or a language be added,
// without rebuilding. The program does not start without it.
//
// File format: one text per line, "NUMBER<TAB>TEXT"; blank lines and lines
// starting with "#" are ignored; in TEXT, "\n", "\t" and "\\" stand for a line
// break, a tab and a backslash. "{0}", "{1}" ... mark where Format puts its
// arguments (never a printf format: the texts are data).
#pragma once

#include <initializer_list>
#include <map>
#include <string>

inline constexpr const char* kStringsFileName = "LexiconEn.txt";

class CUiStrings {
  public:
    // False when the file cannot be read; lines that do not read are skipped.
    bool Load(const std::string& path);
    bool Has(int id) const { return m_texts.count(id) != 0; }
    // The text, or "" when the file has none with that number.
    std::string Get(int id) const;
    // The text with "{N}" replaced by the N-th argument.
    std::string Format(int id, std::initializer_list<std::string> arguments) const;

  private:
    std::map<int, std::string> m_texts;
};

// "{N}" of `text` replaced by the N-th argument; other braces are kept.
std::string FormatText(const std::string& text, std::initializer_list<std::string> arguments);
