#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>

class QQuickItem;

namespace korvanta {

/// Texts that show nothing, freed from watching the view they scroll in;
/// reachable from QML as the singleton `EmptyTexts`.
///
/// Qt 6.4 has a Text follow every move of the Flickable around it, so that a
/// very long text can draw only the lines in view, until its text is set:
/// then it follows only if the text is long. A Text whose text is never set
/// (an empty label waiting for content) follows for ever, and while one
/// does, each move of a list visits every item of every row that holds it,
/// in every frame of a scroll.
class EmptyTexts : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    explicit EmptyTexts(QObject *parent = nullptr);

    /// Every Text in `tree` (itself included) whose text is empty stops
    /// following the view, as Qt would have had it set that text. A text
    /// set later decides again by its own length.
    Q_INVOKABLE void unwatchViewport(QQuickItem *tree) const;
};

} // namespace korvanta
