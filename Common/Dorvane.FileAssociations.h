// The database file extensions the user can associate with the program: the rows the
// options show and the settings keep, and the desktop's association files that make them
// open the program (a shared-mime-info package adding our globs to SQLite's type, a
// desktop entry, and the default application of the type).
#pragma once

#include "Kiv.System.Collections.h"

#include <QString>

// One extension, with its leading dot (".db3"). Main thread.
class TFileAssociation : public TNotifyPropertyChanged
{
    Q_OBJECT
    Q_PROPERTY(QString Extension READ Extension WRITE SetExtension)
    Q_PROPERTY(bool Selected READ Selected WRITE SetSelected)

public:
    Q_INVOKABLE TFileAssociation() = default;
    TFileAssociation(const QString& extension, bool selected);

    [[nodiscard]] QString Extension() const { return FExtension; }
    void SetExtension(const QString& value);
    [[nodiscard]] bool Selected() const noexcept { return FSelected; }
    void SetSelected(bool value);

private:
    QString FExtension;
    bool FSelected = true;
};

// The type our globs join, as Debian's shared-mime-info names SQLite files.
inline const QString SQLiteMimeType = QStringLiteral("application/vnd.sqlite3");
// Our desktop entry's file name.
inline const QString DesktopEntryName = QStringLiteral("dorvane.desktop");

// Owns its rows. Main thread.
class TFileAssociationList : public TKivObjectList<TFileAssociation>
{
    Q_OBJECT

public:
    Q_INVOKABLE TFileAssociationList() = default;

    // By extension ignoring case; of equal extensions a selected row comes first.
    void Sort();
    // The same rows after sorting both lists in place.
    [[nodiscard]] bool SameAs(TFileAssociationList& other);

    // The executable the associations open; this program's unless set.
    [[nodiscard]] QString ProgramPath() const;
    void SetProgramPath(const QString& value) { FProgramPath = value; }
    // The extensions associated at the last Refresh.
    [[nodiscard]] const QStringList& FileExtensions() const noexcept { return FFileExtensions; }

    // One row per extension of the associations and of defaultExtensions, sorted without
    // letter case, each once; a row is selected when it is associated.
    void Refresh(const QStringList& defaultExtensions);
    // Writes the selected rows to the association files (each only when its content
    // changes), then Refresh. Nothing selected removes ours, and only ours. Throws
    // EFCreateError when a file cannot be written.
    void Apply(const QStringList& defaultExtensions);

private:
    QString FProgramPath;
    QStringList FFileExtensions;
};

// "." + the extension without any leading or inner dots; empty for none.
[[nodiscard]] QString NormalizeExtension(const QString& extension);
// The extensions (".ext") our package adds, when our desktop entry is the type's default
// and its Exec names programPath; else empty. Reads $XDG_DATA_HOME and $XDG_CONFIG_HOME.
[[nodiscard]] QStringList GetAssociatedExtensions(const QString& programPath);
// Writes the three association files for the extensions (none: removes ours), then asks
// update-mime-database to rebuild the user's MIME cache when the package changed and the
// tool exists. Throws EFCreateError when a file cannot be written.
void RegisterFileAssociations(const QStringList& extensions, const QString& programPath);
// The Exec line's program argument: quoted by the Desktop Entry rules and escaped as a
// desktop file string, then " %f"; and its reading back (empty when it is malformed).
[[nodiscard]] QString DesktopExecLine(const QString& programPath);
[[nodiscard]] QString ProgramOfExecLine(const QString& exec);

// Module steps: register the row and list classes by name (reflection must be started).
void InitializeFileAssociations();
void FinalizeFileAssociations();
