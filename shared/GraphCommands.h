// The commands of the graphic context and the block that its presenting
// commands carry. The program and the core are built against these
// declarations.
#pragma once

#include <cstdint>

class CPresentTarget;

enum GraphCommand : int {
    kGraphSmoothing = 1025,    // Control: int, one of the smoothing modes below
    kGraphStylesheet = 1030,   // Control: text; Inquire: text (size protocol)
    kGraphReload = 1031,       // Control: load the stylesheet again from disk
    kGraphPointLimit = 1032,   // Control/Inquire: int
    kGraphImageWidth = 1033,   // Inquire: int, while a stylesheet is loaded
    kGraphImageHeight = 1034,  // Inquire: int
    kGraphImageId = 1035,      // Inquire: int
    kGraphPresent = 1036,      // GetResult: GraphPresentBlock
    kGraphAnimate = 1037,      // GetResult: GraphPresentBlock
    kGraphSaveFile = 1038,     // Process: render and encode; GetResult: file path
    kGraphImageBytes = 1039,   // Process: render and encode; GetResult: size, then bytes
};

// Smoothing modes; only kSmoothingSpline changes the drawing.
constexpr int kSmoothingNone = 1026;
constexpr int kSmoothingFirst = 1026;
constexpr int kSmoothingSpline = 1029;

// Output flags of Process in the high bits of the command word; the first
// set in this order wins.
constexpr uint32_t kGraphJpeg = 0x20000000u;
constexpr uint32_t kGraphBmp = 0x40000000u;
constexpr uint32_t kGraphPng = 0x80000000u;

// Where GetResult kGraphPresent and kGraphAnimate show the picture: the
// target (the program's graph view), the destination point in it, and the
// source rectangle in image pixels from the image's top-left corner.
struct GraphPresentBlock {
    CPresentTarget* target;
    int32_t x, y;
    int32_t left, top, right, bottom;
};
