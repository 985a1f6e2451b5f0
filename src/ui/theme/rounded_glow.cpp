#include "ui/theme/rounded_glow.h"

#include <QSGGeometryNode>
#include <QSGVertexColorMaterial>

#include <algorithm>

namespace korvanta {

namespace {

// Samples across each ramp; the glow is a cubic of a cubic there, and a
// linear piece per eighth stays within a few thousandths of it.
constexpr int rampSteps = 8;

qreal smoothstep(qreal edge, qreal x)
{
    if (edge <= 0)
        return x >= 0 ? 1 : 0;
    const qreal t = std::clamp(x / edge, 0.0, 1.0);
    return t * t * (3 - 2 * t);
}

qreal clampedCorner(QSizeF size, qreal glowRadius, qreal cornerRadius)
{
    const qreal largest = std::min(size.width(), size.height()) / 2 + glowRadius;
    return std::max(0.0, std::min(cornerRadius, largest));
}

/// The length of each ramp, the same across both axes.
qreal rampLength(qreal glowRadius, qreal spread, qreal corner)
{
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
    update();
}

void RoundedGlow::setSpread(qreal spread)
{
    if (qFuzzyCompare(spread, _spread))
        return;
    _spread = spread;
    emit spreadChanged();
    update();
}

void RoundedGlow::setCornerRadius(qreal radius)
{
    if (qFuzzyCompare(radius, _cornerRadius))
        return;
    _cornerRadius = radius;
    emit cornerRadiusChanged();
    update();
}

void RoundedGlow::setColor(const QColor &color)
{
    if (color == _color)
        return;
    _color = color;
    emit colorChanged();
    update();
}

QRectF RoundedGlow::extent(QSizeF size, qreal glowRadius, qreal cornerRadius)
{
    const qreal margin = std::max(0.0, glowRadius) + clampedCorner(size, std::max(0.0, glowRadius), cornerRadius);
    return QRectF(QPointF(0, 0), size).adjusted(-margin, -margin, margin, margin);
}

qreal RoundedGlow::strengthAt(QPointF point, QSizeF size, qreal glowRadius, qreal spread, qreal cornerRadius)
{
    glowRadius = std::max(0.0, glowRadius);
    const QRectF area = extent(size, glowRadius, cornerRadius);
    const qreal ramp = rampLength(glowRadius, spread, clampedCorner(size, glowRadius, cornerRadius));
    const qreal fromX = std::min(point.x() - area.left(), area.right() - point.x());
    const qreal fromY = std::min(point.y() - area.top(), area.bottom() - point.y());
    const qreal alpha = smoothstep(ramp, fromX) * smoothstep(ramp, fromY);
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
        if (lines.empty() || at > lines.back())
            lines.push_back(at);
    }
    // Ramps that meet peak in the middle; ramps that do not leave a flat
    // middle, which the two lines at the ramps' ends already span.
    if (lines.back() < half && ramp >= half)
        lines.push_back(half);
    const auto firstHalf = lines.size();
    for (auto i = firstHalf; i-- > 0;) {
        const qreal mirrored = extentLength - lines[i];
        if (mirrored > lines.back())
            lines.push_back(mirrored);
    }
    return lines;
}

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

QSGNode *RoundedGlow::updatePaintNode(QSGNode *old, UpdatePaintNodeData *)
{
    const QSizeF size = this->size();
    const QRectF area = extent(size, _glowRadius, _cornerRadius);
    if (_color.alpha() == 0 || area.isEmpty() || size.isEmpty()) {
        delete old;
        return nullptr;
    }
    const qreal ramp =
        rampLength(std::max(0.0, _glowRadius), _spread, clampedCorner(size, std::max(0.0, _glowRadius), _cornerRadius));
    // In extent coordinates, like the grid lines.
    const QRectF hidden = _occludedRect.translated(-area.topLeft());
    const std::vector<qreal> xs =
        hidden.isEmpty() ? gridLines(area.width(), ramp)
                         : withCuts(gridLines(area.width(), ramp), area.width(), {hidden.left(), hidden.right()});
    const std::vector<qreal> ys =
        hidden.isEmpty() ? gridLines(area.height(), ramp)
                         : withCuts(gridLines(area.height(), ramp), area.height(), {hidden.top(), hidden.bottom()});
    const int columns = int(xs.size());
    const int rows = int(ys.size());

    const QColor rgb = _color.toRgb();
    std::vector<QSGGeometry::ColoredPoint2D> samples(std::size_t(columns) * rows);
    for (int row = 0; row < rows; ++row) {
        for (int column = 0; column < columns; ++column) {
            const QPointF at(area.left() + xs[column], area.top() + ys[row]);
            const qreal alpha = rgb.alphaF() * strengthAt(at, size, _glowRadius, _spread, _cornerRadius);
            const auto channel = [alpha](qreal value) { return static_cast<uchar>(qRound(value * alpha * 255)); };
            samples[std::size_t(row) * columns + column].set(float(at.x()), float(at.y()), channel(rgb.redF()),
                                                             channel(rgb.greenF()), channel(rgb.blueF()), channel(1));
        }
    }
    // A cell whose four corners carry no colour blends nothing anywhere.
    const auto isClear = [&](int column, int row) {
        for (const int at : {row * columns + column, row * columns + column + 1, (row + 1) * columns + column,
                             (row + 1) * columns + column + 1}) {
            if (samples[std::size_t(at)].a != 0)
                return false;
        }
        return true;
    };
    const auto isLeftOut = [&](int column, int row) {
        const bool covered = !hidden.isEmpty() && xs[column] >= hidden.left() && xs[column + 1] <= hidden.right()
                             && ys[row] >= hidden.top() && ys[row + 1] <= hidden.bottom();
        return covered || isClear(column, row);
    };
    int cells = 0;
    for (int row = 0; row + 1 < rows; ++row) {
        for (int column = 0; column + 1 < columns; ++column)
            cells += isLeftOut(column, row) ? 0 : 1;
    }

    auto *node = static_cast<QSGGeometryNode *>(old);
    if (!node) {
        node = new QSGGeometryNode;
        auto *geometry =
            new QSGGeometry(QSGGeometry::defaultAttributes_ColoredPoint2D(), 0, 0, QSGGeometry::UnsignedShortType);
        geometry->setDrawingMode(QSGGeometry::DrawTriangles);
        node->setGeometry(geometry);
        node->setFlag(QSGNode::OwnsGeometry);
        node->setMaterial(new QSGVertexColorMaterial);
        node->setFlag(QSGNode::OwnsMaterial);
    }
    QSGGeometry *geometry = node->geometry();
    geometry->allocate(columns * rows, cells * 6);

    std::copy(samples.begin(), samples.end(), geometry->vertexDataAsColoredPoint2D());
    quint16 *indices = geometry->indexDataAsUShort();
    for (int row = 0; row + 1 < rows; ++row) {
        for (int column = 0; column + 1 < columns; ++column) {
            if (isLeftOut(column, row))
                continue;
            const auto topLeft = quint16(row * columns + column);
            const auto bottomLeft = quint16(topLeft + columns);
            for (const quint16 index :
                 {topLeft, quint16(topLeft + 1), bottomLeft, quint16(topLeft + 1), quint16(bottomLeft + 1), bottomLeft})
                *indices++ = index;
        }
    }
    node->markDirty(QSGNode::DirtyGeometry);
    return node;
}

void RoundedGlow::setOccludedRect(const QRectF &rect)
{
    if (rect == _occludedRect)
        return;
    _occludedRect = rect;
    emit occludedRectChanged();
    update();
}

void RoundedGlow::geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry)
{
    QQuickItem::geometryChange(newGeometry, oldGeometry);
    if (newGeometry.size() != oldGeometry.size())
        update();
}

} // namespace korvanta
