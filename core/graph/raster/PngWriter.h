// PNG encoding straight through libpng: 8-bit RGBA rows, one fixed row
// filter and a fast zlib level, which for graph pictures is several times
// quicker than letting libpng try every filter on every row.
#pragma once

#include <cstddef>
#include <vector>

// Fills `rgba` (width * 4 bytes: red, green, blue, straight alpha) with the
// picture's row `row`, counted from the top.
using PngRowSource = void (*)(void* context, int row, unsigned char* rgba);

// Encodes a width x height picture into `out` (replacing its content). False
// when libpng fails (out of memory, a size PNG cannot hold); `out` is then
// unspecified.
bool WritePng(std::vector<unsigned char>& out, int width, int height, PngRowSource source,
              void* context);
