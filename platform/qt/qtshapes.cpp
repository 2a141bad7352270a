/*
 * Turns device-context geometry into Qt shapes, so that both Qt device contexts draw it the same
 * way. ArcPath adds an elliptic arc to a path the caller passes in. PolygonsPath builds a new path
 * of closed contours. TextOrigin moves a reference point by the alignment flags. The functions
 * keep no state, and none calls another.
 */
#include "platform/qt/qtshapes.h"

#include <QPainterPath>
#include <QPolygonF>
#include <QRectF>

#include <cmath>
#include <numbers>

namespace platform {

bool ArcPath(const DcRect& box, DcPoint start, DcPoint end, QPainterPath& path)
{
    const double cx = (box.left + box.right) / 2.0;
    const double cy = (box.top + box.bottom) / 2.0;
    const double rx = (box.right - box.left) / 2.0;
    const double ry = (box.bottom - box.top) / 2.0;
    // A flat box returns before the divisions by rx and ry below, and the caller's path stays
    // untouched.
    if (rx == 0 || ry == 0)
        return false;
    // The rays through the points meet the ellipse at these parameter
    // angles (counter-clockwise as seen, y down).
    auto angle = [&](DcPoint p) {
        // Dividing by the radii scales the ellipse to a unit circle, and negating y turns y-down
        // into counter-clockwise angles. For example, box 0,0,200,100 gives centre 100,50, and
        // point (200,0) maps to (1,1), which is 45°.
        double a = std::atan2(-(p.y - cy) / ry, (p.x - cx) / rx) * 180.0 / std::numbers::pi;
        return a < 0 ? a + 360.0 : a;
    };
    const double a0 = angle(start);
    double span = angle(end) - a0;
    // Equal start and end angles give a span of 360, a full ellipse. A start of 300 and an end of
    // 30 give -270, which becomes 90.
    while (span <= 0)
        span += 360.0;
    const QRectF rect(box.left, box.top, box.right - box.left, box.bottom - box.top);
    // arcMoveTo starts the arc as a new subpath, so no line joins it to the path's previous
    // current point.
    path.arcMoveTo(rect, a0);
    path.arcTo(rect, a0, span);
    return true;
}

QPainterPath PolygonsPath(const std::vector<std::vector<DcPoint>>& contours)
{
    QPainterPath path;
    for (const auto& c : contours) {
        QPolygonF poly;
        poly.reserve(static_cast<int>(c.size()));
        for (const DcPoint& p : c)
            poly << QPointF(p.x, p.y);
        path.addPolygon(poly);
        path.closeSubpath();
    }
    return path;
}

QPointF TextOrigin(unsigned textAlign, int x, int y, double width, double ascent, double descent)
{
    double left = x;
    // Masking with TA_CENTER keeps only the horizontal alignment bits. Any other value, such as
    // left alignment, leaves x as the start.
    switch (textAlign & TA_CENTER) {
    case TA_CENTER:
        left = x - width / 2;
        break;
    case TA_RIGHT:
        left = x - width;
        break;
    default:
        break;
    }
    double baseline;
    // With y=100, ascent 12 and descent 4, the baseline is 100 for baseline alignment, 96 for
    // bottom alignment and 112 otherwise (top).
    switch (textAlign & TA_BASELINE) {
    case TA_BASELINE:
        baseline = y;
        break;
    case TA_BOTTOM:
        baseline = y - descent;
        break;
    default:
        baseline = y + ascent;
        break;
    }
    return {left, baseline};
}

} // namespace platform
