#pragma once

#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QUrl>
#include <QVariantMap>

#include <chrono>
#include <functional>
#include <memory>

class QQmlEngine;
class QQuickItem;
class QQuickWindow;

namespace korvanta {

/// The interface's QML tree in the main window, there only while somebody
/// may look at it. The program spends most of its life hidden in the tray,
/// where the scheduler, the tray and the notifications need none of it, so:
///
/// - a start in the background builds nothing until the window first shows;
/// - a window hidden for `releaseAfterHidden` gives back the tree (every
///   card's delegate and every dialog), its scene graph, textures and glyph
///   caches, and the memory the allocator keeps;
/// - the next show builds the tree again before its first frame.
///
/// Everything the tree shows lives in the view models, so a rebuilt tree
/// shows what the old one did (an open dialog, a typed draft).
class RootView : public QObject
{
    Q_OBJECT

public:
    struct Options
    {
        /// A window closed and opened again soon keeps its tree, so the
        /// common quick look costs nothing.
        std::chrono::milliseconds releaseAfterHidden{20'000};
        /// What else the platform gives back once the tree is gone.
        std::function<void()> afterRelease;
    };

    /// `source` is the root component, made with `initialProperties`, its
    /// item put into `window`'s content item.
    RootView(QQuickWindow *window, QQmlEngine *engine, QUrl source, QVariantMap initialProperties, Options options,
             QObject *parent = nullptr);
    RootView(QQuickWindow *window, QQmlEngine *engine, QUrl source, QVariantMap initialProperties,
             QObject *parent = nullptr);
    ~RootView() override;

    /// Builds the tree now, if it is not there; false with the reason when
    /// the component cannot be made (nothing is left half made).
    bool build(QString *error = nullptr);
    /// Takes the tree down and gives its memory back; the window keeps no
    /// graphics of its own while hidden.
    void release();

    bool isBuilt() const { return _root != nullptr; }
    QQuickItem *root() const { return _root.get(); }

signals:
    /// The tree was made (again).
    void built();

private:
    void _onVisibleChanged(bool visible);

    QPointer<QQuickWindow> _window;
    QQmlEngine *_engine;
    QUrl _source;
    QVariantMap _initialProperties;
    Options _options;
    std::unique_ptr<QQuickItem> _root;
    QTimer _releaseTimer;
};

} // namespace korvanta
