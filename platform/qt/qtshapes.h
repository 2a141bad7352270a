// Geometry both Qt-based device contexts (the painter's and the PDF's)
// work out alike, so that a page drawn on either stands the same.
#pragma once

#include "platform/dc.h"

#include <QPointF>

#include <vector>

class QPainterPath;

namespace platform {

// The elliptic arc inside `box` from the ray through `start` counter-
// clockwise (as seen, y down) to the ray through `end`, as a path. False
// (the path untouched) for a box without width or height.
bool ArcPath(const DcRect& box, DcPoint start, DcPoint end, QPainterPath& path);

// The closed contours as one path (the fill rule is the caller's).
QPainterPath PolygonsPath(const std::vector<std::vector<DcPoint>>& contours);

// Where a text `width` wide starts and where its baseline lies, for the
// reference point (x, y) and the text alignment flags (TA_...).
QPointF TextOrigin(unsigned textAlign, int x, int y, double width, double ascent, double descent);

} // namespace platform
