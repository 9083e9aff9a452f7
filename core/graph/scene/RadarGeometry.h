// Geometry of a radar plot (wind rose): sector angles, the points of a series
// on the spokes and the anchors of the texts round the dial. Pure functions,
// kept apart from the drawing so that each rule can be checked on its own.
#pragma once

#include <cstdint>

#include "graph/raster/RenderPass.h"

// Angle in degrees, counter-clockwise from east, of sector `sector` of
// `sectorCount` (sector 0 points east).
double SectorAngle(int sector, int sectorCount);
// The point at `distance` from the centre along the spoke at `degrees`.
RenderPoint PointOnSpoke(float centerX, float centerY, double degrees, double distance);
// Anchor flags of a sector title at `degrees` (0 <= degrees < 360): the point
// of the text that lies on its point 5 pixels beyond the radius, so that the
// title stands clear of the dial on every side.
uint32_t SectorTitleAnchor(double degrees);
// Anchor flags of a scale label along the east spoke: hanging below its
// point when upright, right end on the point when turned.
uint32_t RadarLabelAnchor(float labelsAngle);
