#pragma once

#include <QColor>
#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>

namespace korvanta {

/// Paints one frame of the success burst: a widening ring and eight rays
/// that fly outwards and fade.
///
/// The burst belongs to an element of its own size (the "burst element");
/// r is half that element's shorter side. The rays reach 2.4 r from the
/// centre, well beyond the element, and a painted item cannot draw outside
/// its own bounds, so this item is made `overdraw` times as large as the
/// burst element and centred on it: r = min(width, height) / (2 · overdraw).
///
/// `progress` is the eased time t of the animation. Nothing is drawn for
/// t <= 0 or t >= 1, so the first and last frames are empty. Every change of
/// colour or progress repaints.
class BurstPainter : public QQuickPaintedItem
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY colorChanged)
    Q_PROPERTY(qreal progress READ progress WRITE setProgress NOTIFY progressChanged)
    Q_PROPERTY(qreal overdraw READ overdraw CONSTANT)

public:
    /// How much larger than the burst element the painted area is.
    static constexpr qreal overdrawFactor = 2.6;

    explicit BurstPainter(QQuickItem *parent = nullptr);

    QColor color() const { return _color; }
    void setColor(const QColor &color);
    qreal progress() const { return _progress; }
    void setProgress(qreal progress);
    qreal overdraw() const { return overdrawFactor; }

    void paint(QPainter *painter) override;

signals:
    void colorChanged();
    void progressChanged();

private:
    QColor _color = Qt::black;
    qreal _progress = 0;
};

} // namespace korvanta
