/*
 * Parses SVG path data into a QPainterPath and draws it as a stroked, unfilled icon on a
 * transparent square image. The reader hands out tokens from a single cursor, and the parser turns
 * them into path elements while tracking the current point, the subpath's start and the last
 * curve's control point. Arcs are converted to cubic curves on the way. Parsing stops quietly at
 * the first thing it can't read, so malformed data yields the elements completed before that
 * point.
 */
#include "features/cloud_drive/cloud_icon_path.h"

#include <QPainter>
#include <QPen>

#include <cmath>
#include <numbers>
#include <optional>

namespace {

// Reads SVG path data left to right: commands, numbers and arc flags.
class CloudIconPathReader
{
public:
    // Holds only a view, so the text must outlive the reader.
    explicit CloudIconPathReader(QStringView data) : m_data(data) {}

    void skipSeparators()
    {
        while (m_at < m_data.size() && (m_data[m_at].isSpace() || m_data[m_at] == u',')) ++m_at;
    }
    bool atEnd()
    {
        skipSeparators();
        return m_at >= m_data.size();
    }
    // The command letter next, if one is.
    std::optional<QChar> command()
    {
        skipSeparators();
        if (m_at < m_data.size() && m_data[m_at].isLetter()) return m_data[m_at++];
        return std::nullopt;
    }
    // Only peeks: a lone "-" counts as a number here, and number() then refuses it.
    bool numberNext()
    {
        skipSeparators();
        if (m_at >= m_data.size()) return false;
        const QChar c = m_data[m_at];
        return c.isDigit() || c == u'-' || c == u'+' || c == u'.';
    }
    // Takes the longest number at the cursor, so unseparated values split by themselves: "1.5.5"
    // reads as 1.5 and .5, and "10-5" as 10 and -5.
    std::optional<double> number()
    {
        skipSeparators();
        const qsizetype start = m_at;
        if (m_at < m_data.size() && (m_data[m_at] == u'-' || m_data[m_at] == u'+')) ++m_at;
        bool digits = false;
        while (m_at < m_data.size() && m_data[m_at].isDigit()) ++m_at, digits = true;
        if (m_at < m_data.size() && m_data[m_at] == u'.') {
            ++m_at;
            while (m_at < m_data.size() && m_data[m_at].isDigit()) ++m_at, digits = true;
        }
        // A sign or dot without digits is no number; the cursor goes back to where it stood.
        if (!digits) {
            m_at = start;
            return std::nullopt;
        }
        if (m_at < m_data.size() && (m_data[m_at] == u'e' || m_data[m_at] == u'E')) {
            qsizetype exponent = m_at + 1;
            if (exponent < m_data.size() && (m_data[exponent] == u'-' || m_data[exponent] == u'+')) ++exponent;
            // The exponent is consumed only when a digit follows; otherwise the "e" stays unread
            // and the number ends before it.
            if (exponent < m_data.size() && m_data[exponent].isDigit()) {
                m_at = exponent;
                while (m_at < m_data.size() && m_data[m_at].isDigit()) ++m_at;
            }
        }
        bool ok = false;
        const double value = m_data.sliced(start, m_at - start).toDouble(&ok);
        if (!ok || !std::isfinite(value)) return std::nullopt;
        return value;
    }
    // An arc's flag: a single 0 or 1, which may touch the next number.
    std::optional<bool> flag()
    {
        skipSeparators();
        // Takes one character only, where number() would swallow the run: in "0110 10" the flags
        // are 0 and 1, and the end point is 10, 10.
        if (m_at < m_data.size() && (m_data[m_at] == u'0' || m_data[m_at] == u'1')) return m_data[m_at++] == u'1';
        return std::nullopt;
    }

private:
    QStringView m_data;
    qsizetype m_at = 0;
};

// An elliptical arc from the current point to `to`, as cubic curves.
void cloudIconArcTo(QPainterPath &path, double rx, double ry, double rotationDegrees, bool largeArc, bool sweep,
                    QPointF to)
{
    const QPointF from = path.currentPosition();
    rx = std::abs(rx);
    ry = std::abs(ry);
    // A zero radius would divide by zero below, and equal end points leave the centre undefined,
    // so both become a straight line.
    if (rx == 0 || ry == 0 || from == to) {
        path.lineTo(to);
        return;
    }
    const double phi = rotationDegrees * std::numbers::pi / 180;
    const double cosPhi = std::cos(phi);
    const double sinPhi = std::sin(phi);
    const double dx = (from.x() - to.x()) / 2;
    const double dy = (from.y() - to.y()) / 2;
    // Half the chord, turned into the ellipse's own axes; the centre is found in this frame and
    // turned back afterwards.
    const double x1 = cosPhi * dx + sinPhi * dy;
    const double y1 = -sinPhi * dx + cosPhi * dy;
    // Radii too small to reach the end point grow just enough.
    const double lambda = (x1 * x1) / (rx * rx) + (y1 * y1) / (ry * ry);
    // With radii 1 and end points 4 apart, lambda is 4 and both radii double to 2, so the ellipse
    // just spans the chord.
    if (lambda > 1) {
        rx *= std::sqrt(lambda);
        ry *= std::sqrt(lambda);
    }
    const double numerator = rx * rx * ry * ry - rx * rx * y1 * y1 - ry * ry * x1 * x1;
    const double denominator = rx * rx * y1 * y1 + ry * ry * x1 * x1;
    // After the radii have grown the numerator should be 0, but rounding can push it below; the
    // clamp keeps the root from becoming NaN.
    double factor = denominator == 0 ? 0 : std::sqrt(std::max(0.0, numerator / denominator));
    // Two ellipses of these radii pass through both points, and the sign picks the centre. From
    // (0,0) to (1,1) with radii 1, no large arc and sweep set, the factor stays 1 and the centre
    // is (0,1).
    if (largeArc == sweep) factor = -factor;
    const double cx1 = factor * rx * y1 / ry;
    const double cy1 = -factor * ry * x1 / rx;
    const double cx = cosPhi * cx1 - sinPhi * cy1 + (from.x() + to.x()) / 2;
    const double cy = sinPhi * cx1 + cosPhi * cy1 + (from.y() + to.y()) / 2;
    const auto angle = [](double ux, double uy, double vx, double vy) {
        return std::atan2(ux * vy - uy * vx, ux * vx + uy * vy);
    };
    const double startAngle = angle(1, 0, (x1 - cx1) / rx, (y1 - cy1) / ry);
    double delta = angle((x1 - cx1) / rx, (y1 - cy1) / ry, (-x1 - cx1) / rx, (-y1 - cy1) / ry);
    // atan2 gives the shorter way round, and the sweep flag fixes the direction: -90 degrees with
    // sweep set becomes 270.
    if (!sweep && delta > 0) delta -= 2 * std::numbers::pi;
    if (sweep && delta < 0) delta += 2 * std::numbers::pi;
    // Quarter turns at most per curve.
    const int segments = std::max(1, int(std::ceil(std::abs(delta) / (std::numbers::pi / 2) - 1e-9)));
    const double step = delta / segments;
    // The control distance that makes a cubic follow an arc of this step; for a quarter turn it is
    // about 0.552 of the radius. The 1e-9 above keeps rounding from adding a needless curve.
    const double handle = 4.0 / 3.0 * std::tan(step / 4);
    const auto pointAt = [&](double t) {
        const double ex = rx * std::cos(t);
        const double ey = ry * std::sin(t);
        return QPointF(cosPhi * ex - sinPhi * ey + cx, sinPhi * ex + cosPhi * ey + cy);
    };
    const auto tangentAt = [&](double t) {
        const double ex = -rx * std::sin(t);
        const double ey = ry * std::cos(t);
        return QPointF(cosPhi * ex - sinPhi * ey, sinPhi * ex + cosPhi * ey);
    };
    double t = startAngle;
    for (int i = 0; i < segments; ++i) {
        const double next = t + step;
        // The last curve ends on the given point itself, not a computed one, so rounding leaves no
        // gap before the next command.
        const QPointF end = i + 1 == segments ? to : pointAt(next);
        path.cubicTo(pointAt(t) + handle * tangentAt(t), pointAt(next) - handle * tangentAt(next), end);
        t = next;
    }
}

} // namespace

