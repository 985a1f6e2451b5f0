// korvanta-release: makes and signs release packages. Never shipped.
//
//   korvanta-release keygen --out KEYFILE
//   korvanta-release package DIR --version V --build N --base-url URL --key KEYFILE
//                            [--platform linux] [--out OUTDIR] [--notes-ru T] [--notes-en T] [--notes-fr T]
//   korvanta-release sign MANIFEST --key KEYFILE [--out ENVELOPE]
//
// `package` writes OUTDIR/download/updates/<platform>/<sha256> (the package)
// and OUTDIR/api/updates/<platform> (the signed envelope), so any static web
// server rooted at OUTDIR with the base URL serves a release.
#include "release_builder.h"

#include "platform/platform_file_system.h"
#include "update/release_package.h"
#include "update/update_endpoint.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSaveFile>
#include <QTextStream>

#include <optional>
#include <stdexcept>

using namespace korvanta;
using namespace korvanta::release;

namespace {

// Marks mistakes in the command line itself. main answers these with the usage text and exit code
// 2, while other std::exception failures, such as an unreadable key file, end with code 1 and the
// message alone.
class UsageError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// Removes the flag and its value from the list it is given, so what is left once a command has
// taken its options is its positional arguments. With "dist --build 7" the flag is found at index
// 1, "7" is returned and only "dist" stays. A missing flag gives nullopt and leaves the list
// untouched.
std::optional<QString> takeOption(QStringList &arguments, const QString &flag)
{
    const qsizetype at = arguments.indexOf(flag);
    if (at < 0)
        return std::nullopt;
    // A flag in last place has nothing after it, and at() must not be called past the end.
    if (at + 1 >= arguments.size())
        throw UsageError((flag + " needs a value").toStdString());
    const QString value = arguments.at(at + 1);
    // Only the first occurrence goes. A repeated flag stays in the list, where the argument counts
    // in package and sign turn it down.
    arguments.remove(at, 2);
    return value;
}

QString requireOption(QStringList &arguments, const QString &flag)
{
    std::optional<QString> value = takeOption(arguments, flag);
    if (!value)
        throw UsageError((flag + " is required").toStdString());
    return *value;
}

// QSaveFile writes to a temporary file and puts it in place only on commit, so a failed write
// leaves an earlier file at this path as it was. The conditions run in order and stop at the first
// failure, so commit is reached only after every byte was accepted.
void writeFile(const QString &path, const QByteArray &content)
{
    QDir().mkpath(QFileInfo(path).path());
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size() || !file.commit())
        throw std::runtime_error("cannot write " + path.toStdString());
}

int keygen(QStringList arguments, QTextStream &out)
{
    const QString path = requireOption(arguments, QStringLiteral("--out"));
    const KeyPair pair = KeyPair::generate();
    // Saved before the public key is printed: if the file cannot be written, the throw prevents
    // printing a public key whose secret is lost.
    pair.saveSecret(path);
    out << pair.publicKeyBase64() << '\n';
    return 0;
}

