#pragma once

#include <QByteArrayView>
#include <QString>

#include <memory>

struct evp_md_ctx_st;

namespace korvanta {

/// An incremental SHA-256 digest. OpenSSL's implementation uses the CPU's
/// SHA instructions, which keeps hashing a large package as fast as reading it.
class Sha256Stream
{
public:
    Sha256Stream();
    ~Sha256Stream();
    void add(QByteArrayView bytes);
    /// The digest as 64 lower-case hexadecimal digits; ends the stream.
    QString finishHex();

    /// The digest of a whole file read in pieces; throws UpdateFileError
    /// when the file cannot be read.
    static QString fileHex(const QString &path);

private:
    struct ContextDeleter
    {
        void operator()(evp_md_ctx_st *context) const;
    };
    std::unique_ptr<evp_md_ctx_st, ContextDeleter> _context;
};

} // namespace korvanta
