#pragma once

#include "ui/theme/backdrop_gradient.h"

#include <QList>
#include <QPointer>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

namespace korvanta {

/// The fade the home screen lays over its list: the top 8 pixels fade in,
/// and the list fades out above the controls that float over its bottom
/// (`bottomInset` high), so cards never collide with them.
///
/// It paints the backdrop's own colours over the list with the opposite
/// opacity, which gives what an opacity mask would (content · a + backdrop ·
/// (1 − a)) without rendering the list into a layer of its own every frame.
/// Place it over the list, on the `backdrop` the list is drawn on.
class ListEdgeFade : public QQuickItem
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(qreal bottomInset READ bottomInset WRITE setBottomInset NOTIFY bottomInsetChanged)
    Q_PROPERTY(BackdropGradient *backdrop READ backdrop WRITE setBackdrop NOTIFY backdropChanged)

public:
    /// One stop of the vertical fade: where (0 top … 1 bottom) and how much
    /// of the list shows.
    struct Stop
    {
        qreal position;
        qreal opacity;
        bool operator==(const Stop &) const = default;
    };

    explicit ListEdgeFade(QQuickItem *parent = nullptr);

    qreal bottomInset() const { return _bottomInset; }
    void setBottomInset(qreal inset);
    BackdropGradient *backdrop() const { return _backdrop; }
    void setBackdrop(BackdropGradient *backdrop);

    /// The stops over a list `height` high: hidden at the top edge, shown
    /// fully 8 pixels down, then eleven stops easing out to hidden between
    /// 140 pixels above the inset and 8 pixels above the bottom. A list
    /// without height shows throughout.
    static QList<Stop> stops(qreal height, qreal bottomInset);
    /// The runs of `stops` the fade draws. Between two runs the list shows
    /// fully, and a fade drawn there would only blend nothing over every
    /// pixel of it in every frame.
    static QList<QList<Stop>> drawnRuns(const QList<Stop> &stops);

protected:
    QSGNode *updatePaintNode(QSGNode *old, UpdatePaintNodeData *) override;
    void geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry) override;

signals:
    void bottomInsetChanged();
    void backdropChanged();

private:
    qreal _bottomInset = 0;
    QPointer<BackdropGradient> _backdrop;
    QMetaObject::Connection _backdropGradient, _backdropWidth, _backdropHeight;
};

} // namespace korvanta
