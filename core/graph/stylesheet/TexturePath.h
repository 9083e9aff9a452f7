// Where the pictures a stylesheet names are read from. Relative names are
// taken from the stylesheet's folder; both "/" and "\" separate folders, so
// stylesheets written on Windows keep working.
#pragma once

#include <string>
#include <string_view>

// The path up to and including its last "/" or "\"; empty when it has none.
std::string StylesheetFolder(std::string_view path);

// A background texture: a name that is not empty, holds neither ":" (a drive
// or a web address) nor "$" (a template tag not filled yet) and is not an
// absolute path is read from the folder; any other is kept as written.
std::string ResolveBackgroundTexture(const std::string& folder, const std::string& value);

// A needle texture: a name with a separator after its first character, an
// absolute path or a web address is kept as written; any other name is read
// from the folder. An empty name stays empty (no picture).
std::string ResolveNeedleTexture(const std::string& folder, const std::string& value);
