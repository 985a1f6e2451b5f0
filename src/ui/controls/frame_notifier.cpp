#include "frame_notifier.h"

#include <QQuickItem>
#include <QQuickWindow>

namespace korvanta {

FrameNotifier::FrameNotifier(QObject *parent) : QObject(parent) {}

QQuickItem *FrameNotifier::item() const
{
    return _item;
}

void FrameNotifier::setItem(QQuickItem *item)
{
    if (_item == item)
        return;
    disconnect(_itemWindow);
    _item = item;
    if (item)
        _itemWindow = connect(item, &QQuickItem::windowChanged, this, &FrameNotifier::attach);
    attach(item ? item->window() : nullptr);
    emit itemChanged();
}

void FrameNotifier::requestFrame()
{
    if (_window)
        _window->update();
}

void FrameNotifier::attach(QQuickWindow *window)
{
    if (_window == window)
        return;
    disconnect(_swapped);
    _window = window;
    // Queued: the signal may come from the render thread.
    if (!window)
        return;
    _swapped = connect(window, &QQuickWindow::frameSwapped, this, &FrameNotifier::frameDrawn, Qt::QueuedConnection);
    // The item is new in this window: make sure a frame follows.
    window->update();
}

} // namespace korvanta
