#pragma once

#include <QString>
#include <QUuid>

namespace korvanta {

/// The per-user registration that lets Windows show the program's toasts under
/// its name and start it for a click on one, all under HKEY_CURRENT_USER
/// (no administrator needed, nothing outside the user's own hive):
///
/// - Software\Classes\AppUserModelId\<application user model id>: the string
///   values DisplayName (the name above the toast) and CustomActivator (the
///   activator's CLSID in braces, the COM class Windows calls for a click);
/// - Software\Classes\CLSID\{activator}\LocalServer32: its default value is
///   the program's path in quotes, which COM starts (adding "-Embedding")
///   when the program is not running at the click.
///
/// The registration follows the program: written when missing, rewritten
/// where it names another path or name (a copy moved elsewhere), and left
/// untouched when it says the same already.
class ToastRegistration
{
public:
    /// The three entries, empty where missing.
    struct Entries
    {
        QString displayName;
        QString activator;
        QString server;

        bool operator==(const Entries &) const = default;
    };

    ToastRegistration(QString appUserModelId, QUuid activator, QString displayName, QString programPath);

    /// Korvanta's own: applicationUserModelId(), activatorClsid(), "Korvanta"
    /// and the running program.
    static ToastRegistration forRunningProgram();
    /// The fixed identity Windows keeps associating the toasts with.
    static QString applicationUserModelId();
    static QUuid activatorClsid();

    /// What the registry holds now.
    Entries stored() const;
    /// What it must hold.
    Entries wanted() const;
    /// Writes the entries that differ from wanted(); true when one was
    /// written. Throws PlatformError ("notifications") naming the key when
    /// the registry refuses.
    bool apply() const;

    QString appUserModelId() const { return _appUserModelId; }
    QUuid activator() const { return _activator; }
    /// The keys, below HKEY_CURRENT_USER.
    QString applicationKey() const;
    QString serverKey() const;

private:
    QString _appUserModelId;
    QUuid _activator;
    QString _displayName;
    QString _programPath;
};

} // namespace korvanta
