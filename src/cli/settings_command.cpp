#include "cli.h"

#include "store/settings_codec.h"

#include <QFile>

namespace korvanta::cli {

namespace {

bool isSecret(const QString &key)
{
    return key == settings_codec::syncKeyName || key == settings_codec::sttApiKeyName;
}

void printSettings(CliContext &context, const AppSettings &s)
{
    for (const auto &[key, value] : settings_codec::encode(s)) {
        QString shown = value;
        if (key == settings_codec::syncKeyName)
            shown = s.syncKey.isEmpty() ? QStringLiteral("(not set)") : QStringLiteral("(set)");
        else if (key == settings_codec::sttApiKeyName)
            shown = s.sttApiKey.isEmpty() ? QStringLiteral("(not set)") : QStringLiteral("(set)");
        context.out() << key << " = " << shown << '\n';
    }
}

/// A secret given as "-" is read from standard input, so it stays out of the
/// process list and the shell history.
QString readValue(const QString &key, const QString &value)
{
    if (!isSecret(key) || value != u"-")
        return value;
    QFile in;
    if (!in.open(stdin, QIODevice::ReadOnly))
        throw std::runtime_error("cannot read standard input");
    return QString::fromUtf8(in.readLine()).remove(u'\n').remove(u'\r');
}

} // namespace

int runSettings(CliContext &context)
{
    QStringList arguments = context.arguments();
    // Listing shows whether each secret is set; setting one stores it.
    if (arguments.isEmpty() || (arguments.size() == 3 && isSecret(arguments.at(1))))
        context.readsSecrets();
    if (arguments.isEmpty()) {
        printSettings(context, context.settings());
        return exitOk;
    }
    if (arguments.first() != u"set" || arguments.size() != 3)
        throw UsageError("settings takes no arguments, or: set KEY VALUE");
    const QString key = arguments.at(1);
    if (!settings_codec::keys().contains(key))
        throw UsageError(QStringLiteral("unknown setting \"%1\"").arg(key).toStdString());
    const QString value = readValue(key, arguments.at(2));
    const std::optional<QString> stored = settings_codec::normalizeInput(key, value);
    if (!stored)
        throw UsageError(QStringLiteral("\"%1\" is not a valid value for %2 (allowed: %3)")
                             .arg(isSecret(key) ? QStringLiteral("***") : value, key, settings_codec::allowedInput(key))
                             .toStdString());

    const AppSettings current = context.settings();
    QMap<QString, QString> values;
    for (const auto &[k, v] : settings_codec::encode(current))
        values.insert(k, v);
    values.insert(key, *stored);
    const AppSettings updated =
        settings_codec::decode(values, current.lang, key == settings_codec::syncKeyName ? *stored : current.syncKey,
                               key == settings_codec::sttApiKeyName ? *stored : current.sttApiKey);
    context.database().saveSettings(updated);
    context.out() << key << " = " << (isSecret(key) ? QStringLiteral("(set)") : *stored) << '\n';
    return exitOk;
}

} // namespace korvanta::cli
