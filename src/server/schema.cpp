#include "server/schema.h"

namespace korvanta::server {

const QList<Migration> &migrations()
{
    static const QList<Migration> steps = {
        {1,
         {
             // An account's feed position counts every change stored in it;
             // a change takes the next position in the transaction that
             // stores it, under the lock the account row gives, so positions
             // become visible in order whatever the number of processes.
             QStringLiteral("CREATE TABLE accounts ("
                            "name TEXT PRIMARY KEY, "
                            "feed_position BIGINT NOT NULL DEFAULT 0, "
                            "created_at BIGINT NOT NULL)"),
             // Keys are known only by their SHA-256 digest.
             QStringLiteral("CREATE TABLE sync_keys ("
                            "digest TEXT PRIMARY KEY, "
                            "account TEXT NOT NULL REFERENCES accounts (name), "
                            "linked_at BIGINT NOT NULL)"),
             QStringLiteral("CREATE INDEX sync_keys_account ON sync_keys (account)"),
             // The newest version of each reminder, under the wire's own
             // column names; `seq` is its place in the account's feed.
             QStringLiteral("CREATE TABLE reminders ("
                            "account TEXT NOT NULL REFERENCES accounts (name), "
                            "sync_id TEXT NOT NULL, "
                            "text TEXT NOT NULL, "
                            "origin TEXT, "
                            "origin_url TEXT, "
                            "due_at BIGINT NOT NULL, "
                            "status TEXT NOT NULL, "
                            "next_nag_at BIGINT, "
                            "nag_count BIGINT NOT NULL, "
                            "created_at BIGINT NOT NULL, "
                            "updated_at BIGINT NOT NULL, "
                            "seq BIGINT NOT NULL, "
                            "PRIMARY KEY (account, sync_id))"),
             QStringLiteral("CREATE UNIQUE INDEX reminders_feed ON reminders (account, seq)"),
         }},
        {2,
         {
             // The chat bot's own state: the update offset it has handled up
             // to, so a restart neither loses nor repeats an update.
             QStringLiteral("CREATE TABLE telegram_state ("
                            "name TEXT PRIMARY KEY, "
                            "value BIGINT NOT NULL)"),
             // A chat user's account, the chat due reminders go to, the
             // language of the answers and the zone typed times are read in.
             QStringLiteral("CREATE TABLE telegram_users ("
                            "user_id BIGINT PRIMARY KEY, "
                            "account TEXT NOT NULL REFERENCES accounts (name), "
                            "chat_id BIGINT NOT NULL, "
                            "language TEXT NOT NULL, "
                            "time_zone TEXT)"),
             QStringLiteral("CREATE INDEX telegram_users_account ON telegram_users (account)"),
             // One row per reminder and due moment already sent to a chat;
             // written in the transaction that found it due, so it is sent
             // once whatever the number of processes.
             QStringLiteral("CREATE TABLE telegram_sent ("
                            "account TEXT NOT NULL, "
                            "sync_id TEXT NOT NULL, "
                            "due_at BIGINT NOT NULL, "
                            "sent_at BIGINT NOT NULL, "
                            "PRIMARY KEY (account, sync_id, due_at))"),
             // A line without a usable time waits here for a preset button.
             QStringLiteral("CREATE TABLE telegram_pending ("
                            "token TEXT PRIMARY KEY, "
                            "user_id BIGINT NOT NULL, "
                            "text TEXT NOT NULL, "
                            "origin TEXT, "
                            "origin_url TEXT, "
                            "created_at BIGINT NOT NULL)"),
         }},
        {3,
         {
             // A due message is claimed (`sent_at`) before it goes out and
             // confirmed once the Bot API took it; a claim left unconfirmed
             // by a stop is sent again by the next start. Rows of earlier
             // versions were sent when they were written.
             QStringLiteral("ALTER TABLE telegram_sent ADD COLUMN confirmed_at BIGINT"),
             QStringLiteral("UPDATE telegram_sent SET confirmed_at = sent_at"),
             // The Bot API carries at most 64 bytes of a button's data: a
             // reminder whose sync id does not fit is named by a token here.
             QStringLiteral("CREATE TABLE telegram_buttons ("
                            "token TEXT PRIMARY KEY, "
                            "account TEXT NOT NULL, "
                            "sync_id TEXT NOT NULL, "
                            "created_at BIGINT NOT NULL)"),
             QStringLiteral("CREATE UNIQUE INDEX telegram_buttons_reminder ON telegram_buttons (account, sync_id)"),
         }},
        {4,
         {
             // A recurring reminder's rule (canonical RRULE text), its
             // floating start and its current occurrence; null for a one-off.
             QStringLiteral("ALTER TABLE reminders ADD COLUMN recurrence TEXT"),
             QStringLiteral("ALTER TABLE reminders ADD COLUMN recurrence_start TEXT"),
             QStringLiteral("ALTER TABLE reminders ADD COLUMN occurrence_at BIGINT"),
         }},
    };
    return steps;
}

int latestSchemaVersion()
{
    return migrations().constLast().version;
}

} // namespace korvanta::server
