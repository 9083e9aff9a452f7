// Where the core presents a rendered picture on screen: the program's graph
// view implements it and hands a pointer to the core in place of a window.
#pragma once

#include <cstdint>

#include "Abi.h"

class NB_ABI CPresentTarget {
  public:
    virtual ~CPresentTarget() = default;
    // Receives a rectangle of 32-bit ARGB pixels (opaque, as the screen
    // shows them; native byte order), `stride` bytes per row, to be shown
    // with its top-left corner at (x, y) of the view. Called on the thread
    // that renders; the pixels are valid during the call only.
    virtual void Present(const uint32_t* pixels, int width, int height, int stride, int x,
                         int y) = 0;
};
