#pragma once

#include <QByteArrayView>
#include <QList>
#include <QString>

#include <memory>
#include <optional>
#include <stdexcept>
#include <utility>

namespace korvanta {

/// A JSON value read without loss: numbers keep their text, so an integer is
/// told from a number with a fraction or an exponent and 64-bit integers stay
/// exact (QJsonDocument turns every number into a double first).
class ExactJson
{
public:
    enum class Kind { null, boolean, number, string, array, object };

    /// Thrown for anything that is not one complete JSON text in strict UTF-8.
    class ParseError : public std::runtime_error
    {
    public:
        using std::runtime_error::runtime_error;
    };

    /// Parses `text`; nesting deeper than `maxDepth` is refused so hostile
    /// input cannot exhaust the stack.
    static ExactJson parse(QByteArrayView text, int maxDepth = 64);

    Kind kind() const { return _kind; }
    bool isObject() const { return _kind == Kind::object; }
    bool isString() const { return _kind == Kind::string; }
    bool isNumber() const { return _kind == Kind::number; }

    /// The text of a string value.
    const QString &string() const { return _text; }
    /// A number written as a plain integer (no fraction, no exponent) that
    /// fits in 64 bits; nothing for any other value.
    std::optional<qint64> integer() const;
    /// Any number as a double; nothing for any other value.
    std::optional<double> number() const;

    /// The member `key` of an object (the last one when a key repeats);
    /// nullptr when absent or when this is not an object.
    const ExactJson *member(QStringView key) const;

private:
    friend class ExactJsonParser;

    Kind _kind = Kind::null;
    bool _boolean = false;
    QString _text; // string content, or the number's text
    QList<std::pair<QString, ExactJson>> _members;
    QList<ExactJson> _elements;
};

} // namespace korvanta
