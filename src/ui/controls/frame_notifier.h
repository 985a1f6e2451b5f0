#pragma once

#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

class QQuickItem;
class QQuickWindow;

namespace korvanta {

/// Tells the user-interface thread when the window of `item` has drawn a
/// frame.
///
/// The window announces a finished frame from the render thread when the
/// scene graph renders on one; the notice is re-posted to this object's
/// thread, so `frameDrawn` always arrives on the user-interface thread, after
/// the frame and outside any layout pass. Follows the item into another
/// window and stops when the item or its window goes away.
class FrameNotifier : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QQuickItem *item READ item WRITE setItem NOTIFY itemChanged)

public:
    explicit FrameNotifier(QObject *parent = nullptr);

    QQuickItem *item() const;
    void setItem(QQuickItem *item);

    /// Asks the item's window for a frame, so a change that draws nothing
    /// new is still followed by a frameDrawn.
    Q_INVOKABLE void requestFrame();

signals:
    void itemChanged();
    void frameDrawn();

private:
    void attach(QQuickWindow *window);

    QPointer<QQuickItem> _item;
    QPointer<QQuickWindow> _window;
    QMetaObject::Connection _itemWindow;
    QMetaObject::Connection _swapped;
};

} // namespace korvanta
