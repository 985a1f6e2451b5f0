// libFuzzer target: the settings table as any earlier release, another tool
// or a damaged file may have left it, and values typed on the command line.
// Reading never fails and always yields values the program can use, writing
// and reading again changes nothing, and a value the input check accepts is
// read back as that value. Anything else (an exception, a crash, a sanitizer
// report, a hang) is a finding.
#include "store/settings_codec.h"

#include <QByteArrayView>
#include <QMap>

#include <cstdint>
#include <cstdlib>

namespace {

using namespace korvanta;

/// The input as rows: one "key=value" a line; a line without "=" is a value
/// for the key of its position, so that every key gets exercised.
QMap<QString, QString> rowsOf(QByteArrayView input)
{
    QMap<QString, QString> rows;
    const QList<QByteArray> lines = input.toByteArray().split('\n');
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QString line = QString::fromUtf8(lines.at(i));
        const qsizetype equals = line.indexOf(u'=');
        if (equals >= 0)
            rows.insert(line.left(equals), line.mid(equals + 1));
        else
            rows.insert(settings_codec::keys().value(i % settings_codec::keys().size()), line);
    }
    return rows;
}

QMap<QString, QString> encoded(const AppSettings &settings)
{
    QMap<QString, QString> rows;
    for (const auto &[key, value] : settings_codec::encode(settings))
        rows.insert(key, value);
    return rows;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QMap<QString, QString> rows = rowsOf(QByteArrayView(reinterpret_cast<const char *>(data), qsizetype(size)));
    const AppSettings read = settings_codec::decode(rows, std::nullopt, QString(), QString());

    // Written and read again, a record stays what it was.
    const AppSettings again = settings_codec::decode(encoded(read), std::nullopt, QString(), QString());
    if (!(again == read))
        abort();

    // Each row as typed: what the check lets through is stored in a form the
    // reading rules give back unchanged, and the allowed values are named.
    for (auto it = rows.cbegin(); it != rows.cend(); ++it) {
        const std::optional<QString> stored = settings_codec::normalizeInput(it.key(), it.value());
        const bool known = settings_codec::keys().contains(it.key());
        if (settings_codec::allowedInput(it.key()).isEmpty() == known)
            abort();
        if (!stored)
            continue;
        if (!known)
            abort(); // an unknown key accepted
        if (it.key() == settings_codec::syncKeyName || it.key() == settings_codec::sttApiKeyName)
            continue; // secrets never go through the table
        QMap<QString, QString> one = encoded(read);
        one.insert(it.key(), *stored);
        const AppSettings withValue = settings_codec::decode(one, std::nullopt, QString(), QString());
        if (encoded(withValue).value(it.key()) != *stored && *stored != settings_codec::legacySyncUrlNumeric)
            abort();
    }
    return 0;
}