QPainterPath cloudIconPath(QStringView data)
{
    QPainterPath path;
    CloudIconPathReader reader(data);
    QChar command;
    QPointF current;
    QPointF subpathStart;
    // The last curve's second control point, for S and T.
    QPointF lastControl;
    QChar lastCommand;
    while (!reader.atEnd()) {
        if (const auto next = reader.command()) {
            // Without a new letter the previous command repeats, as in "L1 1 2 2", provided one is
            // set and a number follows.
            command = *next;
        } else if (command.isNull() || !reader.numberNext()) {
            break;
        }
        const bool relative = command.isLower();
        const QChar kind = command.toUpper();
        // Fixed for the whole command, so all the pairs of a relative curve count from its start
        // point, not from each other.
        const QPointF origin = relative ? current : QPointF();
        const auto point = [&reader, &origin]() -> std::optional<QPointF> {
            const auto x = reader.number();
            const auto y = x ? reader.number() : std::nullopt;
            if (!y) return std::nullopt;
            return QPointF(*x, *y) + origin;
        };
        // S and T: the last curve's control point mirrored, after a curve of their family.
        const auto smoothControl = [&](QChar curve, QChar smooth) -> std::optional<QPointF> {
            return lastCommand == curve || lastCommand == smooth ? 2 * current - lastControl : current;
        };
        // Z reads no numbers. Were it kept as the repeating command, "Z 5" would loop forever
        // without moving the cursor.
        if (kind == u'Z') {
            path.closeSubpath();
            current = subpathStart;
            lastCommand = kind;
            // A number straight after Z starts nothing.
            command = QChar();
            continue;
        }
        if (kind == u'M') {
            const auto to = point();
            if (!to) break;
            path.moveTo(*to);
            // Both are needed: Z returns to this start point, and relative commands count from the
            // current one.
            current = subpathStart = *to;
            // Further pairs after a move are lines.
            command = relative ? u'l' : u'L';
        } else if (kind == u'L') {
            const auto to = point();
            if (!to) break;
            path.lineTo(*to);
            current = *to;
        } else if (kind == u'H' || kind == u'V') {
            const auto value = reader.number();
            if (!value) break;
            current = kind == u'H' ? QPointF(*value + (relative ? current.x() : 0), current.y())
                                   : QPointF(current.x(), *value + (relative ? current.y() : 0));
            path.lineTo(current);
        } else if (kind == u'C' || kind == u'S') {
            // For "M0 0 Q5 5 10 0 T20 0", the T case below mirrors (5,5) about (10,0) and gets
            // (15,-5). S does the same after C or S; after another command the control point is
            // the current point.
            const auto first = kind == u'C' ? point() : smoothControl(u'C', u'S');
            const auto second = first ? point() : std::nullopt;
            const auto to = second ? point() : std::nullopt;
            if (!to) break;
            path.cubicTo(*first, *second, *to);
            lastControl = *second;
            current = *to;
        } else if (kind == u'Q' || kind == u'T') {
            const auto control = kind == u'Q' ? point() : smoothControl(u'Q', u'T');
            const auto to = control ? point() : std::nullopt;
            if (!to) break;
            path.quadTo(*control, *to);
            lastControl = *control;
            current = *to;
        } else if (kind == u'A') {
            // Each value is read only if the one before it succeeded, so an incomplete arc adds
            // nothing to the path.
            const auto rx = reader.number();
            const auto ry = rx ? reader.number() : std::nullopt;
            const auto rotation = ry ? reader.number() : std::nullopt;
            const auto largeArc = rotation ? reader.flag() : std::nullopt;
            const auto sweep = largeArc ? reader.flag() : std::nullopt;
            const auto to = sweep ? point() : std::nullopt;
            if (!to) break;
            // cloudIconArcTo starts from the path's own position, so an empty path first gets its
            // start point.
            if (path.elementCount() == 0) path.moveTo(current);
            cloudIconArcTo(path, *rx, *ry, *rotation, *largeArc, *sweep, *to);
            current = *to;
        } else {
            break;
        }
        // Set only once a command has completed; smoothControl uses it to decide whether
        // lastControl still applies.
        lastCommand = kind;
    }
    return path;
}

QImage renderCloudIcon(QStringView data, const QColor &color, int pixels)
{
    QImage image(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds uninitialised pixels, so it must be cleared before painting.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    // 24 path units span the image. The pen scales too: at 48 pixels its width of 2 draws 4 pixels
    // wide.
    painter.scale(pixels / 24.0, pixels / 24.0);
    QPen pen(color, 2);
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(cloudIconPath(data));
    return image;
}
