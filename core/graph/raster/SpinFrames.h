// The frames of the animated presentation: the picture on a rectangle of the
// back buffer's size, turned in 3-D and seen in perspective.
#pragma once

#include <cairo.h>

// Draws frame k (0..360) into `target` (cleared to opaque white first): the
// `picture` stretched over a width x height rectangle centred on the origin,
// turned by 2k degrees about the horizontal axis, then k degrees about the
// vertical axis and k degrees about the viewing axis, seen with a vertical
// field of view of pi/4 from a camera on the viewing axis at distance
// (height / 2) / tan(pi / 8) + 2000 sin(k pi / 360). At k = 0 and k = 360 the
// picture fills the view.
void DrawSpinFrame(cairo_t* target, cairo_surface_t* picture, int width, int height, int k);
