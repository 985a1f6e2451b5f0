// korvanta-sync-server: serves sync exchanges, or runs one administration
// command on the same database.
//
//   korvanta-sync-server [--listen HOST:PORT] [--db PATH|URI] [--store-threads N]
//                        [--max-connections N] [--connections-per-address N]
//                        [--link-on-first-use [--link-on-first-use-from-network]]
//                        [--telegram-token-file FILE [--telegram-api URL]]
//   korvanta-sync-server [--db PATH|URI] link KEY [--account NAME]
//   korvanta-sync-server [--db PATH|URI] unlink KEY
//   korvanta-sync-server [--db PATH|URI] accounts
//   korvanta-sync-server [--db PATH|URI] delete-account NAME
//   korvanta-sync-server [--db PATH|URI] rotate-key KEY [NEWKEY]
//   korvanta-sync-server [--db PATH|URI] backup FILE
//   korvanta-sync-server [--db PATH|URI] check
//
// Every option may also come from the configuration file (server_config.h).
#include "server/admin_commands.h"
#include "server/database_location.h"
#include "server/server_config.h"
#include "server/server_log.h"
#include "server/shutdown_signal.h"
#include "server/sync_http_server.h"
#include "server/sync_store.h"
#include "server/telegram_bot.h"
#include "server/telegram_bot_lock.h"
#include "update/installed_version.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFileInfo>
#include <QHostAddress>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <optional>

#include <sys/resource.h>

using namespace korvanta::server;

namespace {

constexpr int exitUsage = 2;

struct ListenAddress
{
    QHostAddress address;
    quint16 port = 0;
};

/// "HOST:PORT", "[IPv6]:PORT" or "localhost:PORT".
std::optional<ListenAddress> parseListen(const QString &text)
{
    const qsizetype colon = text.lastIndexOf(u':');
    if (colon <= 0)
        return std::nullopt;
    QString host = text.left(colon);
    bool portOk = false;
    const uint port = text.mid(colon + 1).toUInt(&portOk);
    if (!portOk || port > 65535)
        return std::nullopt;
    if (host.startsWith(u'[') && host.endsWith(u']'))
        host = host.mid(1, host.size() - 2);
    const QHostAddress address = host == u"localhost" ? QHostAddress(QHostAddress::LocalHost) : QHostAddress(host);
    if (address.isNull())
        return std::nullopt;
    return ListenAddress{address, quint16(port)};
}

/// Raises the soft limit of open files to the hard one (systemd starts
/// services at 1024): every connection is a descriptor. Returns the limit.
rlim_t raiseOpenFileLimit()
{
    rlimit limit = {};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0)
        return 1024;
    const rlim_t wanted = std::min<rlim_t>(limit.rlim_max, 65536);
    if (limit.rlim_cur < wanted) {
        limit.rlim_cur = wanted;
        if (::setrlimit(RLIMIT_NOFILE, &limit) != 0)
            ::getrlimit(RLIMIT_NOFILE, &limit);
    }
    return limit.rlim_cur;
}

/// A whole number of at least `minimum` from an option, or `fallback` when
/// it is not set; nullopt (a usage error) when it does not read.
std::optional<qint64> numberOption(const QCommandLineParser &parser, const char *option, qint64 fallback,
                                   qint64 minimum)
{
    const QString name = QString::fromLatin1(option);
    if (!parser.isSet(name))
        return fallback;
    bool ok = false;
    const qint64 value = parser.value(name).toLongLong(&ok);
    if (!ok || value < minimum) {
        std::fprintf(stderr, "--%s takes a whole number of at least %lld\n", option, static_cast<long long>(minimum));
        return std::nullopt;
    }
    return value;
}

