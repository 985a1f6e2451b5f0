/*
 * Draws one instant of a radial burst from a colour and a progress value. The setters ignore
 * unchanged values and otherwise store, signal and schedule a repaint; paint() derives every
 * radius, pen width and opacity from the current progress, so nothing is carried from one frame to
 * the next.
 */
#include "burst_painter.h"

#include <QPainter>
#include <QPen>
#include <QtMath>

#include <algorithm>
#include <cmath>

namespace korvanta {

namespace {

constexpr int rayCount = 8;

QColor withOpacity(QColor color, qreal opacity)
{
    color.setAlphaF(std::clamp(color.alphaF() * opacity, 0.0, 1.0));
    return color;
}

} // namespace

BurstPainter::BurstPainter(QQuickItem *parent) : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
}

void BurstPainter::setColor(const QColor &color)
{
    if (_color == color)
        return;
    _color = color;
    emit colorChanged();
    update();
}

void BurstPainter::setProgress(qreal progress)
{
    // A NaN from a broken binding would slip past every comparison in paint().
    if (std::isnan(progress) || qFuzzyCompare(_progress, progress))
        return;
    _progress = progress;
    emit progressChanged();
    update();
}

void BurstPainter::paint(QPainter *painter)
{
    const qreal t = _progress;
    if (t <= 0 || t >= 1 || !_color.isValid())
        return;

    // An item 52 wide and high gives r = 52 / 5.2 = 10; a long ray then ends at most 10 · 2.4 = 24
    // from the centre, which leaves 2 for the pen's width before the edge at 26.
    const qreal r = std::min(width(), height()) / (2 * overdrawFactor);
    if (r <= 0)
        return;
    const QPointF c(width() / 2, height() / 2);
    const qreal f = 1 - t;

    painter->setRenderHint(QPainter::Antialiasing);
    painter->setBrush(Qt::NoBrush);

    QPen ring(withOpacity(_color, 0.55 * f), 2.2 * f + 0.4);
    painter->setPen(ring);
    const qreal ringRadius = r * (1 + 0.9 * t);
    painter->drawEllipse(c, ringRadius, ringRadius);

    QPen ray(withOpacity(_color, 0.9 * f), 2 * f + 0.6);
    ray.setCapStyle(Qt::RoundCap);
    painter->setPen(ray);
    for (int i = 0; i < rayCount; ++i) {
        const bool odd = i % 2 == 1;
        // Ray 0 points straight up. Odd rays lean 9° further round, so ray 1 lies at 45 − 90 + 9 =
        // −36°.
        const qreal angle = 2 * M_PI * i / rayCount - M_PI / 2 + (odd ? M_PI / 20 : 0);
        const qreal d = odd ? 0.75 : 1.0;
        const QPointF direction(std::cos(angle), std::sin(angle));
        const qreal from = r * (1.05 + 0.7 * t * d);
        const qreal to = r * (1.25 + 1.15 * t * d);
        painter->drawLine(c + direction * from, c + direction * to);
    }
}

} // namespace korvanta
