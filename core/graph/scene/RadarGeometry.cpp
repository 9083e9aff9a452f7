#include "graph/scene/RadarGeometry.h"

#include <cmath>
#include <numbers>

double SectorAngle(int sector, int sectorCount) {
    if (sectorCount <= 0)
        return 0;
    return static_cast<double>(sector) * 360.0 / sectorCount;
}

RenderPoint PointOnSpoke(float centerX, float centerY, double degrees, double distance) {
    const double radians = degrees * std::numbers::pi / 180.0;
    return {static_cast<float>(centerX + distance * std::cos(radians)),
            static_cast<float>(centerY + distance * std::sin(radians))};
}

uint32_t SectorTitleAnchor(double degrees) {
    if (degrees == 90)
        return 36;  // bottom centre: above the dial
    if (degrees == 270)
        return 5;  // top centre: below the dial
    if (degrees > 90 && degrees < 270)
        return 24;  // right middle: west half
    return 18;      // left middle: east half
}

uint32_t RadarLabelAnchor(float labelsAngle) {
    return labelsAngle == 0 ? 5 : 24;
}
