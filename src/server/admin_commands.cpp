#include "server/admin_commands.h"

#include "server/key_digest.h"
#include "server/schema.h"
#include "server/sync_store.h"
#include "server/telegram_bot.h"
#include "sync/sync_service.h"

#include <QFileInfo>
#include <QTemporaryFile>

#include <algorithm>
#include <array>

namespace korvanta::server {

namespace {

constexpr int exitOk = 0;
constexpr int exitFailed = 1;
constexpr int exitUsage = 2;

struct CommandShape
{
    const char *name;
    qsizetype minArguments;
    qsizetype maxArguments;
};

constexpr std::array commandShapes = {
    CommandShape{"link", 1, 1},           CommandShape{"unlink", 1, 1},     CommandShape{"accounts", 0, 0},
    CommandShape{"delete-account", 1, 1}, CommandShape{"rotate-key", 1, 2}, CommandShape{"backup", 1, 1},
    CommandShape{"check", 0, 0},
};

const CommandShape *shapeOf(const QString &name)
{
    const auto found = std::find_if(commandShapes.begin(), commandShapes.end(),
                                    [&name](const CommandShape &shape) { return name == QLatin1String(shape.name); });
    return found == commandShapes.end() ? nullptr : &*found;
}

QString readKey(const QString &argument, QTextStream &in)
{
    return (argument == u"-" ? in.readLine() : argument).trimmed();
}

int accounts(SyncStore &store, QTextStream &out)
{
    const QList<AccountSummary> accounts = store.accounts();
    if (accounts.isEmpty())
        out << "No accounts.\n";
    for (const AccountSummary &summary : accounts) {
        out << summary.name << "\tkeys " << summary.keyPrefixes.size() << "\treminders " << summary.reminderCount;
        if (!summary.keyPrefixes.isEmpty())
            out << '\t' << summary.keyPrefixes.join(u' ');
        out << '\n';
    }
    return exitOk;
}

/// pg_dump takes a consistent copy of a live PostgreSQL database itself.
int advisePgDump(const DatabaseLocation &location, const QString &file, QTextStream &err)
{
    QStringList command = {QStringLiteral("pg_dump"), QStringLiteral("--format=custom"),
                           QStringLiteral("--file=") + file, QStringLiteral("--dbname=") + location.databaseName};
    if (!location.host.isEmpty())
        command << QStringLiteral("--host=") + location.host;
    if (location.port > 0)
        command << QStringLiteral("--port=") + QString::number(location.port);
    if (!location.user.isEmpty())
        command << QStringLiteral("--username=") + location.user;
    err << "backup copies a SQLite file; a PostgreSQL database is copied, while the server runs, by pg_dump:\n  "
        << command.join(u' ') << "\nand restored into an empty database with pg_restore --dbname=NAME " << file << '\n';
    return exitFailed;
}

int backup(SyncStore &store, const QString &file, QTextStream &out, QTextStream &err)
{
    const QFileInfo target(file);
    if (target.exists()) {
        err << file << " exists; backup never writes over a file.\n";
        return exitFailed;
    }
    // The copy is made beside its name and renamed once complete, so FILE is
    // never a half copy; QTemporaryFile makes it readable by its owner only,
    // as the database itself is.
    QTemporaryFile partial(target.absoluteFilePath() + QStringLiteral(".partial-XXXXXX"));
    if (!partial.open()) {
        err << "cannot write in " << target.absolutePath() << ": " << partial.errorString() << '\n';
        return exitFailed;
    }
    partial.close();
    store.backupTo(partial.fileName());
    if (!partial.rename(target.absoluteFilePath())) {
        err << "cannot name the copy " << file << ": " << partial.errorString() << '\n';
        return exitFailed;
    }
    partial.setAutoRemove(false);
    out << "Copied the database to " << file << '\n';
    return exitOk;
}

int check(const DatabaseLocation &location, const std::optional<QString> &tokenFile, QTextStream &out, QTextStream &err)
{
    // A check that made the file it checks would report a database that
    // was never there.
    if (location.kind == DatabaseLocation::Kind::sqlite && !QFileInfo::exists(location.path)) {
        err << "No database at " << location.path << " (the server makes it when it first starts).\n";
        return exitFailed;
    }
    SyncStore store(location, systemClock(), SyncStore::SchemaPolicy::leave);
    if (!store.isReachable()) {
        err << location.describe() << " does not answer.\n";
        return exitFailed;
    }
    int version = 0;
    try {
        version = store.schemaVersion();
    } catch (const SyncStoreError &) {
        err << location.describe() << " answers but holds no Korvanta schema (the server makes it when it first "
            << "starts).\n";
        return exitFailed;
    }
    const int latest = latestSchemaVersion();
    if (version != latest) {
        err << location.describe() << ": schema version " << version << ", this server writes " << latest
            << (version < latest ? "; the server brings it up to date when it starts.\n"
                                 : "; a newer server made it: install that version.\n");
        return exitFailed;
    }
    out << location.describe() << ": reachable, schema version " << version << " (current)\n";
    if (tokenFile) {
        try {
            TelegramBot::readTokenFile(*tokenFile);
        } catch (const std::exception &error) {
            err << *tokenFile << ": " << error.what() << '\n';
            return exitFailed;
        }
        out << "Bot token file " << *tokenFile << ": usable\n";
    }
    return exitOk;
}

int rotateKey(SyncStore &store, const QString &oldKey, const std::optional<QString> &chosenKey, QTextStream &out,
              QTextStream &err)
{
    const QString newKey = chosenKey ? *chosenKey : generateSyncKey();
    const QString oldDigest = KeyDigest::of(oldKey);
    const QString newDigest = KeyDigest::of(newKey);
    if (oldDigest == newDigest) {
        err << "The new key is the old one.\n";
        return exitUsage;
    }
    const std::optional<QString> account = store.replaceKey(oldDigest, newDigest);
    if (!account) {
        err << "Key " << KeyDigest::prefix(oldDigest) << " is not linked.\n";
        return exitFailed;
    }
    out << "Replaced key " << KeyDigest::prefix(oldDigest) << " of account " << *account << " by "
        << KeyDigest::prefix(newDigest) << "; the old key is refused from now on.\n";
    if (!chosenKey)
        out << "New key (shown once; set it on every device of the account): " << newKey << '\n';
    return exitOk;
}

} // namespace

bool AdminCommand::isAdminCommand(const QString &name)
{
    return shapeOf(name) != nullptr;
}

bool isValidAccountName(const QString &name)
{
    if (name.trimmed().isEmpty() || name.size() > 64)
        return false;
    for (const QChar c : name) {
        if (c.category() == QChar::Other_Control)
            return false;
    }
    return true;
}

int AdminCommand::run(const DatabaseLocation &location, QTextStream &in, QTextStream &out, QTextStream &err) const
{
    const CommandShape *shape = shapeOf(name);
    if (!shape) {
        err << "Unknown command \"" << name << "\"\n";
        return exitUsage;
    }
    if (arguments.size() < shape->minArguments || arguments.size() > shape->maxArguments) {
        err << name
            << (shape->maxArguments == 0                               ? " takes no arguments\n"
                : shape->minArguments == 1 && shape->maxArguments == 1 ? " takes one argument\n"
                                                                       : " takes one or two arguments\n");
        return exitUsage;
    }
    if (!isValidAccountName(account)) {
        err << "An account name has 1 to 64 characters and no control characters.\n";
        return exitUsage;
    }

    QStringList keys;
    if (name == u"link" || name == u"unlink" || name == u"rotate-key") {
        for (const QString &argument : arguments) {
            keys << readKey(argument, in);
            if (!KeyDigest::isLinkable(keys.last())) {
                err << "A sync key has 20 to 256 printable characters without spaces.\n";
                return exitUsage;
            }
        }
    }

    try {
        if (name == u"check")
            return check(location, telegramTokenFile, out, err);
        if (name == u"backup" && location.kind == DatabaseLocation::Kind::postgresql)
            return advisePgDump(location, arguments.first(), err);

        SyncStore store(location);
        if (name == u"link") {
            const QString digest = KeyDigest::of(keys.first());
            const QString prefix = KeyDigest::prefix(digest);
            const std::optional<QString> before = store.linkKey(digest, account);
            if (before && *before != account)
                out << "Moved key " << prefix << " from account " << *before << " to account " << account << '\n';
            else
                out << "Linked key " << prefix << " to account " << account << '\n';
            return exitOk;
        }
        if (name == u"unlink") {
            const QString digest = KeyDigest::of(keys.first());
            if (!store.unlinkKey(digest)) {
                err << "Key " << KeyDigest::prefix(digest) << " is not linked.\n";
                return exitFailed;
            }
            out << "Unlinked key " << KeyDigest::prefix(digest) << "; its account keeps its reminders.\n";
            return exitOk;
        }
        if (name == u"rotate-key")
            return rotateKey(store, keys.first(), keys.size() > 1 ? std::optional(keys.at(1)) : std::nullopt, out, err);
        if (name == u"accounts")
            return accounts(store, out);
        if (name == u"backup")
            return backup(store, arguments.first(), out, err);
        // delete-account
        const QString target = arguments.first();
        if (!store.deleteAccount(target)) {
            err << "No account " << target << ".\n";
            return exitFailed;
        }
        out << "Deleted account " << target << " with its keys and reminders.\n";
        return exitOk;
    } catch (const std::exception &error) {
        err << error.what() << '\n';
        return exitFailed;
    }
}

} // namespace korvanta::server
