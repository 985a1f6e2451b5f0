/*
 * Draws a soft glow around a rounded rectangle as a grid of vertex-coloured triangles. sample() is
 * the centre: it places grid lines along the ramps where the strength changes, evaluates
 * strengthAt() at each crossing and stores premultiplied vertices. updatePaintNode() turns those
 * samples into geometry, and paintedRect() bounds the cells that carry colour, so both work from
 * the same grid. Nothing is cached between calls; the setters only store a value, signal and
 * request a repaint.
 */
#include "ui/theme/rounded_glow.h"

#include <QSGGeometryNode>
#include <QSGVertexColorMaterial>

#include <algorithm>

namespace korvanta {

namespace {

// Samples across each ramp; the glow is a cubic of a cubic there, and a
// linear piece per eighth stays within a few thousandths of it.
constexpr int rampSteps = 8;

// Rises from 0 at x = 0 to 1 at x = edge with a flat slope at both ends; a quarter of the way
// gives 0.0625 · 2.5 ≈ 0.16. An edge of 0 or less becomes a hard step, which avoids dividing by
// zero.
qreal smoothstep(qreal edge, qreal x)
{
    if (edge <= 0)
        return x >= 0 ? 1 : 0;
    const qreal t = std::clamp(x / edge, 0.0, 1.0);
    return t * t * (3 - 2 * t);
}

qreal clampedCorner(QSizeF size, qreal glowRadius, qreal cornerRadius)
{
    // The corner may not exceed half the shorter side plus the glow: a 100 × 60 item with a glow
    // radius of 20 allows at most 30 + 20 = 50. A negative corner counts as 0.
    const qreal largest = std::min(size.width(), size.height()) / 2 + glowRadius;
    return std::max(0.0, std::min(cornerRadius, largest));
}

/// The length of each ramp, the same across both axes.
qreal rampLength(qreal glowRadius, qreal spread, qreal corner)
{
    // Spread shortens the ramp by its square: glow 20, spread 0.2 and corner 10 give 0.64 · 20 +
    // 20 = 32.8.
    const qreal inverse = 1 - spread;
    return inverse * inverse * glowRadius + 2 * corner;
}

} // namespace

RoundedGlow::RoundedGlow(QQuickItem *parent) : QQuickItem(parent)
{
    setFlag(ItemHasContents);
}

void RoundedGlow::setGlowRadius(qreal radius)
{
    if (qFuzzyCompare(radius, _glowRadius))
        return;
    _glowRadius = radius;
    emit glowRadiusChanged();
    emit paintedRectChanged();
    update();
}

void RoundedGlow::setSpread(qreal spread)
{
    if (qFuzzyCompare(spread, _spread))
        return;
    _spread = spread;
    emit spreadChanged();
    emit paintedRectChanged();
    update();
}

void RoundedGlow::setCornerRadius(qreal radius)
{
    if (qFuzzyCompare(radius, _cornerRadius))
        return;
    _cornerRadius = radius;
    emit cornerRadiusChanged();
    emit paintedRectChanged();
    update();
}

void RoundedGlow::setColor(const QColor &color)
{
    if (color == _color)
        return;
    _color = color;
    emit colorChanged();
    // The painted area depends on the colour's alpha, since a fainter glow has more samples that
    // round to an alpha byte of 0.
    emit paintedRectChanged();
    update();
}

QRectF RoundedGlow::extent(QSizeF size, qreal glowRadius, qreal cornerRadius)
{
    // The glow reaches past the item by its radius plus the clamped corner on every side. A 100 ×
    // 60 item with glow 20 and corner 10 has a margin of 30, hence an extent of 160 × 120 starting
    // at (−30, −30).
    const qreal margin = std::max(0.0, glowRadius) + clampedCorner(size, std::max(0.0, glowRadius), cornerRadius);
    return QRectF(QPointF(0, 0), size).adjusted(-margin, -margin, margin, margin);
}

qreal RoundedGlow::strengthAt(QPointF point, QSizeF size, qreal glowRadius, qreal spread, qreal cornerRadius)
{
    glowRadius = std::max(0.0, glowRadius);
    const QRectF area = extent(size, glowRadius, cornerRadius);
    const qreal ramp = rampLength(glowRadius, spread, clampedCorner(size, glowRadius, cornerRadius));
    // The distance to the nearer edge is negative outside the extent, where smoothstep() makes it
    // 0.
    const qreal fromX = std::min(point.x() - area.left(), area.right() - point.x());
    const qreal fromY = std::min(point.y() - area.top(), area.bottom() - point.y());
    const qreal alpha = smoothstep(ramp, fromX) * smoothstep(ramp, fromY);
    // Spread cuts the same share off both ends of alpha: 0.2 maps 0.1…0.9 to 0…1, so an alpha of
    // 0.5 stays 0.5 and squares to 0.25. From a spread of 1 on, the range has no width left and a
    // threshold at low replaces the division.
    const qreal low = spread / 2;
    const qreal high = 1 - low;
    const qreal multiplier = high > low ? std::clamp((alpha - low) / (high - low), 0.0, 1.0) : (alpha >= low ? 1 : 0);
    return multiplier * multiplier;
}

std::vector<qreal> RoundedGlow::gridLines(qreal extentLength, qreal ramp)
{
    std::vector<qreal> lines;
    const qreal half = extentLength / 2;
    for (int step = 0; step <= rampSteps; ++step) {
        const qreal at = ramp * step / rampSteps;
        if (at >= half)
            break;
        // A ramp of 0 puts every step at 0, and only the first is kept.
        if (lines.empty() || at > lines.back())
            lines.push_back(at);
    }
    // Ramps that meet peak in the middle; ramps that do not leave a flat
    // middle, which the two lines at the ramps' ends already span.
    if (lines.back() < half && ramp >= half)
        lines.push_back(half);
    // The count is fixed here because the loop appends to the vector it reads. A line in the exact
    // middle mirrors onto itself and is not added twice.
    const auto firstHalf = lines.size();
    for (auto i = firstHalf; i-- > 0;) {
        const qreal mirrored = extentLength - lines[i];
        if (mirrored > lines.back())
            lines.push_back(mirrored);
    }
    return lines;
}

// Adds the occluded rect's edges as grid lines, so that a cell lies either wholly inside that rect
// or wholly outside it. The lines must arrive sorted for upper_bound, and they stay sorted. Cuts
// on or beyond the extent's edges are skipped: {0, 10, 20} with cuts 5 and 30 becomes {0, 5, 10,
// 20}.
std::vector<qreal> RoundedGlow::withCuts(std::vector<qreal> lines, qreal extentLength,
                                         std::initializer_list<qreal> cuts)
{
    for (const qreal cut : cuts) {
        if (cut > 0 && cut < extentLength)
            lines.insert(std::upper_bound(lines.begin(), lines.end(), cut), cut);
    }
    lines.erase(std::unique(lines.begin(), lines.end()), lines.end());
    return lines;
}

/// The glow's colour at every crossing of its grid lines, premultiplied;
/// a cell whose four corners carry no colour blends nothing anywhere.
struct RoundedGlow::Samples
{
    // In item coordinates, whereas xs and ys count from this rect's top left corner.
    QRectF area;
    /// The occluded rect, in extent coordinates like the grid lines.
    QRectF hidden;
    std::vector<qreal> xs;
    std::vector<qreal> ys;
    // Stored row by row in item coordinates; empty when there is nothing to draw.
    std::vector<QSGGeometry::ColoredPoint2D> points;

