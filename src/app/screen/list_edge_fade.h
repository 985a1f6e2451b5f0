#pragma once

#include <QList>
#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>

namespace korvanta {

/// The opacity mask the home screen draws its list through: the top 8
/// pixels fade in, and the list fades out above the controls that float
/// over its bottom (`bottomInset` high), so cards never collide with them.
/// White where the list shows, transparent where it does not.
class ListFadeMask : public QQuickPaintedItem
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(qreal bottomInset READ bottomInset WRITE setBottomInset NOTIFY bottomInsetChanged)

public:
    /// One stop of the vertical mask: where (0 top … 1 bottom) and how opaque.
    struct Stop
    {
        qreal position;
        qreal opacity;
        bool operator==(const Stop &) const = default;
    };

    explicit ListFadeMask(QQuickItem *parent = nullptr);

    qreal bottomInset() const { return _bottomInset; }
    void setBottomInset(qreal inset);

    /// The stops over a list `height` high: transparent at the top edge,
    /// opaque 8 pixels down, then eleven stops easing out to transparent
    /// between 140 pixels above the inset and 8 pixels above the bottom.
    /// A list without height is opaque throughout.
    static QList<Stop> stops(qreal height, qreal bottomInset);

    void paint(QPainter *painter) override;

signals:
    void bottomInsetChanged();

private:
    qreal _bottomInset = 0;
};

} // namespace korvanta
