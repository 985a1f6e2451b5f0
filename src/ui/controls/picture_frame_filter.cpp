/*
 * Finds, among the siblings of `_item`, the shader effect source that draws it, and swallows the
 * queued calls sent to that source. setItem() and follow() both end in findLayerSource(), which
 * also runs when the parent's children change or a source names its item. The event filter sits on
 * `_layerSource` alone and moves with it.
 */
#include "picture_frame_filter.h"

#include <QEvent>
#include <QQuickItem>

namespace korvanta {

PictureFrameFilter::PictureFrameFilter(QObject *parent) : QObject(parent) {}

QQuickItem *PictureFrameFilter::item() const
{
    return _item;
}

void PictureFrameFilter::setItem(QQuickItem *item)
{
    if (_item == item)
        return;
    disconnect(_parentChanged);
    _item = item;
    if (item)
        _parentChanged = connect(item, &QQuickItem::parentChanged, this, &PictureFrameFilter::follow);
    follow(item ? item->parentItem() : nullptr);
    emit itemChanged();
}

void PictureFrameFilter::follow(QQuickItem *parent)
{
    if (_parent != parent) {
        disconnect(_childrenChanged);
        _parent = parent;
        // Turning the layer on adds its source item to the parent of the
        // layered item; turning it off removes it.
        if (parent)
            _childrenChanged =
                connect(parent, &QQuickItem::childrenChanged, this, &PictureFrameFilter::findLayerSource);
    }
    // Searched even under the same parent, because a new item there has another source.
    findLayerSource();
}

void PictureFrameFilter::findLayerSource()
{
    // Stays null when the layer is off, which takes the filter off the old source.
    QQuickItem *found = nullptr;
    if (_item && _parent) {
        for (QQuickItem *child : _parent->childItems()) {
            if (!child->inherits("QQuickShaderEffectSource"))
                continue;
            const auto source = child->property("sourceItem").value<QQuickItem *>();
            if (source == _item) {
                found = child;
                break;
            }
            // Qt adds the layer's source item first and names what it draws
            // right after.
            if (!source)
                connect(child, SIGNAL(sourceItemChanged()), this, SLOT(findLayerSource()), Qt::UniqueConnection);
        }
    }
    if (found == _layerSource)
        return;
    if (_layerSource)
        _layerSource->removeEventFilter(this);
    _layerSource = found;
    if (found)
        found->installEventFilter(this);
}

bool PictureFrameFilter::eventFilter(QObject *watched, QEvent *event)
{
    // Returning true stops the event here; all other events go on to the source as usual.
    if (watched == _layerSource && event->type() == QEvent::MetaCall)
        return true;
    return QObject::eventFilter(watched, event);
}

} // namespace korvanta