int serve(const QCommandLineParser &parser, const DatabaseLocation &location)
{
    const std::optional<ListenAddress> listen =
        parseListen(parser.isSet(QStringLiteral("listen")) ? parser.value(QStringLiteral("listen"))
                                                           : QStringLiteral("127.0.0.1:3099"));
    if (!listen) {
        std::fprintf(stderr, "--listen takes HOST:PORT, for example 127.0.0.1:3099 or [::1]:3099\n");
        return exitUsage;
    }
    SyncServerOptions options;
    options.linkOnFirstUse = parser.isSet(QStringLiteral("link-on-first-use"));
    const bool fromNetwork = parser.isSet(QStringLiteral("link-on-first-use-from-network"));
    if (fromNetwork && !options.linkOnFirstUse) {
        std::fprintf(stderr, "--link-on-first-use-from-network goes with --link-on-first-use\n");
        return exitUsage;
    }
    // Any made-up key of the right shape gets in, and a key someone guesses
    // reads and writes the owner's reminders: only for a server nobody else
    // can reach, unless its owner says otherwise in so many words.
    if (options.linkOnFirstUse && !listen->address.isLoopback() && !fromNetwork) {
        std::fprintf(stderr,
                     "--link-on-first-use links any key of the right shape that reaches the server to the default "
                     "account, so on %s anyone who can reach it could read and write its reminders. Serve on a "
                     "loopback address (127.0.0.1, [::1]), link each key with \"korvanta-sync-server link -\", or add "
                     "--link-on-first-use-from-network if every device that can reach this address is yours.\n",
                     qPrintable(listen->address.toString()));
        return exitUsage;
    }
    const rlim_t openFiles = raiseOpenFileLimit();
    // Room for the databases' connections, the bot and the log.
    const qint64 connectionRoom = std::max<qint64>(16, qint64(openFiles) - 64);
    const std::optional<qint64> storeThreads = numberOption(parser, "store-threads", options.storeThreads, 1);
    const std::optional<qint64> maxConnections =
        numberOption(parser, "max-connections", std::min<qint64>(options.maxConnections, connectionRoom), 1);
    // Behind a proxy on the same machine every client comes from loopback.
    const std::optional<qint64> perAddress =
        numberOption(parser, "connections-per-address", listen->address.isLoopback() ? 0 : 64, 0);
    const std::optional<qint64> headerTimeout =
        numberOption(parser, "header-timeout-ms", options.headerTimeout.count(), 100);
    const std::optional<qint64> requestTimeout =
        numberOption(parser, "request-timeout-ms", options.requestTimeout.count(), 100);
    if (!storeThreads || !maxConnections || !perAddress || !headerTimeout || !requestTimeout)
        return exitUsage;
    if (*maxConnections > connectionRoom) {
        std::fprintf(stderr, "--max-connections: at most %lld with this process's limit of open files\n",
                     static_cast<long long>(connectionRoom));
        return exitUsage;
    }
    options.storeThreads = int(std::min<qint64>(*storeThreads, 64));
    options.maxConnections = unsigned(*maxConnections);
    options.connectionsPerAddress = unsigned(std::min<qint64>(*perAddress, 1'000'000));
    options.headerTimeout = std::chrono::milliseconds(*headerTimeout);
    options.requestTimeout = std::chrono::milliseconds(*requestTimeout);

    std::optional<TelegramBotOptions> botOptions;
    if (parser.isSet(QStringLiteral("telegram-token-file"))) {
        TelegramBotOptions bot;
        try {
            bot.token = TelegramBot::readTokenFile(parser.value(QStringLiteral("telegram-token-file")));
        } catch (const std::exception &error) {
            std::fprintf(stderr, "%s\n", error.what());
            return exitUsage;
        }
        if (parser.isSet(QStringLiteral("telegram-api"))) {
            const QUrl api(parser.value(QStringLiteral("telegram-api")), QUrl::StrictMode);
            if (!api.isValid() || (api.scheme() != u"https" && api.scheme() != u"http") || api.host().isEmpty()) {
                std::fprintf(stderr, "--telegram-api takes an http or https URL\n");
                return exitUsage;
            }
            bot.apiBase = api;
        }
        // Short waits for the tests; the defaults suit a real bot.
        const auto number = [&parser](const char *option, int fallback) {
            bool ok = false;
            const int value = parser.value(QString::fromLatin1(option)).toInt(&ok);
            return ok && value >= 0 ? value : fallback;
        };
        // Bounded, so that no wait computed from them overflows.
        bot.pollTimeoutSeconds = std::min(number("telegram-poll-timeout", bot.pollTimeoutSeconds), 3'600);
        bot.backoffMs = std::min(number("telegram-retry-ms", bot.backoffMs), 3'600'000);
        bot.dueCheckMs = std::clamp(number("telegram-due-check-ms", bot.dueCheckMs), 10, 3'600'000);
        bot.stopWaitMs = std::min(number("telegram-stop-wait-ms", bot.stopWaitMs), 600'000);
        botOptions = bot;
    }

    try {
        SyncStore store(location);
        SyncHttpServer server(location, options);
        std::unique_ptr<TelegramBot> bot;
        std::unique_ptr<TelegramBotLock> botLock;
        if (botOptions) {
            bot = std::make_unique<TelegramBot>(store, *botOptions);
            // However many processes serve the database, one runs the bot;
            // the others take over when it stops.
            botLock = std::make_unique<TelegramBotLock>(location, botOptions->backoffMs);
            QObject::connect(botLock.get(), &TelegramBotLock::taken, bot.get(), [&bot, &botOptions] {
                bot->start();
                writeLogLine({{"event", QStringLiteral("telegram-bot-started")},
                              {"api", botOptions->apiBase.toString(QUrl::RemoveUserInfo)}});
            });
            QObject::connect(botLock.get(), &TelegramBotLock::lost, bot.get(), &TelegramBot::stop);
            QObject::connect(botLock.get(), &TelegramBotLock::heldElsewhere, bot.get(), [] {
                writeLogLine({{"event", QStringLiteral("telegram-bot-standby")},
                              {"reason", QStringLiteral("another process runs the bot on this database")}});
            });
            botLock->start();
        }
        const quint16 port = server.listenOn(listen->address, listen->port);
        ShutdownSignal shutdown;
        // The exit waits for both the exchanges in flight and the bot's
        // calls still going out (a due message among them).
        bool stopping = false;
        bool serverDrained = false;
        bool botStopped = !bot;
        const auto quitWhenBothDone = [&serverDrained, &botStopped] {
            if (serverDrained && botStopped)
                QCoreApplication::quit();
        };
        QObject::connect(&shutdown, &ShutdownSignal::requested, &server, [&server, &bot, &botLock, &stopping] {
            writeLogLine({{"event", QStringLiteral("stopping")}});
            stopping = true;
            if (botLock)
                botLock->disconnect(bot.get());
            if (bot)
                bot->stop();
            server.drain();
        });
        QObject::connect(&server, &SyncHttpServer::drained, qApp, [&serverDrained, &quitWhenBothDone] {
            serverDrained = true;
            quitWhenBothDone();
        });
        if (bot)
            QObject::connect(bot.get(), &TelegramBot::stopped, qApp, [&stopping, &botStopped, &quitWhenBothDone] {
                // A stop for a lost lock is not the end of the process.
                botStopped = stopping;
                quitWhenBothDone();
            });
        writeLogLine({{"event", QStringLiteral("listening")},
                      {"address", QStringLiteral("%1:%2").arg(listen->address.toString()).arg(port)},
                      {"db", location.describe()},
                      {"schema", QString::number(store.schemaVersion())},
                      {"link-on-first-use", options.linkOnFirstUse ? QStringLiteral("on") : QStringLiteral("off")},
                      {"store-threads", QString::number(options.storeThreads)},
                      {"max-connections", QString::number(options.maxConnections)},
                      {"connections-per-address", QString::number(options.connectionsPerAddress)}});
        const int status = QCoreApplication::exec();
        writeLogLine({{"event", QStringLiteral("stopped")}});
        return status;
    } catch (const std::exception &error) {
        writeLogLine({{"event", QStringLiteral("failed")}, {"error", QString::fromUtf8(error.what())}});
        return 1;
    }
}

} // namespace

/// Qt's own warnings (a driver's note about a broken connection) become log
/// lines like every other event, so the log stays one event per line.
void logQtMessage(QtMsgType, const QMessageLogContext &, const QString &message)
{
    writeLogLine({{"event", QStringLiteral("qt-message")}, {"message", message.simplified()}});
}

int main(int argc, char **argv)
{
    qInstallMessageHandler(logQtMessage);
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("korvanta-sync-server"));

    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("The Korvanta sync service. Without a command it serves; the commands administer keys "
                       "and accounts on the same database."));
    // The options a configuration file may set: every one but these.
    const QList<QCommandLineOption> options = {
        {QStringLiteral("listen"), QStringLiteral("Address to serve on (default 127.0.0.1:3099)."),
         QStringLiteral("HOST:PORT")},
        {QStringLiteral("db"),
         QStringLiteral("SQLite file, or postgresql://user@host:port/dbname (default: %1).")
             .arg(DatabaseLocation::defaultSqlitePath()),
         QStringLiteral("PATH|URI")},
        {QStringLiteral("link-on-first-use"),
         QStringLiteral("Link any generated kvt_ key to the default account the first time it is seen "
                        "(on a loopback --listen address only).")},
        {QStringLiteral("link-on-first-use-from-network"),
         QStringLiteral("Allow --link-on-first-use on an address others can reach: anyone who reaches it "
                        "gets into the default account.")},
        {QStringLiteral("store-threads"),
         QStringLiteral("Threads serving exchanges, each with its own database connection (default 2)."),
         QStringLiteral("N")},
        {QStringLiteral("max-connections"), QStringLiteral("Open connections at most (default 1000)."),
         QStringLiteral("N")},
        {QStringLiteral("connections-per-address"),
         QStringLiteral("Open connections from one address at most; 0 for no limit (default 64, none on a "
                        "loopback --listen address, where a proxy is every client)."),
         QStringLiteral("N")},
        {QStringLiteral("header-timeout-ms"),
         QStringLiteral("Time a connection has to send a request's headers (default 10000)."), QStringLiteral("MS")},
        {QStringLiteral("request-timeout-ms"),
         QStringLiteral("Time a request has to arrive in full and be answered (default 30000)."), QStringLiteral("MS")},
        {QStringLiteral("account"), QStringLiteral("The account for link (default \"default\")."),
         QStringLiteral("NAME")},
        {QStringLiteral("telegram-token-file"),
         QStringLiteral("Run the Telegram chat bot with the token in FILE (readable by its owner only)."),
         QStringLiteral("FILE")},
        {QStringLiteral("telegram-api"), QStringLiteral("The Bot API's base URL (default https://api.telegram.org)."),
         QStringLiteral("URL")},
        {QStringLiteral("telegram-poll-timeout"), QStringLiteral("Seconds one getUpdates waits (default 50)."),
         QStringLiteral("SECONDS")},
        {QStringLiteral("telegram-retry-ms"),
         QStringLiteral("Wait after a failed Bot API call, and between tries of the bot's lock (default 5000)."),
         QStringLiteral("MS")},
        {QStringLiteral("telegram-stop-wait-ms"),
         QStringLiteral("How long a stop waits for the bot's calls still going out (default 5000)."),
         QStringLiteral("MS")},
        {QStringLiteral("telegram-due-check-ms"),
         QStringLiteral("How often due reminders are looked for (default 15000)."), QStringLiteral("MS")},
    };
    const QCommandLineOption config(QStringLiteral("config"),
                                    QStringLiteral("Read options from FILE first (default %1, when it exists); the "
                                                   "command line wins.")
                                        .arg(ServerConfig::defaultPath()),
                                    QStringLiteral("FILE"));
    const QCommandLineOption help(QStringList{QStringLiteral("h"), QStringLiteral("help")},
                                  QStringLiteral("Show this help."));
    const QCommandLineOption version(QStringLiteral("version"), QStringLiteral("Show the version."));
    parser.addOptions(options);
    parser.addOptions({config, help, version});
    parser.addPositionalArgument(QStringLiteral("command"),
                                 QStringLiteral("link KEY | unlink KEY | accounts | delete-account NAME | rotate-key "
                                                "KEY [NEWKEY] | backup FILE | check; KEY may be - to read it from "
                                                "standard input."));
    const QString usage =
        QStringLiteral("Usage: korvanta-sync-server [options] [link|unlink|accounts|delete-account|rotate-key|backup|"
                       "check ...]; see --help.\n");
    const QStringList commandLine = QCoreApplication::arguments();
    if (!parser.parse(commandLine)) {
        std::fprintf(stderr, "korvanta-sync-server: %s\n%s", qPrintable(parser.errorText()), qPrintable(usage));
        return exitUsage;
    }
    if (parser.isSet(help)) {
        std::fputs(qPrintable(parser.helpText()), stdout);
        return 0;
    }
    if (parser.isSet(version)) {
        std::printf("korvanta-sync-server %s\n", qPrintable(korvanta::builtVersionText()));
        return 0;
    }
    // The file's options go first, so that the command line's own come later
    // and win.
    const QString configPath = parser.isSet(config) ? parser.value(config) : ServerConfig::defaultPath();
    if (parser.isSet(config) || QFileInfo::exists(configPath)) {
        QStringList withConfig = commandLine;
        try {
            withConfig = commandLine.mid(0, 1) + ServerConfig::readArguments(configPath, options) + commandLine.mid(1);
        } catch (const ServerConfigError &error) {
            std::fprintf(stderr, "korvanta-sync-server: %s\n", error.what());
            return exitUsage;
        }
        if (!parser.parse(withConfig)) {
            std::fprintf(stderr, "korvanta-sync-server: %s: %s\n", qPrintable(configPath),
                         qPrintable(parser.errorText()));
            return exitUsage;
        }
    }

    DatabaseLocation location;
    try {
        location = DatabaseLocation::parse(parser.isSet(QStringLiteral("db")) ? parser.value(QStringLiteral("db"))
                                                                              : DatabaseLocation::defaultSqlitePath());
    } catch (const DatabaseLocationError &error) {
        std::fprintf(stderr, "%s\n", error.what());
        return exitUsage;
    }

    QStringList positional = parser.positionalArguments();
    if (positional.isEmpty())
        return serve(parser, location);

    AdminCommand command;
    command.name = positional.takeFirst();
    command.arguments = positional;
    if (parser.isSet(QStringLiteral("account")))
        command.account = parser.value(QStringLiteral("account"));
    if (parser.isSet(QStringLiteral("telegram-token-file")))
        command.telegramTokenFile = parser.value(QStringLiteral("telegram-token-file"));
    if (!AdminCommand::isAdminCommand(command.name)) {
        std::fprintf(stderr, "korvanta-sync-server: unknown command \"%s\"\n%s", qPrintable(command.name),
                     qPrintable(usage));
        return exitUsage;
    }
    QTextStream in(stdin);
    QTextStream out(stdout);
    QTextStream err(stderr);
    return command.run(location, in, out, err);
}
