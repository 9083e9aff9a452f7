// PNG encoding with zlib: 8-bit RGBA rows, one fixed row filter and a fast
// zlib level, large pictures deflated in two bands at once. For graph
// pictures this is several times quicker than a general PNG writer trying
// every filter on every row.
#pragma once

#include <cstddef>
#include <vector>

// Fills `rgba` (width * 4 bytes: red, green, blue, straight alpha) with the
// picture's row `row`, counted from the top.
using PngRowSource = void (*)(void* context, int row, unsigned char* rgba);

// Encodes a width x height picture into `out` (replacing its content). False
// when memory runs out or the size cannot be encoded; `out` is then
// unspecified. `source` may be called from two threads at once.
bool WritePng(std::vector<unsigned char>& out, int width, int height, PngRowSource source,
              void* context);
