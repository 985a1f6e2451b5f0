// A standalone loopback sync server for the end-to-end tests: the in-process
// fixture in its own program, linking every key it is asked with, so a
// client with a freshly generated key is served. It prints its base URL on
// the first line of standard output and, after every request, rewrites
// REPORT_FILE with the texts of the reminders it holds, one a line (never a
// key).
//
// Usage: korvanta_e2e_sync_server REPORT_FILE

#include "sync_server_fixture.h"

#include <QCoreApplication>
#include <QSaveFile>
#include <QTimer>

#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: korvanta_e2e_sync_server REPORT_FILE\n");
        return 2;
    }
    const QString reportPath = QString::fromLocal8Bit(argv[1]);
    korvanta::testing::SyncServerFixture server;
    QSet<QString> keys;
    QSet<QString> syncIds;

    const auto report = [&] {
        QByteArray lines;
        for (const QString &key : std::as_const(keys)) {
            for (const QString &syncId : std::as_const(syncIds)) {
                const QJsonObject item = server.item(key, syncId);
                if (!item.isEmpty())
                    lines += item.value(u"text").toString().toUtf8() + '\n';
            }
        }
        QSaveFile file(reportPath);
        if (file.open(QIODevice::WriteOnly)) {
            file.write(lines);
            file.commit();
        }
    };

    server.onRequest = [&](const korvanta::testing::ReceivedRequest &request) {
        const QByteArray authorization = request.headers.value("authorization");
        if (authorization.startsWith("Bearer ") && authorization.size() > 7) {
            const QString key = QString::fromUtf8(authorization.mid(7));
            if (!keys.contains(key)) {
                keys.insert(key);
                server.linkKey(key);
            }
        }
        const QJsonArray changes = QJsonDocument::fromJson(request.body).object().value(u"changes").toArray();
        for (const QJsonValue change : changes)
            syncIds.insert(change.toObject().value(u"sync_id").toString());
        // The request is served after this returns; report once it has been.
        QTimer::singleShot(0, &app, report);
    };

    report();
    std::printf("%s\n", qPrintable(server.baseUrl()));
    std::fflush(stdout);
    return app.exec();
}
