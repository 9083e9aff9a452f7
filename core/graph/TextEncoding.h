// Texts of graphs arrive as bytes from two sources: stylesheets (UTF-8 once
// parsed) and the template engine (ISO-8859-1, as the station software
// writes). Fonts want UTF-8, so every text goes through this repair: valid
// UTF-8 sequences stay, and every other byte is read as ISO-8859-1.
#pragma once

#include <string>
#include <string_view>

std::string ToUtf8(std::string_view bytes);
