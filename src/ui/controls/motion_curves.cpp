/*
 * Evaluates two cubic Bézier easings and builds a rise-and-fade strength from them. Each curve
 * exists twice, as a flat list of control points for animations and as a QEasingCurve built on
 * first use for point lookups, and both copies must hold the same numbers.
 */
#include "motion_curves.h"

#include <QEasingCurve>
#include <QPointF>

#include <algorithm>
#include <cmath>

namespace korvanta {

namespace {

QEasingCurve bezier(QPointF c1, QPointF c2)
{
    QEasingCurve curve(QEasingCurve::BezierSpline);
    curve.addCubicBezierSegment(c1, c2, QPointF(1, 1));
    return curve;
}

const QEasingCurve &easeOutCurve()
{
    static const QEasingCurve curve = bezier({0, 0}, {0.58, 1});
    return curve;
}

const QEasingCurve &easeInOutCurve()
{
    static const QEasingCurve curve = bezier({0.42, 0}, {0.58, 1});
    return curve;
}

double unit(double x)
{
    // std::clamp would hand a NaN straight back, since its comparisons are all false, so NaN is
    // caught first.
    return std::isnan(x) ? 0 : std::clamp(x, 0.0, 1.0);
}

} // namespace

MotionCurves::MotionCurves(QObject *parent) : QObject(parent) {}

QVariantList MotionCurves::easeOutSpline() const
{
    return {0.0, 0.0, 0.58, 1.0, 1.0, 1.0};
}

QVariantList MotionCurves::easeInOutSpline() const
{
    return {0.42, 0.0, 0.58, 1.0, 1.0, 1.0};
}

double MotionCurves::easeOut(double x) const
{
    return easeOutCurve().valueForProgress(unit(x));
}

double MotionCurves::easeInOut(double x) const
{
    return easeInOutCurve().valueForProgress(unit(x));
}

double MotionCurves::glowIntensity(bool hasColour, double x, bool running, bool hold) const
{
    x = unit(x);
    if (!hasColour)
        return 0;
    if (x == 0 && !running)
        return 0;
    if (x < glowRiseShare)
        return easeOut(x / glowRiseShare);
    if (hold)
        return 1;
    // The rest of the clock is stretched to 0…1: x = 0.575 gives 0.425 / 0.85 = 0.5, and a
    // strength of 0.5.
    return 1 - easeInOut((x - glowRiseShare) / (1 - glowRiseShare));
}

} // namespace korvanta
