/*
 * Computes and paints a vertical white gradient whose alpha says how much of the list shows.
 * stops() is a pure function of height and inset, and paint() calls it afresh each time, so a
 * change only has to request a repaint.
 */
#include "app/screen/list_fade_mask.h"

#include <QLinearGradient>
#include <QPainter>

#include <cmath>

namespace korvanta {

namespace {
constexpr qreal edgeFade = 8;
constexpr qreal fadeLength = 140;
constexpr int fadeSteps = 10;
constexpr qreal fadeCurve = 1.6;
} // namespace

ListFadeMask::ListFadeMask(QQuickItem *parent) : QQuickPaintedItem(parent)
{
    connect(this, &QQuickItem::heightChanged, this, [this] { update(); });
}

void ListFadeMask::setBottomInset(qreal inset)
{
    if (qFuzzyCompare(inset, _bottomInset))
        return;
    _bottomInset = inset;
    emit bottomInsetChanged();
    update();
}

QList<ListFadeMask::Stop> ListFadeMask::stops(qreal height, qreal bottomInset)
{
    // Written as a negation so that NaN lands here too, before the divisions below.
    if (!(height > 0))
        return {{0, 1}, {1, 1}};
    const qreal a = std::clamp(edgeFade / height, 0.0, 1.0);
    // Each clamp starts at the stop before it, keeping a ≤ b ≤ c. With height 600 and inset 100, b
    // is 360 / 600 = 0.6; with height 100 and no inset the raw -0.4 is raised to a, 0.08.
    const qreal b = std::clamp((height - bottomInset - fadeLength) / height, a, 1.0);
    const qreal c = std::clamp((height - edgeFade) / height, b, 1.0);
    QList<Stop> result{{0, 0}, {a, 1}};
    for (int i = 0; i <= fadeSteps; ++i) {
        const qreal f = static_cast<qreal>(i) / fadeSteps;
        result.append({b + f * (c - b), std::pow(1 - f, fadeCurve)});
    }
    result.append({1, 0});
    return result;
}

void ListFadeMask::paint(QPainter *painter)
{
    QLinearGradient gradient(0, 0, 0, height());
    for (const Stop &stop : stops(height(), _bottomInset))
        gradient.setColorAt(stop.position, QColor::fromRgbF(1, 1, 1, stop.opacity));
    painter->fillRect(boundingRect(), gradient);
}

} // namespace korvanta
