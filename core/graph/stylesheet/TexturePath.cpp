#include "graph/stylesheet/TexturePath.h"

std::string StylesheetFolder(std::string_view path) {
    size_t separator = path.find_last_of("/\\");
    if (separator == std::string_view::npos)
        return std::string();
    return std::string(path.substr(0, separator + 1));
}

std::string ResolveBackgroundTexture(const std::string& folder, const std::string& value) {
    if (value.empty() || value.find_first_of(":$") != std::string::npos || value[0] == '/')
        return value;
    return folder + value;
}

std::string ResolveNeedleTexture(const std::string& folder, const std::string& value) {
    if (value.empty() || value[0] == '/')
        return value;
    // A web address ("http://...") has its separators after the first
    // character, so it is kept as written too.
    if (value.find_first_of("/\\", 1) != std::string::npos)
        return value;
    return folder + value;
}
