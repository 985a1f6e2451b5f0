/*
 * Walks an item tree depth first and clears the viewport flag of its empty texts.
 */
#include "empty_texts.h"

#include <QQuickItem>

namespace korvanta {

EmptyTexts::EmptyTexts(QObject *parent) : QObject(parent) {}

void EmptyTexts::unwatchViewport(QQuickItem *tree) const
{
    if (!tree)
        return;
    // Matched by class name and property, so no private Qt header is needed.
    if (tree->flags().testFlag(QQuickItem::ItemObservesViewport) && tree->inherits("QQuickText")
        && tree->property("text").toString().isEmpty())
        tree->setFlag(QQuickItem::ItemObservesViewport, false);
    const QList<QQuickItem *> children = tree->childItems();
    for (QQuickItem *child : children)
        unwatchViewport(child);
}

} // namespace korvanta
