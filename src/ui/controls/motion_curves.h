#pragma once

#include <QObject>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

namespace korvanta {

/// The easing curves the controls share, reachable from QML as the
/// singleton `MotionCurves`.
///
/// "Ease-out" and "ease-in-out" are the standard cubic Bézier curves
/// (0, 0, 0.58, 1) and (0.42, 0, 0.58, 1). Animations take them as
/// `easing.type: Easing.BezierSpline; easing.bezierCurve: MotionCurves.easeOutSpline`;
/// bindings that need a curve's value at a point call easeOut() or easeInOut().
class MotionCurves : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QVariantList easeOutSpline READ easeOutSpline CONSTANT)
    Q_PROPERTY(QVariantList easeInOutSpline READ easeInOutSpline CONSTANT)

public:
    /// The share of the glow clock spent rising to full strength.
    static constexpr double glowRiseShare = 0.15;

    explicit MotionCurves(QObject *parent = nullptr);

    QVariantList easeOutSpline() const;
    QVariantList easeInOutSpline() const;

    /// The curves at x, which is clamped to [0, 1] (NaN counts as 0).
    Q_INVOKABLE double easeOut(double x) const;
    Q_INVOKABLE double easeInOut(double x) const;

    /// The strength, 0 to 1, of a card's glow at the value x of its clock:
    /// 0 without a remembered colour or while the clock rests at 0; a quick
    /// ease-out rise over the first 15 % of the clock; then full strength
    /// while `hold` is set, else a slow ease-in-out fade to 0 at x = 1.
    Q_INVOKABLE double glowIntensity(bool hasColour, double x, bool running, bool hold) const;
};

} // namespace korvanta
