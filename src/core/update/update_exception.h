#pragma once

#include <QString>

#include <stdexcept>

namespace korvanta {

/// The one error of the update path. `code` is what the update button turns
/// into a message: "busy", "version", "data_location", "helper", "manifest",
/// "signature", "download", "integrity", "permission", "archive", or the code
/// of a failed platform service.
class UpdateException : public std::runtime_error
{
public:
    explicit UpdateException(const QString &code)
        : std::runtime_error(("update failed: " + code).toStdString()), _code(code)
    {}

    const QString &code() const { return _code; }

private:
    QString _code;
};

/// A failure of the file system on the update path (creating, writing,
/// copying, renaming, deleting). It surfaces as the code "permission".
class UpdateFileError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

} // namespace korvanta
