#pragma once

#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

class QQuickItem;

namespace korvanta {

/// Keeps the layer of `item` (an item with `layer.enabled`) from asking for
/// a frame of its own each time its picture is redrawn.
///
/// A Qt Quick layer redraws its picture while a frame is drawn, from the
/// changes that frame brings, and then (Qt 6.4) asks the window for one more
/// frame, which shows nothing new: every redrawn picture costs a whole extra
/// frame. A list whose cards are pictures redraws one in most frames while
/// it scrolls, and so drew two frames for every step it moved.
///
/// The request reaches the ShaderEffectSource that Qt places beside `item`
/// to draw the layer, as a queued call of its `update()`; the filter drops
/// the queued calls made to that item, which takes no others. A picture
/// still shows every change of its content at once: a change inside the
/// layer is itself drawn by a frame, and that frame redraws the picture
/// before drawing it. The item may turn its layer off and on again; the
/// filter follows it, and an item it cannot find is left as Qt made it.
class PictureFrameFilter : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QQuickItem *item READ item WRITE setItem NOTIFY itemChanged)

public:
    explicit PictureFrameFilter(QObject *parent = nullptr);

    QQuickItem *item() const;
    void setItem(QQuickItem *item);

    bool eventFilter(QObject *watched, QEvent *event) override;

signals:
    void itemChanged();

private slots:
    void findLayerSource();

private:
    void follow(QQuickItem *parent);

    QPointer<QQuickItem> _item;
    QPointer<QQuickItem> _parent;
    QPointer<QQuickItem> _layerSource;
    QMetaObject::Connection _parentChanged;
    QMetaObject::Connection _childrenChanged;
};

} // namespace korvanta
