// Triangles whose colour is the barycentric blend of their three vertex
// colours, drawn without antialiasing: a pixel belongs to a triangle when its
// centre lies inside it or on its edge.
#pragma once

#include <cairo.h>

#include <span>

#include "graph/raster/RenderPass.h"

// Draws the triangles (i, i+1, i+2) of `strip`, given in the user space of
// `cr`, as one picture painted OVER the target through the clip in force:
// inside that picture a later triangle replaces an earlier one where they
// overlap. Colours are blended premultiplied. Triangles with a vertex that
// is not finite, and triangles without area, are skipped.
void FillShadedTriangleStrip(cairo_t* cr, std::span<const ColouredVertex> strip);
