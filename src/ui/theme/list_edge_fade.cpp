/*
 * Covers the top and bottom of a list with strips in the backdrop's colours, whose opacity varies
 * by height. stops() turns the height and inset into a vertical opacity profile, drawnRuns() cuts
 * out the stretches where the list shows fully, and updatePaintNode() makes two vertices per
 * remaining stop, coloured by the backdrop at the same place.
 */
#include "ui/theme/list_edge_fade.h"

#include "ui/theme/backdrop_gradient.h"
#include "ui/theme/vertex_colour_mesh.h"

#include <cmath>

namespace korvanta {

namespace {
constexpr qreal edgeFade = 8;
constexpr qreal fadeLength = 140;
constexpr int fadeSteps = 10;
constexpr qreal fadeCurve = 1.6;
} // namespace

ListEdgeFade::ListEdgeFade(QQuickItem *parent) : QQuickItem(parent)
{
    setFlag(ItemHasContents);
}

void ListEdgeFade::setBottomInset(qreal inset)
{
    if (qFuzzyCompare(inset, _bottomInset))
        return;
    _bottomInset = inset;
    emit bottomInsetChanged();
    update();
}

void ListEdgeFade::setBackdrop(BackdropGradient *backdrop)
{
    if (backdrop == _backdrop)
        return;
    // Without this a former backdrop would go on triggering repaints here.
    for (const auto &connection : {_backdropGradient, _backdropWidth, _backdropHeight})
        disconnect(connection);
    _backdrop = backdrop;
    if (backdrop) {
        // The colours under the fade follow the backdrop's, and so does
        // where the fade sits on it when the window is resized.
        _backdropGradient = connect(backdrop, &BackdropGradient::gradientChanged, this, &QQuickItem::update);
        _backdropWidth = connect(backdrop, &QQuickItem::widthChanged, this, &QQuickItem::update);
        _backdropHeight = connect(backdrop, &QQuickItem::heightChanged, this, &QQuickItem::update);
    }
    emit backdropChanged();
    update();
}

QList<ListEdgeFade::Stop> ListEdgeFade::stops(qreal height, qreal bottomInset)
{
    // Written as a negation so that a NaN height ends up here too.
    if (!(height > 0))
        return {{0, 1}, {1, 1}};
    const qreal a = std::clamp(edgeFade / height, 0.0, 1.0);
    // Each clamp starts at the stop before it, so positions never run backwards, even in a list
    // shorter than the fades. With height 600 and inset 92, a = 8 / 600 ≈ 0.013, b = 368 / 600 ≈
    // 0.613 and c = 592 / 600 ≈ 0.987.
    const qreal b = std::clamp((height - bottomInset - fadeLength) / height, a, 1.0);
    const qreal c = std::clamp((height - edgeFade) / height, b, 1.0);
    QList<Stop> result{{0, 0}, {a, 1}};
    for (int i = 0; i <= fadeSteps; ++i) {
        const qreal f = static_cast<qreal>(i) / fadeSteps;
        // The power drops faster at first than a straight line would: halfway, at f = 0.5, about
        // 0.33 of the list still shows.
        result.append({b + f * (c - b), std::pow(1 - f, fadeCurve)});
    }
    result.append({1, 0});
    return result;
}

QList<QList<ListEdgeFade::Stop>> ListEdgeFade::drawnRuns(const QList<Stop> &stops)
{
    QList<QList<Stop>> runs;
    bool open = false;
    for (qsizetype i = 0; i + 1 < stops.size(); ++i) {
        // In a tall list only the piece from a to b is opaque at both ends. It splits the 14 stops
        // into a run of 2 at the top and one of 12 at the bottom.
        if (stops[i].opacity >= 1 && stops[i + 1].opacity >= 1) {
            open = false;
            continue;
        }
        if (!open)
            runs.append({stops[i]});
        runs.last().append(stops[i + 1]);
        open = true;
    }
    return runs;
}

QSGNode *ListEdgeFade::updatePaintNode(QSGNode *old, UpdatePaintNodeData *)
{
    const qreal w = width();
    const qreal h = height();
    const QList<QList<Stop>> runs = drawnRuns(stops(h, _bottomInset));
    // The check for empty runs also keeps the number of gaps below, runs.size() - 1, from becoming
    // negative.
    if (!_backdrop || runs.isEmpty()) {
        delete old;
        return nullptr;
    }
    qsizetype rows = 0;
    for (const QList<Stop> &run : runs)
        rows += run.size();
    VertexColourMesh mesh(old, static_cast<int>(rows), static_cast<int>(runs.size() - 1));
    for (qsizetype i = 0; i < runs.size(); ++i) {
        if (i > 0)
            mesh.skip();
        for (const Stop &stop : runs[i]) {
            const qreal y = stop.position * h;
            for (const qreal x : {0.0, w}) {
                QColor color = _backdrop->colorAt(mapToItem(_backdrop, QPointF(x, y)));
                color.setAlphaF(color.alphaF() * (1 - stop.opacity));
                mesh.add({x, y}, color);
            }
        }
    }
    return mesh.finish();
}

void ListEdgeFade::geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry)
{
    QQuickItem::geometryChange(newGeometry, oldGeometry);
    // A move matters here as well as a resize, because the colours depend on where the fade sits
    // on the backdrop.
    if (newGeometry != oldGeometry)
        update();
}

} // namespace korvanta
