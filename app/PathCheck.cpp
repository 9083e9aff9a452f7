#include "PathCheck.h"

#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

PathProblem DescribePathProblem(const std::string& path, PathKind expected) {
    if (path.empty())
        return {PathProblem::kMissing, "is empty"};
    std::error_code ec;
    const fs::file_status status = fs::status(path, ec);
    if (ec && ec != std::errc::no_such_file_or_directory) {
        if (ec == std::errc::filename_too_long)
            return {PathProblem::kUnreachable,
                    "has a name too long for the file system (" + std::to_string(path.size()) +
                        " characters): the setting is probably damaged"};
        if (ec == std::errc::not_a_directory)
            return {PathProblem::kUnreachable,
                    "cannot be reached: a part of it is a file, not a folder"};
        if (ec == std::errc::permission_denied)
            return {PathProblem::kUnreachable,
                    "cannot be reached: permission denied on one of its folders"};
        if (ec == std::errc::too_many_symbolic_link_levels)
            return {PathProblem::kUnreachable, "cannot be reached: its symbolic links loop"};
        return {PathProblem::kUnreachable, "cannot be reached (" + ec.message() + ")"};
    }
    if (!fs::exists(status))
        return {PathProblem::kMissing, "does not exist"};
    if (expected == PathKind::kFile && fs::is_directory(status))
        return {PathProblem::kWrongKind, "is a folder, not a file"};
    if (expected == PathKind::kFolder && !fs::is_directory(status))
        return {PathProblem::kWrongKind, "is not a folder"};
    return {};
}