// Checks the options, then builds the package and its envelope in a fixed order: zip, measure and
// hash, move into place, sign, verify, publish. Each step needs results of the ones before it,
// since the digest gives both the file name and the URL, and the signed manifest holds them all.
int package(QStringList arguments, QTextStream &out)
{
    static const QRegularExpression versionPattern(QStringLiteral("^[0-9]+\\.[0-9]+\\.[0-9]+$"));
    ManifestFields manifest;
    manifest.version = requireOption(arguments, QStringLiteral("--version"));
    bool ok = false;
    // toLongLong yields 0 and clears ok for text that is no number or does not fit 64 bits. The
    // result is judged further down, after the options have been taken.
    manifest.build = requireOption(arguments, QStringLiteral("--build")).toLongLong(&ok);
    const QString baseUrl = requireOption(arguments, QStringLiteral("--base-url"));
    const KeyPair key = KeyPair::load(requireOption(arguments, QStringLiteral("--key")));
    manifest.platform = takeOption(arguments, QStringLiteral("--platform")).value_or(UpdateEndpoint::builtInPlatform());
    const QString outDir = takeOption(arguments, QStringLiteral("--out")).value_or(QStringLiteral("."));
    for (const QString &lang : {QStringLiteral("ru"), QStringLiteral("en"), QStringLiteral("fr")}) {
        // A language without its flag gets no entry at all, so the manifest lists just the notes
        // that were given.
        if (std::optional<QString> notes = takeOption(arguments, QStringLiteral("--notes-") + lang))
            manifest.notes.insert(lang, *notes);
    }
    if (arguments.size() != 1)
        throw UsageError("package needs exactly one release folder");
    // Accepts 1.4.3 but turns down 1.4 and 1.4.3-beta.
    if (!versionPattern.match(manifest.version).hasMatch())
        throw UsageError("--version must be three numbers, such as 1.4.3");
    if (!ok || manifest.build <= 0)
        throw UsageError("--build must be a number above 0");

    // The folder is checked as a release of the platform it is packed for.
    checkReleaseFolder(arguments.first(), platformFileSystem(), manifest.platform);
    // The final name is the digest of the finished archive, so the zip is first written under a
    // fixed name inside the output folder and renamed later.
    const QString staging = QDir(outDir).filePath(QStringLiteral(".package.zip"));
    QDir().mkpath(outDir);
    zipDirectory(arguments.first(), staging);
    manifest.size = QFileInfo(staging).size();
    // A package of exactly maxSize still passes. The staging file is removed here because it will
    // not be renamed.
    if (manifest.size > ReleasePackage::maxSize) {
        QFile::remove(staging);
        throw std::runtime_error("the package is larger than 300 MiB");
    }
    manifest.sha256 = fileSha256(staging);
    // The same endpoint supplies the download URL and later checks the envelope, so both use one
    // base URL, public key and platform.
    const UpdateEndpoint endpoint = UpdateEndpoint::make(baseUrl, key.publicKeyBase64(), manifest.platform);
    manifest.url = endpoint.downloadUrl(manifest.sha256);

    const QString packagePath =
        QDir(outDir).filePath(QStringLiteral("download/updates/%1/%2").arg(manifest.platform, manifest.sha256));
    QDir().mkpath(QFileInfo(packagePath).path());
    // QFile::rename does not overwrite, so packing identical content again would fail on the file
    // of the same digest without this removal.
    QFile::remove(packagePath);
    if (!QFile::rename(staging, packagePath))
        throw std::runtime_error("cannot move the package to " + packagePath.toStdString());
    const QByteArray envelope = signEnvelope(manifest.toJson(), key.secretKey);
    // The envelope must pass the program's own check before it is published.
    ReleasePackage::verifyEnvelope(envelope, endpoint);
    const QString envelopePath = QDir(outDir).filePath(QStringLiteral("api/updates/") + manifest.platform);
    // Written last, so that the envelope appears only once the package it points to is in place
    // and the check above has passed.
    writeFile(envelopePath, envelope);
    out << "package  " << packagePath << " (" << manifest.size << " bytes, sha256 " << manifest.sha256 << ")\n"
        << "envelope " << envelopePath << '\n';
    return 0;
}

int sign(QStringList arguments, QTextStream &out)
{
    const KeyPair key = KeyPair::load(requireOption(arguments, QStringLiteral("--key")));
    const std::optional<QString> outPath = takeOption(arguments, QStringLiteral("--out"));
    if (arguments.size() != 1)
        throw UsageError("sign needs exactly one manifest file");
    QFile manifest(arguments.first());
    if (!manifest.open(QIODevice::ReadOnly))
        throw std::runtime_error("cannot read " + arguments.first().toStdString());
    // The file's bytes are signed exactly as read, without parsing or reformatting, so even a
    // changed space gives another payload and signature.
    const QByteArray envelope = signEnvelope(manifest.readAll(), key.secretKey);
    if (outPath)
        writeFile(*outPath, envelope);
    else
        out << envelope << '\n';
    return 0;
}

void printUsage(QTextStream &stream)
{
    stream << "Usage:\n"
              "  korvanta-release keygen --out KEYFILE\n"
              "  korvanta-release package DIR --version V --build N --base-url URL --key KEYFILE\n"
              "                   [--platform NAME] [--out OUTDIR] [--notes-ru T] [--notes-en T] [--notes-fr T]\n"
              "  korvanta-release sign MANIFEST --key KEYFILE [--out ENVELOPE]\n";
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QStringList arguments = QCoreApplication::arguments();
    // Drops the program name, leaving the command first.
    arguments.removeFirst();
    QTextStream out(stdout);
    QTextStream err(stderr);
    try {
        if (arguments.isEmpty())
            throw UsageError("a command is required");
        // Taking the command out leaves each handler only its own arguments. Handlers receive the
        // list by value, so takeOption edits their copy.
        const QString command = arguments.takeFirst();
        if (command == u"keygen")
            return keygen(arguments, out);
        if (command == u"package")
            return package(arguments, out);
        if (command == u"sign")
            return sign(arguments, out);
        if (command == u"help" || command == u"--help") {
            printUsage(out);
            return 0;
        }
        throw UsageError(("unknown command " + command).toStdString());
    } catch (const UsageError &error) {
        // This handler has to come before the std::exception one, which would otherwise catch
        // UsageError as well, since it derives from std::runtime_error.
        err << "korvanta-release: " << error.what() << "\n\n";
        printUsage(err);
        return 2;
    } catch (const std::exception &error) {
        err << "korvanta-release: " << error.what() << '\n';
        return 1;
    }
}
