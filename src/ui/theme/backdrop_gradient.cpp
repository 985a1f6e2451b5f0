/*
 * Fills its rectangle with a two-colour linear gradient by giving a colour to each corner. A
 * setter that changes something signals it and requests a repaint, and updatePaintNode() takes the
 * corner colours from colorAt(), which other items can call too, to match the backdrop at a point.
 */
#include "ui/theme/backdrop_gradient.h"

#include "ui/theme/vertex_colour_mesh.h"

#include <algorithm>

namespace korvanta {

BackdropGradient::BackdropGradient(QQuickItem *parent) : QQuickItem(parent)
{
    setFlag(ItemHasContents);
}

void BackdropGradient::setFirst(const QColor &color)
{
    if (color == _first)
        return;
    _first = color;
    emit gradientChanged();
    update();
}

void BackdropGradient::setSecond(const QColor &color)
{
    if (color == _second)
        return;
    _second = color;
    emit gradientChanged();
    update();
}

void BackdropGradient::setDiagonal(bool diagonal)
{
    if (diagonal == _diagonal)
        return;
    _diagonal = diagonal;
    emit gradientChanged();
    update();
}

QColor BackdropGradient::colorAt(QPointF point, QSizeF size, const QColor &first, const QColor &second, bool diagonal)
{
    const QPointF axis(diagonal ? size.width() : 0, size.height());
    // This is the axis length squared, which makes t the projection of the point onto the axis. In
    // a diagonal 300 × 400 rectangle the top right corner gives 90000 / 250000 = 0.36. A rectangle
    // without size yields t = 0, the first colour, instead of dividing by zero.
    const qreal length = QPointF::dotProduct(axis, axis);
    const qreal t = length > 0 ? std::clamp(QPointF::dotProduct(point, axis) / length, 0.0, 1.0) : 0.0;
    return QColor::fromRgbF(
        first.redF() + (second.redF() - first.redF()) * t, first.greenF() + (second.greenF() - first.greenF()) * t,
        first.blueF() + (second.blueF() - first.blueF()) * t, first.alphaF() + (second.alphaF() - first.alphaF()) * t);
}

QColor BackdropGradient::colorAt(QPointF point) const
{
    return colorAt(point, size(), _first, _second, _diagonal);
}

QSGNode *BackdropGradient::updatePaintNode(QSGNode *old, UpdatePaintNodeData *)
{
    const qreal w = width();
    const qreal h = height();
    VertexColourMesh mesh(old, 2);
    for (const qreal y : {0.0, h}) {
        mesh.add({0, y}, colorAt({0, y}));
        mesh.add({w, y}, colorAt({w, y}));
    }
    return mesh.finish();
}

void BackdropGradient::geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry)
{
    QQuickItem::geometryChange(newGeometry, oldGeometry);
    // The vertices are in the item's own coordinates, so a mere move leaves them valid.
    if (newGeometry.size() != oldGeometry.size())
        update();
}

} // namespace korvanta
