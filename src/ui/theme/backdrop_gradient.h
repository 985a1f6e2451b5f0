#pragma once

#include <QColor>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

namespace korvanta {

/// The window's backdrop: the palette's background gradient, from `first`
/// at the top edge (top left when `diagonal`) to `second` at the bottom edge
/// (bottom right).
///
/// A linear gradient changes affinely across the rectangle, so colouring its
/// four corners and letting the two triangles interpolate between them is
/// exact: the gradient is drawn by the scene graph's built-in vertex-colour
/// pipeline instead of a shader effect of its own, which matters most for
/// the first frame under a software renderer.
class BackdropGradient : public QQuickItem
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QColor first READ first WRITE setFirst NOTIFY gradientChanged)
    Q_PROPERTY(QColor second READ second WRITE setSecond NOTIFY gradientChanged)
    Q_PROPERTY(bool diagonal READ diagonal WRITE setDiagonal NOTIFY gradientChanged)

public:
    explicit BackdropGradient(QQuickItem *parent = nullptr);

    QColor first() const { return _first; }
    void setFirst(const QColor &color);
    QColor second() const { return _second; }
    void setSecond(const QColor &color);
    bool diagonal() const { return _diagonal; }
    void setDiagonal(bool diagonal);

    /// The gradient's colour at `point` of a `size` rectangle.
    static QColor colorAt(QPointF point, QSizeF size, const QColor &first, const QColor &second, bool diagonal);
    /// The colour this item shows at `point`, in its own coordinates.
    QColor colorAt(QPointF point) const;

signals:
    /// The colours or the direction changed; so did every colourAt.
    void gradientChanged();

protected:
    QSGNode *updatePaintNode(QSGNode *old, UpdatePaintNodeData *) override;
    void geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry) override;

private:
    QColor _first{Qt::white};
    QColor _second{Qt::white};
    bool _diagonal = false;
};

} // namespace korvanta
