#pragma once

#include <QColor>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

#include <vector>

namespace korvanta {

/// A soft glow around a rounded rectangle of the item's size: full strength
/// inside, fading out over `glowRadius` pixels beyond the item's edges. The
/// properties mean what Qt Graphical Effects' RectangularGlow means by them,
/// and the glow looks the same.
///
/// That glow's strength is a product of one smoothstep ramp across x and one
/// across y, so sampling it on a grid that is fine across the ramps and
/// empty across the flat middle, and letting the scene graph's built-in
/// vertex-colour pipeline interpolate between the samples, draws it without
/// a shader effect. The effects module would otherwise load its shader
/// compiler and a shader of its own before the first frame.
class RoundedGlow : public QQuickItem
{
    Q_OBJECT
    QML_ELEMENT
    /// How far beyond the item's edges the glow reaches, in pixels.
    Q_PROPERTY(qreal glowRadius READ glowRadius WRITE setGlowRadius NOTIFY glowRadiusChanged)
    /// 0 to 1: how much of the glow is at full strength before it fades.
    Q_PROPERTY(qreal spread READ spread WRITE setSpread NOTIFY spreadChanged)
    /// The corner radius of the glow's outer edge.
    Q_PROPERTY(qreal cornerRadius READ cornerRadius WRITE setCornerRadius NOTIFY cornerRadiusChanged)
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY colorChanged)
    /// Where an opaque shape covers the glow (item coordinates; empty for
    /// nowhere). That part is not drawn: under a card it is most of the
    /// glow, and blending it for nothing is what a software renderer feels
    /// in every frame of a scrolling list. Nor is the faint outer edge
    /// where the colour rounds to nothing.
    Q_PROPERTY(QRectF occludedRect READ occludedRect WRITE setOccludedRect NOTIFY occludedRectChanged)
    /// Where the glow draws anything, in item coordinates: its extent less
    /// the faint outer edge that is not drawn; empty when nothing is.
    Q_PROPERTY(QRectF paintedRect READ paintedRect NOTIFY paintedRectChanged)

public:
    explicit RoundedGlow(QQuickItem *parent = nullptr);

    qreal glowRadius() const { return _glowRadius; }
    void setGlowRadius(qreal radius);
    qreal spread() const { return _spread; }
    void setSpread(qreal spread);
    qreal cornerRadius() const { return _cornerRadius; }
    void setCornerRadius(qreal radius);
    QColor color() const { return _color; }
    void setColor(const QColor &color);
    QRectF occludedRect() const { return _occludedRect; }
    void setOccludedRect(const QRectF &rect);
    QRectF paintedRect() const;

    /// The share of the colour's alpha drawn at `point` (item coordinates)
    /// of an item of `size`, 0 to 1.
    static qreal strengthAt(QPointF point, QSizeF size, qreal glowRadius, qreal spread, qreal cornerRadius);
    /// Where the glow ends around an item of `size`, in item coordinates.
    static QRectF extent(QSizeF size, qreal glowRadius, qreal cornerRadius);
    /// The grid lines across one axis of `extentLength` pixels with ramps of
    /// `ramp` pixels from either end, in extent coordinates.
    static std::vector<qreal> gridLines(qreal extentLength, qreal ramp);
    /// `lines` with `cuts` added where they fall inside the extent. In the
    /// flat middle an added line changes nothing drawn; on a ramp it samples
    /// the glow more finely there, which moves what is drawn by far less
    /// than one step of an 8-bit colour.
    static std::vector<qreal> withCuts(std::vector<qreal> lines, qreal extentLength, std::initializer_list<qreal> cuts);

signals:
    void glowRadiusChanged();
    void spreadChanged();
    void cornerRadiusChanged();
    void colorChanged();
    void occludedRectChanged();
    void paintedRectChanged();

protected:
    QSGNode *updatePaintNode(QSGNode *old, UpdatePaintNodeData *) override;
    void geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry) override;

private:
    struct Samples;
    /// The glow sampled on its grid, cut along the occluded rect's edges.
    Samples sample() const;

    qreal _glowRadius = 0;
    qreal _spread = 0;
    qreal _cornerRadius = 0;
    QColor _color{Qt::white};
    QRectF _occludedRect;
};

} // namespace korvanta
