#pragma once

#include "models/enums.h"
#include "models/reminder.h"

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace korvanta {

/// The rename dialog of one card while it is open: the field, pre-filled
/// with the reminder's own text (without its origin), and the texts of the
/// dialog in the interface language at the moment it opened.
///
/// It decides what saving means and nothing more; CardDialogsModel stores
/// the result and acknowledges it.
class RenameDialogModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by CardDialogsModel")

    Q_PROPERTY(qint64 reminderId READ reminderId CONSTANT)
    /// The field as the user left it.
    Q_PROPERTY(QString text READ text WRITE setText NOTIFY textChanged)
    Q_PROPERTY(QString title READ title CONSTANT)
    Q_PROPERTY(QString cancelLabel READ cancelLabel CONSTANT)
    Q_PROPERTY(QString saveLabel READ saveLabel CONSTANT)

public:
    RenameDialogModel(const Reminder &reminder, AppLang lang, QObject *parent = nullptr);

    qint64 reminderId() const { return _id; }
    QString text() const { return _text; }
    void setText(const QString &text);
    QString title() const { return _title; }
    QString cancelLabel() const { return _cancelLabel; }
    QString saveLabel() const { return _saveLabel; }

    /// The text to store if the dialog were saved now: the field without
    /// surrounding white space, every "--" folded to "—". Nothing when that
    /// is empty or equal to the text the reminder had when the dialog
    /// opened — saving then changes nothing and says nothing.
    std::optional<QString> result() const;

signals:
    void textChanged();

private:
    qint64 _id;
    QString _original;
    QString _text;
    QString _title;
    QString _cancelLabel;
    QString _saveLabel;
};

} // namespace korvanta
