#include "IniDocument.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <fstream>
#include <sstream>

namespace {

std::string Trim(const std::string& text) {
    const size_t first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos)
        return "";
    const size_t last = text.find_last_not_of(" \t\r\n");
    return text.substr(first, last - first + 1);
}

char FoldCase(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool SameName(const std::string& a, const std::string& b) {
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (FoldCase(a[i]) != FoldCase(b[i]))
            return false;
    }
    return true;
}

std::string OneLine(std::string text) {
    for (char& c : text) {
        if (c == '\r' || c == '\n')
            c = ' ';
    }
    return text;
}

constexpr char kByteOrderMark[] = "\xEF\xBB\xBF";

// Writes all of `text` to `fd`, retrying after interruptions and short writes.
bool WriteAll(int fd, const std::string& text) {
    size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

}  // namespace

CIniDocument::LoadResult CIniDocument::Load(const std::string& path) {
    Clear();
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        struct stat info {};
        return stat(path.c_str(), &info) != 0 && errno == ENOENT ? LoadResult::kMissing
                                                                 : LoadResult::kUnreadable;
    }
    std::ostringstream text;
    text << in.rdbuf();
    if (in.bad())
        return LoadResult::kUnreadable;
    Parse(text.str());
    return LoadResult::kLoaded;
}

void CIniDocument::Clear() {
    m_byteOrderMark = false;
    m_sections.assign(1, Section{});
}

void CIniDocument::Parse(const std::string& text) {
    Clear();
    size_t start = 0;
    if (text.compare(0, 3, kByteOrderMark) == 0) {
        m_byteOrderMark = true;
        start = 3;
    }
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        std::string raw = text.substr(start, end - start);
        start = end + 1;
        if (!raw.empty() && raw.back() == '\r')
            raw.pop_back();

        const std::string trimmed = Trim(raw);
        if (!trimmed.empty() && trimmed.front() == '[') {
            Section section;
            section.hasHeader = true;
            section.header = raw;
            const size_t close = trimmed.find(']');
            section.name =
                Trim(trimmed.substr(1, close == std::string::npos ? std::string::npos : close - 1));
            m_sections.push_back(std::move(section));
            continue;
        }
        Line line;
        line.text = raw;
        const size_t equals = raw.find('=');
        if (equals != std::string::npos) {
            line.key = Trim(raw.substr(0, equals));
            line.value = Trim(raw.substr(equals + 1));
            line.isPair = !line.key.empty() && line.key[0] != ';';
        }
        m_sections.back().lines.push_back(std::move(line));
    }
}

std::string CIniDocument::Text() const {
    std::string out;
    if (m_byteOrderMark)
        out += kByteOrderMark;
    for (const Section& section : m_sections) {
        if (section.hasHeader)
            out += section.header + "\r\n";
        for (const Line& line : section.lines)
            out += line.text + "\r\n";
    }
    return out;
}

bool CIniDocument::Save(const std::string& path, mode_t mode) const {
    struct stat existing {};
    if (stat(path.c_str(), &existing) == 0)
        mode = existing.st_mode & 07777;
    if (HoldsPassword())
        mode &= 07700;
    std::string temporary = path + ".XXXXXX";
    const int fd = mkstemp(temporary.data());
    if (fd < 0)
        return false;
    bool ok = WriteAll(fd, Text()) && fchmod(fd, mode) == 0 && fsync(fd) == 0;
    ok = close(fd) == 0 && ok;
    ok = ok && std::rename(temporary.c_str(), path.c_str()) == 0;
    if (!ok)
        unlink(temporary.c_str());
    return ok;
}

bool CIniDocument::HoldsPassword() const {
    for (const Section& section : m_sections) {
        if (!section.hasHeader)
            continue;
        for (const Line& line : section.lines) {
            if (!line.isPair || line.value.empty())
                continue;
            std::string key = line.key;
            for (char& c : key)
                c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            if (key.find("password") != std::string::npos)
                return true;
        }
    }
    return false;
}

CIniDocument::Section* CIniDocument::FindSection(const std::string& name) {
    for (Section& section : m_sections) {
        if (section.hasHeader && SameName(section.name, name))
            return &section;
    }
    return nullptr;
}

const CIniDocument::Section* CIniDocument::FindSection(const std::string& name) const {
    return const_cast<CIniDocument*>(this)->FindSection(name);
}

bool CIniDocument::HasSection(const std::string& section) const {
    return FindSection(section) != nullptr;
}

const std::string* CIniDocument::Find(const std::string& section, const std::string& key) const {
    const Section* s = FindSection(section);
    if (s == nullptr)
        return nullptr;
    for (const Line& line : s->lines) {
        if (line.isPair && SameName(line.key, key))
            return &line.value;
    }
    return nullptr;
}

std::string CIniDocument::GetString(const std::string& section, const std::string& key,
                                    const std::string& defaultValue) const {
    const std::string* value = Find(section, key);
    return value != nullptr ? *value : defaultValue;
}

void CIniDocument::Set(const std::string& section, const std::string& key,
                       const std::string& value) {
    Line entry;
    entry.key = Trim(OneLine(key));
    entry.value = Trim(OneLine(value));
    entry.text = entry.key + "=" + OneLine(value);
    entry.isPair = true;

    Section* s = FindSection(section);
    if (s == nullptr) {
        Section added;
        added.hasHeader = true;
        added.name = Trim(OneLine(section));
        added.header = "[" + OneLine(section) + "]";
        added.lines.push_back(std::move(entry));
        m_sections.push_back(std::move(added));
        return;
    }
    size_t insertAt = 0;
    for (size_t i = 0; i < s->lines.size(); ++i) {
        Line& line = s->lines[i];
        if (line.isPair && SameName(line.key, key)) {
            line = std::move(entry);
            return;
        }
        if (!Trim(line.text).empty())
            insertAt = i + 1;
    }
    s->lines.insert(s->lines.begin() + static_cast<std::ptrdiff_t>(insertAt), std::move(entry));
}

bool CIniDocument::DeleteKey(const std::string& section, const std::string& key) {
    Section* s = FindSection(section);
    if (s == nullptr)
        return false;
    const size_t before = s->lines.size();
    std::erase_if(s->lines,
                  [&](const Line& line) { return line.isPair && SameName(line.key, key); });
    return s->lines.size() != before;
}

bool CIniDocument::DeleteSection(const std::string& section) {
    bool found = false;
    for (auto it = m_sections.begin(); it != m_sections.end();) {
        if (it->hasHeader && SameName(it->name, section)) {
            it = m_sections.erase(it);
            found = true;
        } else {
            ++it;
        }
    }
    return found;
}

std::vector<std::string> CIniDocument::SectionNames() const {
    std::vector<std::string> names;
    for (const Section& section : m_sections) {
        if (section.hasHeader)
            names.push_back(section.name);
    }
    return names;
}
