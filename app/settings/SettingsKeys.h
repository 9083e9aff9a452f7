// The keys of config.cfg as data: a row per key names its section, the field
// it fills and how the older layouts of the file differ; the field's default
// is its value in a fresh settings object. Reading and writing are the same
// loop over the rows, so a key is said once.
//
// Layouts: 1 is the oldest file (sections STARTUP, CLOSE, UNITS, one PLUGIN
// section), 2 the next (PLUGIN_BASE, PLUGIN_OPTIONALn), 3 the current one.
#pragma once

#include <algorithm>
#include <climits>
#include <cstdint>
#include <string>
#include <type_traits>
#include <variant>

#include "IniDocument.h"
#include "SettingsValues.h"

namespace settings {

// The field a row fills, reached through its owner (the settings object, an
// export entry, a probe's calibration).
template <class Owner>
using Field = std::variant<int& (*)(Owner&), uint32_t& (*)(Owner&), float& (*)(Owner&),
                           std::string& (*)(Owner&)>;

// A function giving the owner's `member` as a reference, for a row's field.
#define NB_FIELD(Owner, member) (+[](Owner& o) -> decltype((o.member)) { return o.member; })

enum Flags : unsigned {
    kNotInFirst = 1u << 0,      // the oldest layout lacks it: the default stays
    kOnlyCurrent = 1u << 1,     // read only from the current layout
    kWrittenWhenSet = 1u << 2,  // written only when set (not the default, not empty)
    kReadOnly = 1u << 3,        // read from older files, never written
    kScrambled = 1u << 4,       // a password: scrambled in the file
    kReadApart = 1u << 5,       // read before the rows by code of its own
};

// Which folder completes a file name read from the file (a name without a
// folder part), from the second layout on; the oldest keeps names as written.
enum class NameFolder { kNone, kStylesheets, kTemplates };

template <class Owner>
struct Key {
    const char* section;  // nullptr: the section the rows are used with
    const char* key;
    Field<Owner> field;
    unsigned flags = 0;
    NameFolder folder = NameFolder::kNone;
    // The second and the oldest layout's section and key, where they differ.
    const char* secondSection = nullptr;
    const char* firstSection = nullptr;
    const char* firstKey = nullptr;
    // The oldest layout's default, where it differs (an integer).
    const int* firstDefault = nullptr;
    // For a key of a section written only while in use (nullptr: always).
    bool (*sectionInUse)(Owner&) = nullptr;
    // Not 0: the row stands for a part of the file with a layout of its own
    // (a list of sections or keys), read and written by the owner's code at
    // this place among the keys; section, key and field are unused.
    int part = 0;
    // The range an integer read is brought into.
    int lowest = INT_MIN;
    int highest = INT_MAX;
};

// What reading and writing a row needs besides the row and its owner.
struct KeyContext {
    int layout = 3;
    const std::string* stylesheets = nullptr;  // folders completing file names
    const std::string* templates = nullptr;
    const std::string* passwordKey = nullptr;
    std::string (*scramble)(const std::string& clear, const std::string& key) = nullptr;
    std::string (*unscramble)(const std::string& stored, const std::string& key) = nullptr;
};

// A name without a folder part (no "/" and no "\") is completed with
// `folder`; an empty name stays empty.
inline std::string Complete(const std::string& folder, const std::string& name) {
    if (name.empty() || name.find_first_of("/\\") != std::string::npos)
        return name;
    return folder + name;
}

// Reads one row into `owner`; `defaults` is a fresh owner, only read (the
// fields are reached through non-const accessors). A key that is absent or
// empty gives the default.
template <class Owner>
void ReadKey(const Key<Owner>& row, Owner& owner, Owner& defaults, const CSettingsReader& file,
             const char* section, const KeyContext& context) {
    if (row.flags & kReadApart)
        return;
    if ((row.flags & kNotInFirst) && context.layout == 1)
        return;
    if ((row.flags & kOnlyCurrent) && context.layout != 3)
        return;
    const char* from = row.section != nullptr ? row.section : section;
    const char* key = row.key;
    if (context.layout == 2 && row.secondSection != nullptr)
        from = row.secondSection;
    if (context.layout == 1) {
        if (row.firstSection != nullptr)
            from = row.firstSection;
        if (row.firstKey != nullptr)
            key = row.firstKey;
    }
    std::visit(
        [&](auto get) {
            auto& value = get(owner);
            const auto& initial = get(defaults);
            using T = std::decay_t<decltype(value)>;
            if constexpr (std::is_same_v<T, std::string>) {
                const std::string text = file.Text(from, key, initial);
                if (row.flags & kScrambled) {
                    value = context.unscramble(file.Text(from, key, ""), *context.passwordKey);
                } else if (row.folder != NameFolder::kNone && context.layout != 1) {
                    value = Complete(row.folder == NameFolder::kStylesheets ? *context.stylesheets
                                                                            : *context.templates,
                                     text);
                } else {
                    value = text;
                }
            } else if constexpr (std::is_same_v<T, float>) {
                value = file.Float(from, key, initial);
            } else {
                const int fallback = context.layout == 1 && row.firstDefault != nullptr
                                         ? *row.firstDefault
                                         : static_cast<int>(initial);
                value = static_cast<T>(
                    std::clamp(file.Int(from, key, fallback), row.lowest, row.highest));
            }
        },
        row.field);
}

// Writes one row of `owner`; `defaults` is a fresh owner, only read.
template <class Owner>
void WriteKey(const Key<Owner>& row, Owner& owner, Owner& defaults, CIniDocument& ini,
              const char* section, const KeyContext& context) {
    if (row.flags & kReadOnly)
        return;
    const char* to = row.section != nullptr ? row.section : section;
    if (row.sectionInUse != nullptr && !row.sectionInUse(owner)) {
        ini.DeleteSection(to);
        return;
    }
    CSettingsWriter file(ini);
    std::visit(
        [&](auto get) {
            const auto& value = get(owner);
            using T = std::decay_t<decltype(value)>;
            if constexpr (std::is_same_v<T, std::string>) {
                if ((row.flags & kWrittenWhenSet) && (value.empty() || value == get(defaults))) {
                    ini.DeleteKey(to, row.key);
                } else if (row.flags & kScrambled) {
                    file.Text(to, row.key, context.scramble(value, *context.passwordKey));
                } else {
                    file.Text(to, row.key, value);
                }
            } else if constexpr (std::is_same_v<T, float>) {
                file.Float(to, row.key, value);
            } else if ((row.flags & kWrittenWhenSet) && value == get(defaults)) {
                ini.DeleteKey(to, row.key);
            } else {
                file.Int(to, row.key, static_cast<int>(value));
            }
        },
        row.field);
}

}  // namespace settings
