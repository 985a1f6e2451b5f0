#pragma once

// Collects what one logging category says while a test runs, from every
// thread (the package is unpacked on a worker).
#include <QMutex>
#include <QMutexLocker>
#include <QStringList>
#include <QtGlobal>

namespace korvanta::testing {

class LogCapture
{
public:
    explicit LogCapture(const char *category) : _category(category)
    {
        _instance = this;
        _previous = qInstallMessageHandler(&LogCapture::handle);
    }
    ~LogCapture()
    {
        qInstallMessageHandler(_previous);
        _instance = nullptr;
    }
    LogCapture(const LogCapture &) = delete;
    LogCapture &operator=(const LogCapture &) = delete;

    /// The warnings said so far, in order.
    QStringList warnings() const
    {
        QMutexLocker locker(&_mutex);
        return _warnings;
    }
    void clear()
    {
        QMutexLocker locker(&_mutex);
        _warnings.clear();
    }

private:
    static void handle(QtMsgType type, const QMessageLogContext &context, const QString &message)
    {
        LogCapture *self = _instance;
        if (self && context.category && qstrcmp(context.category, self->_category) == 0) {
            if (type == QtWarningMsg) {
                QMutexLocker locker(&self->_mutex);
                self->_warnings.append(message);
            }
            return;
        }
        if (_previous)
            _previous(type, context, message);
    }

    const char *_category;
    mutable QMutex _mutex;
    QStringList _warnings;
    static inline LogCapture *_instance = nullptr;
    static inline QtMessageHandler _previous = nullptr;
};

} // namespace korvanta::testing
