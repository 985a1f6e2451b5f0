#include "server/admin_commands.h"

#include "server/key_digest.h"
#include "server/sync_store.h"

namespace korvanta::server {

namespace {

constexpr int exitOk = 0;
constexpr int exitFailed = 1;
constexpr int exitUsage = 2;

QString readKey(const QString &argument, QTextStream &in)
{
    return (argument == u"-" ? in.readLine() : argument).trimmed();
}

} // namespace

bool AdminCommand::isAdminCommand(const QString &name)
{
    return name == u"link" || name == u"unlink" || name == u"accounts" || name == u"delete-account";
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
    const qsizetype wanted = name == u"accounts" ? 0 : 1;
    if (arguments.size() != wanted) {
        err << name << (wanted == 0 ? " takes no arguments\n" : " takes one argument\n");
        return exitUsage;
    }
    if (!isValidAccountName(account)) {
        err << "An account name has 1 to 64 characters and no control characters.\n";
        return exitUsage;
    }

    QString key;
    if (name == u"link" || name == u"unlink") {
        key = readKey(arguments.first(), in);
        if (!KeyDigest::isLinkable(key)) {
            err << "A sync key has 20 to 256 printable characters without spaces.\n";
            return exitUsage;
        }
    }

    try {
        SyncStore store(location);
        if (name == u"link") {
            const QString prefix = KeyDigest::prefix(KeyDigest::of(key));
            const std::optional<QString> before = store.linkKey(KeyDigest::of(key), account);
            if (before && *before != account)
                out << "Moved key " << prefix << " from account " << *before << " to account " << account << '\n';
            else
                out << "Linked key " << prefix << " to account " << account << '\n';
            return exitOk;
        }
        if (name == u"unlink") {
            const QString prefix = KeyDigest::prefix(KeyDigest::of(key));
            if (!store.unlinkKey(KeyDigest::of(key))) {
                err << "Key " << prefix << " is not linked.\n";
                return exitFailed;
            }
            out << "Unlinked key " << prefix << "; its account keeps its reminders.\n";
            return exitOk;
        }
        if (name == u"accounts") {
            const QList<AccountSummary> accounts = store.accounts();
            if (accounts.isEmpty())
                out << "No accounts.\n";
            for (const AccountSummary &summary : accounts) {
                out << summary.name << "\tkeys " << summary.keyPrefixes.size() << "\treminders "
                    << summary.reminderCount;
                if (!summary.keyPrefixes.isEmpty())
                    out << '\t' << summary.keyPrefixes.join(u' ');
                out << '\n';
            }
            return exitOk;
        }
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
