// Whether a path named by a setting (a plugin, a source, a stylesheet, the
// database) is there and of the expected kind, said in words a user can act
// on. Never throws: a name too long for the file system, a file standing
// where a folder is expected or a folder that cannot be entered are answers,
// not errors.
#pragma once

#include <string>

enum class PathKind { kAny, kFile, kFolder };

struct PathProblem {
    enum Kind { kNone, kMissing, kWrongKind, kUnreachable };
    Kind kind = kNone;
    // What is wrong, as the end of a sentence that starts with the path
    // ("does not exist", "has a name too long for the file system", ...);
    // empty for kNone.
    std::string text;

    explicit operator bool() const { return kind != kNone; }
};

PathProblem DescribePathProblem(const std::string& path, PathKind expected);
