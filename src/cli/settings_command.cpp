#include "cli.h"

#include "store/settings_codec.h"

#include <QFile>

namespace korvanta::cli {

namespace {

bool isSecret(const QString &key)
{
    return key == settings_codec::syncKeyName || key == settings_codec::sttApiKeyName;
}

/// One setting as `settings` shows it: "key = value", or with --json
/// {"key": …, "value": …}. A secret is never shown: its value reads "(set)"
/// or "(not set)", in JSON null with "set" true or false.
void printSetting(CliContext &context, const AppSettings &s, const QString &key, const QString &value)
{
    const bool secret = isSecret(key);
    const bool set = key == settings_codec::syncKeyName ? !s.syncKey.isEmpty() : !s.sttApiKey.isEmpty();
    if (context.json()) {
        context.out() << "{\"key\":" << jsonText(key)
                      << ",\"value\":" << (secret ? QStringLiteral("null") : jsonText(value))
                      << (secret ? (set ? QStringLiteral(",\"set\":true") : QStringLiteral(",\"set\":false"))
                                 : QString())
                      << "}\n";
        return;
    }
    const QString shown = !secret ? value : set ? QStringLiteral("(set)") : QStringLiteral("(not set)");
    context.out() << key << " = " << shown << '\n';
}

void printSettings(CliContext &context, const AppSettings &s, const std::optional<QString> &only = std::nullopt)
{
    for (const auto &[key, value] : settings_codec::encode(s)) {
        if (!only || key == *only)
            printSetting(context, s, key, value);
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
    // Listing and getting show whether a secret is set; setting one stores it.
    if (arguments.isEmpty() || (arguments.size() >= 2 && isSecret(arguments.at(1))))
        context.readsSecrets();
    if (arguments.isEmpty()) {
        printSettings(context, context.settings());
        return exitOk;
    }
    if (arguments.first() == u"get" && arguments.size() == 2) {
        if (!settings_codec::keys().contains(arguments.at(1)))
            throw UsageError(QStringLiteral("unknown setting \"%1\"").arg(arguments.at(1)).toStdString());
        printSettings(context, context.settings(), arguments.at(1));
        return exitOk;
    }
    if (arguments.first() != u"set" || arguments.size() != 3)
        throw UsageError("settings takes no arguments, or: get KEY, or: set KEY VALUE");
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
    printSettings(context, context.settings(), key);
    return exitOk;
}

} // namespace korvanta::cli