    int columns() const { return int(xs.size()); }
    int rows() const { return int(ys.size()); }

    bool isClear(int column, int row) const
    {
        const int columns = this->columns();
        for (const int at : {row * columns + column, row * columns + column + 1, (row + 1) * columns + column,
                             (row + 1) * columns + column + 1}) {
            if (points[std::size_t(at)].a != 0)
                return false;
        }
        return true;
    }

    bool isLeftOut(int column, int row) const
    {
        // Exact comparisons work because withCuts() put these very edge values among the lines.
        const bool covered = !hidden.isEmpty() && xs[column] >= hidden.left() && xs[column + 1] <= hidden.right()
                             && ys[row] >= hidden.top() && ys[row + 1] <= hidden.bottom();
        return covered || isClear(column, row);
    }
};

RoundedGlow::Samples RoundedGlow::sample() const
{
    const QSizeF size = this->size();
    Samples grid;
    grid.area = extent(size, _glowRadius, _cornerRadius);
    // The grid stays without lines or points here, so paintedRect() returns an empty rect and
    // updatePaintNode() drops its node.
    if (_color.alpha() == 0 || grid.area.isEmpty() || size.isEmpty())
        return grid;
    const qreal ramp =
        rampLength(std::max(0.0, _glowRadius), _spread, clampedCorner(size, std::max(0.0, _glowRadius), _cornerRadius));
    grid.hidden = _occludedRect.translated(-grid.area.topLeft());
    const QRectF &hidden = grid.hidden;
    grid.xs = hidden.isEmpty()
                  ? gridLines(grid.area.width(), ramp)
                  : withCuts(gridLines(grid.area.width(), ramp), grid.area.width(), {hidden.left(), hidden.right()});
    grid.ys = hidden.isEmpty()
                  ? gridLines(grid.area.height(), ramp)
                  : withCuts(gridLines(grid.area.height(), ramp), grid.area.height(), {hidden.top(), hidden.bottom()});

    const QColor rgb = _color.toRgb();
    grid.points.resize(grid.xs.size() * grid.ys.size());
    for (int row = 0; row < grid.rows(); ++row) {
        for (int column = 0; column < grid.columns(); ++column) {
            const QPointF at(grid.area.left() + grid.xs[column], grid.area.top() + grid.ys[row]);
            const qreal alpha = rgb.alphaF() * strengthAt(at, size, _glowRadius, _spread, _cornerRadius);
            // The vertex colour material expects premultiplied colours: a channel of 0.5 at alpha
            // 0.4 is stored as 51, beside an alpha byte of 102.
            const auto channel = [alpha](qreal value) { return static_cast<uchar>(qRound(value * alpha * 255)); };
            grid.points[std::size_t(row) * grid.columns() + column].set(float(at.x()), float(at.y()),
                                                                        channel(rgb.redF()), channel(rgb.greenF()),
                                                                        channel(rgb.blueF()), channel(1));
        }
    }
    return grid;
}

QRectF RoundedGlow::paintedRect() const
{
    const Samples grid = sample();
    QRectF painted;
    for (int row = 0; row + 1 < grid.rows(); ++row) {
        for (int column = 0; column + 1 < grid.columns(); ++column) {
            // Tests isClear() and not isLeftOut(), so glow beneath the occluded rect still counts
            // as painted.
            if (!grid.isClear(column, row))
                painted |=
                    QRectF(QPointF(grid.xs[column], grid.ys[row]), QPointF(grid.xs[column + 1], grid.ys[row + 1]))
                        .translated(grid.area.topLeft());
        }
    }
    return painted;
}

QSGNode *RoundedGlow::updatePaintNode(QSGNode *old, UpdatePaintNodeData *)
{
    const Samples grid = sample();
    if (grid.points.empty()) {
        delete old;
        return nullptr;
    }
    const int columns = grid.columns();
    const int rows = grid.rows();
    int cells = 0;
    // The cells are counted first because the index buffer is sized before it is filled. Both
    // loops must apply the same test, or the writes would not match the allocated size.
    for (int row = 0; row + 1 < rows; ++row) {
        for (int column = 0; column + 1 < columns; ++column)
            cells += grid.isLeftOut(column, row) ? 0 : 1;
    }

    auto *node = static_cast<QSGGeometryNode *>(old);
    if (!node) {
        node = new QSGGeometryNode;
        // Short indices are enough: an axis has at most 18 grid lines and 2 cuts, so there are at
        // most 20 · 20 = 400 vertices.
        auto *geometry =
            new QSGGeometry(QSGGeometry::defaultAttributes_ColoredPoint2D(), 0, 0, QSGGeometry::UnsignedShortType);
        geometry->setDrawingMode(QSGGeometry::DrawTriangles);
        node->setGeometry(geometry);
        // With the two ownership flags, deleting the node also frees its geometry and material.
        node->setFlag(QSGNode::OwnsGeometry);
        node->setMaterial(new QSGVertexColorMaterial);
        node->setFlag(QSGNode::OwnsMaterial);
    }
    QSGGeometry *geometry = node->geometry();
    geometry->allocate(columns * rows, cells * 6);

    // Vertices of left-out cells are copied as well, which keeps row * columns + column valid as
    // an index.
    std::copy(grid.points.begin(), grid.points.end(), geometry->vertexDataAsColoredPoint2D());
    quint16 *indices = geometry->indexDataAsUShort();
    for (int row = 0; row + 1 < rows; ++row) {
        for (int column = 0; column + 1 < columns; ++column) {
            if (grid.isLeftOut(column, row))
                continue;
            const auto topLeft = quint16(row * columns + column);
            const auto bottomLeft = quint16(topLeft + columns);
            // Two triangles share the diagonal from top right to bottom left. With 18 columns, the
            // cell in row 1, column 2 has topLeft 20 and bottomLeft 38, giving 20, 21, 38 and 21,
            // 39, 38.
            for (const quint16 index :
                 {topLeft, quint16(topLeft + 1), bottomLeft, quint16(topLeft + 1), quint16(bottomLeft + 1), bottomLeft})
                *indices++ = index;
        }
    }
    // A reused node needs this mark for the renderer to pick up the rewritten vertices and
    // indices.
    node->markDirty(QSGNode::DirtyGeometry);
    return node;
}

void RoundedGlow::setOccludedRect(const QRectF &rect)
{
    if (rect == _occludedRect)
        return;
    // An empty rect switches the cut-out off: sample() then adds no cuts and no cell counts as
    // covered.
    _occludedRect = rect;
    emit occludedRectChanged();
    update();
}

void RoundedGlow::geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry)
{
    QQuickItem::geometryChange(newGeometry, oldGeometry);
    if (newGeometry.size() != oldGeometry.size()) {
        emit paintedRectChanged();
        update();
    }
}

} // namespace korvanta
