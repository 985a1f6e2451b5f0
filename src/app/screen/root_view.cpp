#include "app/screen/root_view.h"

#include <QLoggingCategory>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>

#include <malloc.h>

namespace korvanta {

namespace {
Q_LOGGING_CATEGORY(rootViewLog, "korvanta.rootview")
}

RootView::RootView(QQuickWindow *window, QQmlEngine *engine, QUrl source, QVariantMap initialProperties,
                   QObject *parent)
    : RootView(window, engine, std::move(source), std::move(initialProperties), Options{}, parent)
{}

RootView::RootView(QQuickWindow *window, QQmlEngine *engine, QUrl source, QVariantMap initialProperties,
                   Options options, QObject *parent)
    : QObject(parent), _window(window), _engine(engine), _source(std::move(source)),
      _initialProperties(std::move(initialProperties)), _options(options)
{
    // Without these the window keeps its scene graph, textures and graphics
    // context for the whole life of the process, shown or not.
    _window->setPersistentGraphics(false);
    _window->setPersistentSceneGraph(false);

    _releaseTimer.setSingleShot(true);
    _releaseTimer.setInterval(_options.releaseAfterHidden);
    connect(&_releaseTimer, &QTimer::timeout, this, &RootView::release);
    // visibleChanged comes in the show call itself, before the window is
    // exposed: a tree built here is in the first frame.
    connect(_window, &QWindow::visibleChanged, this, &RootView::_onVisibleChanged);
}

RootView::~RootView()
{
    _root.reset();
}

bool RootView::build(QString *error)
{
    if (_root)
        return true;
    QQmlComponent component(_engine, _source);
    // Creating from a component that failed to load crashes inside Qt.
    if (!component.isReady()) {
        if (error)
            *error = component.errorString().trimmed();
        return false;
    }
    QObject *made = component.createWithInitialProperties(_initialProperties);
    _root.reset(qobject_cast<QQuickItem *>(made));
    if (!_root) {
        delete made;
        if (error) {
            *error = component.errorString().trimmed();
            if (error->isEmpty())
                *error = QStringLiteral("the root view is not an item");
        }
        return false;
    }
    _root->setParentItem(_window->contentItem());
    emit built();
    return true;
}

void RootView::release()
{
    _releaseTimer.stop();
    if (!_window || _window->isVisible())
        return;
    _root.reset();
    _engine->collectGarbage();
    _engine->trimComponentCache();
    _window->releaseResources();
    // The allocator keeps what the tree freed for later; give it back.
#ifdef Q_OS_WIN
    ::_heapmin();
#else
    ::malloc_trim(0);
#endif
    if (_options.afterRelease)
        _options.afterRelease();
}

void RootView::_onVisibleChanged(bool visible)
{
    if (!visible) {
        _releaseTimer.start();
        return;
    }
    _releaseTimer.stop();
    QString error;
    if (!build(&error))
        qCWarning(rootViewLog).noquote() << "The interface could not be built:" << error;
}

} // namespace korvanta
