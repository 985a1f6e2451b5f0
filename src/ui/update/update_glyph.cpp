#include "update_glyph.h"

#include <QPainter>
#include <QPainterPath>
#include <QPen>
#include <QtMath>

#include <algorithm>
#include <cmath>

namespace korvanta {

namespace {

// A sliver of the arc stays visible at the very start of a download.
constexpr qreal minimumShownProgress = 0.02;
constexpr qreal spinnerSweep = 0.6 * M_PI;

QColor withOpacity(QColor color, qreal opacity)
{
    color.setAlphaF(std::clamp(color.alphaF() * opacity, 0.0, 1.0));
    return color;
}

/// QPainter counts degrees counter-clockwise with y up; ours run clockwise
/// with y down, so both the start and the sweep change sign.
int toQtAngle(qreal radians)
{
    return qRound(-qRadiansToDegrees(radians) * 16);
}

} // namespace

UpdateGlyph::Geometry UpdateGlyph::geometry(qreal size, bool filled, bool busy, qreal progress, qreal spin)
{
    Geometry g;
    g.strokeWidth = std::max(0.085 * size, 1.4);
    g.ringRadius = (size - g.strokeWidth) / 2;
    g.arcRadius = filled ? g.ringRadius - 1.3 * g.strokeWidth : g.ringRadius;
    if (!busy)
        return g;
    if (progress < 0) {
        g.arcStart = spin * 2 * M_PI - M_PI / 2;
        g.arcSweep = spinnerSweep;
    } else {
        g.arcStart = -M_PI / 2;
        g.arcSweep = std::clamp(progress, minimumShownProgress, 1.0) * 2 * M_PI;
    }
    return g;
}

UpdateGlyph::UpdateGlyph(QQuickItem *parent) : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
    setImplicitSize(_size, _size);
    _spinAnimation.setStartValue(0.0);
    _spinAnimation.setEndValue(1.0);
    _spinAnimation.setDuration(spinPeriodMs);
    _spinAnimation.setLoopCount(-1);
    // The animation runs through one turn from wherever the spinner stopped
    // last, so a spinner that pauses for a download arc picks up there.
    connect(&_spinAnimation, &QVariantAnimation::valueChanged, this,
            [this](const QVariant &value) { _setSpin(std::fmod(_spinOrigin + value.toReal(), 1.0)); });
}

void UpdateGlyph::setSize(qreal size)
{
    if (std::isnan(size) || qFuzzyCompare(_size, size))
        return;
    _size = size;
    setImplicitSize(size, size);
    emit sizeChanged();
    update();
}

void UpdateGlyph::setColor(const QColor &color)
{
    if (_color == color)
        return;
    _color = color;
    emit colorChanged();
    update();
}

void UpdateGlyph::setFilled(bool filled)
{
    if (_filled == filled)
        return;
    _filled = filled;
    emit filledChanged();
    update();
}

void UpdateGlyph::setBusy(bool busy)
{
    if (_busy == busy)
        return;
    const bool wasSpinning = spinning();
    _busy = busy;
    emit busyChanged();
    _followSpinning(wasSpinning);
    update();
}

void UpdateGlyph::setProgress(qreal progress)
{
    // NaN from a broken binding counts as "no fraction", like every
    // negative value; all of them are kept as −1 so that one "none" never
    // differs from another.
    if (std::isnan(progress) || progress < 0)
        progress = -1;
    if (_progress == progress)
        return;
    const bool wasSpinning = spinning();
    _progress = progress;
    emit progressChanged();
    _followSpinning(wasSpinning);
    update();
}

void UpdateGlyph::_followSpinning(bool wasSpinning)
{
    const bool now = spinning();
    if (now && !spinAnimating()) {
        _spinOrigin = _spin;
        _spinAnimation.start();
    } else if (!now && spinAnimating()) {
        _spinAnimation.stop();
    }
    if (now != wasSpinning)
        emit spinningChanged();
}

void UpdateGlyph::_setSpin(qreal spin)
{
    if (_spin == spin)
        return;
    _spin = spin;
    emit spinChanged();
    update();
}

void UpdateGlyph::paint(QPainter *painter)
{
    const qreal s = _size;
    const QPointF c = boundingRect().center();
    const Geometry g = geometry(s, _filled, _busy, _progress, _spin);
    const qreal w = g.strokeWidth;
    const QColor arrowColor = _filled ? QColor(Qt::white) : _color;

    painter->setRenderHint(QPainter::Antialiasing, true);

    if (_filled) {
        painter->setPen(Qt::NoPen);
        painter->setBrush(_color);
        painter->drawEllipse(c, s / 2, s / 2);
    } else {
        painter->setPen(QPen(withOpacity(_color, _busy ? 0.22 : 0.4), w));
        painter->setBrush(Qt::NoBrush);
        painter->drawEllipse(c, g.ringRadius, g.ringRadius);
    }

    if (_busy) {
        painter->setPen(QPen(arrowColor, w, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter->setBrush(Qt::NoBrush);
        const QRectF arc(c.x() - g.arcRadius, c.y() - g.arcRadius, 2 * g.arcRadius, 2 * g.arcRadius);
        painter->drawArc(arc, toQtAngle(g.arcStart), toQtAngle(g.arcSweep));
    }

    QPainterPath arrow;
    arrow.moveTo(c.x(), c.y() + 0.2 * s);
    arrow.lineTo(c.x(), c.y() - 0.2 * s);
    arrow.moveTo(c.x() - 0.15 * s, c.y() - 0.05 * s);
    arrow.lineTo(c.x(), c.y() - 0.2 * s);
    arrow.lineTo(c.x() + 0.15 * s, c.y() - 0.05 * s);
    painter->setPen(QPen(arrowColor, w, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter->setBrush(Qt::NoBrush);
    painter->drawPath(arrow);
}

} // namespace korvanta
