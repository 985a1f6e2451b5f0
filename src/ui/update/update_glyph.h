#pragma once

#include <QColor>
#include <QQuickPaintedItem>
#include <QVariantAnimation>
#include <QtQml/qqmlregistration.h>

namespace korvanta {

/// The update mark: an upward arrow in a ring (or on a solid disc when
/// `filled`). While `busy` it turns into a spinner, or into a progress arc
/// once a fraction is known (`progress` >= 0; any negative value means
/// "no fraction").
///
/// The spinner runs only while the glyph is spinning (busy without a
/// fraction); at rest nothing ticks. It resumes from where it stopped.
/// A plain item stays out of the accessibility tree, so the glyph is never
/// announced: the button's label says what it means.
class UpdateGlyph : public QQuickPaintedItem
{
    Q_OBJECT
    QML_ELEMENT
    /// Width and height in logical pixels; the implicit size follows it.
    Q_PROPERTY(qreal size READ size WRITE setSize NOTIFY sizeChanged)
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY colorChanged)
    Q_PROPERTY(bool filled READ filled WRITE setFilled NOTIFY filledChanged)
    Q_PROPERTY(bool busy READ busy WRITE setBusy NOTIFY busyChanged)
    /// The known fraction of the work, 0…1; negative for none.
    Q_PROPERTY(qreal progress READ progress WRITE setProgress NOTIFY progressChanged)
    /// Busy without a known fraction.
    Q_PROPERTY(bool spinning READ spinning NOTIFY spinningChanged)
    /// Where the spinner is in its turn, 0…1.
    Q_PROPERTY(qreal spin READ spin NOTIFY spinChanged)

public:
    /// One turn of the spinner.
    static constexpr int spinPeriodMs = 1100;

    /// Where the strokes go for one set of inputs; angles in radians,
    /// clockwise from the positive x axis with y pointing down (so −π/2 is
    /// twelve o'clock).
    struct Geometry
    {
        qreal strokeWidth = 0;
        qreal ringRadius = 0;
        /// The radius of the busy arc: the ring's, taken in on a disc.
        qreal arcRadius = 0;
        qreal arcStart = 0;
        /// 0 when nothing is busy.
        qreal arcSweep = 0;
    };
    static Geometry geometry(qreal size, bool filled, bool busy, qreal progress, qreal spin);

    explicit UpdateGlyph(QQuickItem *parent = nullptr);

    qreal size() const { return _size; }
    void setSize(qreal size);
    QColor color() const { return _color; }
    void setColor(const QColor &color);
    bool filled() const { return _filled; }
    void setFilled(bool filled);
    bool busy() const { return _busy; }
    void setBusy(bool busy);
    qreal progress() const { return _progress; }
    void setProgress(qreal progress);
    bool spinning() const { return _busy && _progress < 0; }
    qreal spin() const { return _spin; }

    /// Whether the spinner's animation is running now.
    bool spinAnimating() const { return _spinAnimation.state() == QAbstractAnimation::Running; }

    void paint(QPainter *painter) override;

signals:
    void sizeChanged();
    void colorChanged();
    void filledChanged();
    void busyChanged();
    void progressChanged();
    void spinningChanged();
    void spinChanged();

private:
    /// Starts or stops the spinner to match the inputs; called after every
    /// change of `busy` or `progress`.
    void _followSpinning(bool wasSpinning);
    void _setSpin(qreal spin);

    qreal _size = 24;
    QColor _color = Qt::black;
    bool _filled = false;
    bool _busy = false;
    qreal _progress = -1;
    qreal _spin = 0;
    /// `_spin` when the running turn started.
    qreal _spinOrigin = 0;
    QVariantAnimation _spinAnimation;
};

} // namespace korvanta
