// korvanta-cli: the command-line companion on the program's own store.
#include "cli.h"

#include "desktop/support_directory.h"
#include "i18n/app_strings.h"
#include "platform/platform_services.h"
#ifdef Q_OS_LINUX
#include "platform/linux/session_bus_address.h"
#endif
#include "update/installed_version.h"

#include <QCoreApplication>
#include <QDir>
#include <QLocale>
#include <QStandardPaths>

#include <cstdio>

namespace korvanta::cli {

const QList<Command> &commands()
{
    static const QList<Command> table = {
        {QStringLiteral("parse"),
         QStringLiteral("parse [--now YYYY-MM-DDTHH:MM[:SS]] [--lang ru|en|fr] [--morning-hour N] [TEXT]   "
                        "(no TEXT: every line of standard input)"),
         runParse},
        {QStringLiteral("add"), QStringLiteral("add TEXT...   (creates a reminder as the composer does)"), runAdd},
        {QStringLiteral("list"), QStringLiteral("list [active|completed|trash|notes] [--json]"), runList},
        {QStringLiteral("show"), QStringLiteral("show ID   (ID: the #number list prints, or the sync id)"), runShow},
        {QStringLiteral("done"), QStringLiteral("done ID"), runDone},
        {QStringLiteral("snooze"), QStringLiteral("snooze ID MINUTES   (1 to 43200)"), runSnooze},
        {QStringLiteral("reschedule"), QStringLiteral("reschedule ID WHEN   (2027-01-05T09:30, or \"tomorrow at 9\")"),
         runReschedule},
        {QStringLiteral("rename"), QStringLiteral("rename ID TEXT..."), runRename},
        {QStringLiteral("note"), QStringLiteral("note ID   (to the notes)"), runNote},
        {QStringLiteral("trash"), QStringLiteral("trash ID   (to the trash)"), runTrash},
        {QStringLiteral("restore"), QStringLiteral("restore ID [WHEN]   (from the trash or the completed list)"),
         runRestore},
        {QStringLiteral("delete"), QStringLiteral("delete ID   (for good; only from the trash)"), runDelete},
        {QStringLiteral("export"),
         QStringLiteral("export [--status active|all] [FILE]   (iCalendar; - or none: "
                        "standard output)"),
         runExport},
        {QStringLiteral("import"), QStringLiteral("import FILE   (iCalendar: VTODOs with a due time, VEVENTs ahead)"),
         runImport},
        {QStringLiteral("settings"),
         QStringLiteral("settings | settings get KEY | settings set KEY VALUE   (VALUE - reads standard input)"),
         runSettings},
        {QStringLiteral("sync"),
         QStringLiteral("sync | sync key generate   (one exchange with the sync server | a new key, stored)"), runSync},
        {QStringLiteral("check-update"),
         QStringLiteral("check-update [--lang ru|en|fr] [--base-url URL] [--public-key BASE64]"), runCheckUpdate},
    };
    return table;
}

CliContext::CliContext(QString databasePath, QStringList arguments, QString ownStore, bool json)
    : _databasePath(std::move(databasePath)), _arguments(std::move(arguments)), _ownStore(std::move(ownStore)),
      _json(json), _out(stdout), _err(stderr)
{}

ReminderDatabase &CliContext::database()
{
    if (!_database)
        _database = ReminderDatabase::openFile(_databasePath, makePlatformCredentialStore(_ownStore, _readsSecrets));
    return *_database;
}

AppSettings CliContext::settings()
{
    return database().getSettings(pickAppLang(QLocale::system().name()));
}

std::optional<QString> takeOption(QStringList &arguments, const QString &flag)
{
    const qsizetype at = arguments.indexOf(flag);
    if (at < 0)
        return std::nullopt;
    if (at + 1 >= arguments.size())
        throw UsageError(QStringLiteral("%1 needs a value").arg(flag).toStdString());
    const QString value = arguments.at(at + 1);
    arguments.remove(at, 2);
    return value;
}

bool takeFlag(QStringList &arguments, const QString &flag)
{
    return arguments.removeAll(flag) > 0;
}

namespace {

void printHelp(QTextStream &stream)
{
    stream << "Usage: korvanta-cli [--db PATH] COMMAND [ARGS]\n\nCommands:\n";
    for (const Command &command : commands())
        stream << "  " << command.synopsis << '\n';
    stream << "\n  --db PATH   the store to use (default: the program's own korvanta.db)\n"
              "  --json      answers as JSON, one object per line\n"
              "  --help      show this help\n"
              "  --version   show the version\n";
    stream.flush();
}

} // namespace

int run(QStringList arguments)
{
    QTextStream err(stderr);
    QString databasePath;
    try {
        const std::optional<QString> db = takeOption(arguments, QStringLiteral("--db"));
        const bool json = takeFlag(arguments, QStringLiteral("--json"));
        if (arguments.isEmpty())
            throw UsageError("no command given");
        if (arguments.first() == u"help" || arguments.first() == u"--help" || arguments.first() == u"-h") {
            QTextStream out(stdout);
            printHelp(out);
            return exitOk;
        }
        if (arguments.first() == u"--version" || arguments.first() == u"-v") {
            QTextStream(stdout) << "korvanta-cli " << builtVersionText() << '\n';
            return exitOk;
        }
        if (arguments.first().startsWith(u'-'))
            throw UsageError(QStringLiteral("unknown option \"%1\"").arg(arguments.first()).toStdString());
        const QString name = arguments.takeFirst();
        const auto command =
            std::find_if(commands().begin(), commands().end(), [&name](const Command &c) { return c.name == name; });
        if (command == commands().end())
            throw UsageError(QStringLiteral("unknown command \"%1\"").arg(name).toStdString());
        databasePath = db ? *db : defaultDatabasePath();
        // Where the program keeps its store, found without making the folder.
        const QString ownStore = db ? QDir(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation))
                                          .filePath(QStringLiteral("korvanta/korvanta.db"))
                                    : databasePath;
        CliContext context(databasePath, arguments, ownStore, json);
        return command->run(context);
    } catch (const UsageError &error) {
        err << "korvanta-cli: " << error.what() << "\n\n";
        err.flush();
        printHelp(err);
        return exitUsage;
    } catch (const std::exception &error) {
        err << "korvanta-cli: " << error.what() << '\n';
        return exitFailed;
    }
}

} // namespace korvanta::cli

int main(int argc, char **argv)
{
#ifdef Q_OS_LINUX
    // The credential store reaches the Secret Service over the session bus.
    korvanta::avoidSessionBusAutolaunch();
#endif
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("korvanta"));
    QStringList arguments = QCoreApplication::arguments();
    arguments.removeFirst();
    return korvanta::cli::run(arguments);
}
