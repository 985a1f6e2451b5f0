#pragma once

#include <QList>
#include <QStringList>

namespace korvanta::server {

/// One step of the server's schema. The server applies every step newer than
/// the version recorded in `schema_version`, each in one transaction with the
/// version it reaches, so a store of any age is brought up to date at start.
///
/// A step, once released, never changes: a new table or column is a new step
/// at the end. Statements are written once for both SQLite and PostgreSQL
/// (BIGINT instants, TEXT, ON CONFLICT upserts, no AUTOINCREMENT or SERIAL).
struct Migration
{
    int version = 0;
    QStringList statements;
};

/// Every step, oldest first; versions count up from 1 without gaps.
const QList<Migration> &migrations();

/// The version the last step reaches.
int latestSchemaVersion();

} // namespace korvanta::server
