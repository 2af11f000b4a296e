// The road from a file name to an open database: alias choice, the key retry, the recent
// list and the command line.
#include "Dorvane.MainViewModel.h"

#include "Dorvane.FileTypeTools.h"
#include "Dorvane.MetadataList.h"
#include "Dorvane.PickAlias.h"
#include "Dorvane.Settings.h"
#include "Kiv.Data.ExceptionDisplay.h"
#include "Kiv.Data.Identifier.h"
#include "Kiv.Data.SQLLiterals.h"
#include "Kiv.SQLite3.Driver.Hack.Extensions.h"
#include "Kiv.SQLite3.Metadata.h"
#include "Kiv.SQLite3.Types.h"
#include "Kiv.UI.Dialogs.Intf.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QGuiApplication>

#include <sqlite3.h>

#include <utility>
#include <vector>

namespace {

// Case is ignored, so ":Memory:" counts too. The whole name must match: a path that merely
// contains the text is an ordinary file.
bool IsMemoryName(const QString& fileName)
{
    return fileName.compare(QLatin1String(":memory:"), Qt::CaseInsensitive) == 0;
}

// The engine's "not a database", which is also what a wrong key gives.
bool IsNotADatabase(const std::exception_ptr& error)
{
    // Rethrowing is how the type inside an exception_ptr is recovered. The pointer must not be
    // null; both callers take it inside a catch block.
    try {
        std::rethrow_exception(error);
    } catch (const ESQLiteException& e) {
        return e.ResultCode() == SQLITE_NOTADB;
    } catch (...) {
        return false;
    }
}

// The key prompt for a file the engine could not read; false when it was cancelled.
bool AskForKey(const QString& fileName, QByteArray& key)
{
    // The key is written only after the prompt was confirmed, so a cancelled prompt leaves the
    // caller's key as it was.
    QString typed;
    if (!ShowPasswordInput(QStringLiteral("File is encrypted or not a database: ") +
                               QFileInfo(fileName).fileName(),
                           QStringLiteral("Enter Encryption Key"), QString(), typed, false))
        return false;
    // Typed text goes through the same conversion as the remembered default key, so one notation
    // serves both.
    key = SQLLiteralToBytes(typed);
    return true;
}

} // namespace

// Builds a free alias from the file name. "shop.main.db" gives "shop.main"; if that is in use,
// "shop.main(1)" is tried, then "shop.main(2)", until a name is not in the list.
QString TDorvaneMainViewModel::DefaultAliasForFile(const QString& FileName, const QStringList& AliasesInUse)
{
    QString base;
    if (IsMemoryName(FileName))
        base = QStringLiteral("memory");
    else {
        const QFileInfo info(FileName);
        base = info.suffix().isEmpty() ? info.fileName() : info.completeBaseName();
    }
    QString candidate = base;
    // The number is put on the base and not on the last candidate, which gives "shop(2)" rather
    // than "shop(1)(2)".
    for (int counter = 0; IdentifierInList(AliasesInUse, candidate); ++counter)
        candidate = QStringLiteral("%1(%2)").arg(base).arg(counter + 1);
    return candidate;
}

QStringList TDorvaneMainViewModel::GetOpenAliases() const
{
    QStringList aliases;
    for (int i = 0; i < FMetadataList->Count(); ++i)
        aliases.append(FMetadataList->Items(i)->GetAliasName());
    return aliases;
}

// The empty alias makes the full overload choose one, and the empty key means a first attempt
// without a key.
void TDorvaneMainViewModel::OpenDatabaseFile(const QString& FileName)
{
    OpenDatabaseFile(FileName, QString(), false, QByteArray());
}

// A cancelled alias choice returns normally, so OpenDatabase takes it as done and goes on to no
// further key. A failed opening throws before the recent list is written, so a file enters that
// list only once it has opened.
void TDorvaneMainViewModel::OpenDatabaseFile(const QString& FileName, QString Alias, bool OpenReadOnly,
                                             const QByteArray& Key)
{
    const QStringList aliasesInUse = GetOpenAliases();
    // An already open file keeps its alias and is only selected; ":memory:" always gets one.
    if ((IsMemoryName(FileName) || !FMetadataList->GetMetadata(FileName)) && Alias.isEmpty() &&
        !ChooseAlias(FileName, Alias, aliasesInUse))
        return;
    // Both lists are only collected during the opening and shown at the end, after the recent list
    // has been stored.
    QStringList profileFailures;
    QStringList fallbackLines;
    OpenWithExtensionFallback(FileName, Alias, OpenReadOnly, Key, &profileFailures, &fallbackLines);
    // Every opened name, ":memory:" too: a recent entry of it opens a new in-memory database.
    QStringList recent = DorvaneBaseSettings()->GetRecentDatabases();
    AddToRecentList(FileName, recent);
    DorvaneBaseSettings()->SetRecentDatabases(recent);
    ReportProfileFailures(profileFailures);
    ReportExtensionFallback(fallbackLines);
}

// Opens with the automatic extensions first and, if that fails, once more with none registered.
// The registrations are restored before the result is judged, so success and failure both leave
// the driver with its extensions.
void TDorvaneMainViewModel::OpenWithExtensionFallback(const QString& FileName, const QString& Alias,
                                                      bool OpenReadOnly, const QByteArray& Key,
                                                      QStringList* ProfileFailures,
                                                      QStringList* FallbackLines)
{
    auto* driver = dynamic_cast<TSQLite3DriverHackExtensions*>(SQLite3DriverList()->SQLite3Driver());
    // With another kind of driver or nothing registered, a second attempt would be the same as the
    // first, so the error goes straight out.
    if (!driver || driver->AutoExtensions().Count() == 0) {
        FMetadataList->OpenDatabase(FileName, Alias, OpenReadOnly, Key, ProfileFailures);
        return;
    }
    // Marks where this call's lines begin. With 2 lines on entry and 3 added by the failed
    // attempt, the list is cut back to 2 before the retry.
    const qsizetype kept = ProfileFailures ? ProfileFailures->size() : 0;
    std::exception_ptr first;
    try {
        FMetadataList->OpenDatabase(FileName, Alias, OpenReadOnly, Key, ProfileFailures);
        return;
    } catch (...) {
        first = std::current_exception();
    }
    // If the list holds the file in spite of the exception, it is not opened a second time.
    if (FMetadataList->GetMetadata(FileName))
        std::rethrow_exception(first);
    if (ProfileFailures)
        ProfileFailures->resize(kept);
    // An automatic extension may be what refuses this file: try once without them all.
    std::vector<std::pair<QString, QString>> saved;
    const TExtensionList& registry = driver->AutoExtensions();
    saved.reserve(std::size_t(registry.Count()));
    // File names and entry points are copied out before the reset, because restoring the
    // extensions afterwards needs them in their old order.
    for (int i = 0; i < registry.Count(); ++i)
        saved.emplace_back(registry.Items(i)->FileName(), registry.Items(i)->EntryPoint());
    driver->sqlite3drv_reset_auto_extension();
    bool opened = false;
    try {
        FMetadataList->OpenDatabase(FileName, Alias, OpenReadOnly, Key, ProfileFailures);
        opened = true;
    } catch (...) {
    }
    // Later connections get the extensions back whatever happened.
    for (const auto& [file, entryPoint] : saved)
        driver->sqlite3drv_auto_load_extension(file, entryPoint);
    // The user is told why the file failed with its extensions, not why the retry did.
    if (!opened)
        std::rethrow_exception(first);
    if (!FallbackLines)
        return;
    // Used for the message only. A file that was passed without an alias is shown by its base
    // name.
    const QString alias = Alias.isEmpty() ? QFileInfo(FileName).completeBaseName() : Alias;
    for (const auto& entry : saved) {
        const QString line = QStringLiteral("%1  ->  %2").arg(alias, QFileInfo(entry.first).fileName());
        // A library registered under two entry points would give the same text twice, as the line
        // names only the file.
        if (!FallbackLines->contains(line))
            FallbackLines->append(line);
    }
}

namespace {

// An empty list shows no dialog, so callers may report without checking. The text must hold %1,
// where the lines go.
void ReportLines(const QString& text, const QStringList& lines)
{
    if (lines.isEmpty())
        return;
    QString listed;
    for (const QString& line : lines)
        listed += line + QStringLiteral("\r\n");
    ShowMessageDialog(text.arg(listed), mtWarning, {mbOK}, 0);
}

} // namespace

void TDorvaneMainViewModel::ReportProfileFailures(const QStringList& Lines)
{
    ReportLines(QStringLiteral("These extensions could not be loaded with the database:\r\n\r\n%1"), Lines);
}

void TDorvaneMainViewModel::ReportExtensionFallback(const QStringList& Lines)
{
    ReportLines(QStringLiteral(
                    "Databases opened without the extensions that could not initialise on them:\r\n\r\n%1"),
                Lines);
}

// Alias is emptied first and filled only on success, so after a refusal it is empty. With the
// default-alias setting on, the proposed name is taken without a dialog.
bool TDorvaneMainViewModel::ChooseAlias(const QString& FileName, QString& Alias,
                                        const QStringList& AliasesInUse)
{
    Alias.clear();
    QString alias = DefaultAliasForFile(FileName, AliasesInUse);
    if (DorvaneBaseSettings()->GetUseDefaultAlias()) {
        Alias = alias;
        return true;
    }
    if (!PickAlias(alias, AliasesInUse))
        return false;
    Alias = alias;
    return true;
}

bool TDorvaneMainViewModel::PickAlias(QString& Alias, const QStringList& AliasesInUse)
{
    return PickAliasDialog(Alias, AliasesInUse);
}

// Tries without a key, then with the remembered default key, then with typed keys until one fits
// or the prompt is cancelled. Without a current connection nothing happens.
void TDorvaneMainViewModel::AttachDatabase(const QString& FileName)
{
    TDLSQLiteMetadata* current = FMetadataList->GetCurrentMetadata();
    TDLSQLiteDatabase* connection = current ? current->GetDatabase() : nullptr;
    if (!connection)
        return;
    QStringList schemas;
    // The new alias must differ from the schema names of this connection; aliases of other open
    // databases do not matter here.
    connection->GetDatabaseNames(schemas);
    QString alias;
    if (!ChooseAlias(FileName, alias, schemas))
        return;
    try {
        connection->Attach(FileName, alias);
        return;
    } catch (...) {
        if (!SupportsEncryptionV2())
            throw;
    }
    QByteArray key = SQLLiteralToBytes(DorvaneBaseSettings()->GetDefaultEncryptionKey());
    for (;;) {
        try {
            connection->Attach(FileName, alias, key);
            return;
        } catch (...) {
            // Only an unreadable file is worth another key. Other errors end the loop and reach
            // the caller.
            if (!IsNotADatabase(std::current_exception()))
                throw;
        }
        if (!AskForKey(FileName, key))
            return;
    }
}

// Each round tries the key in hand, empty at first, then the default key. Only if both fail is the
// user asked, and the typed key leads the next round.
void TDorvaneMainViewModel::OpenDatabase(const QString& FileName, const QString& Alias, bool OpenReadOnly)
{
    QByteArray key;
    for (;;) {
        try {
            OpenDatabaseFile(FileName, Alias, OpenReadOnly, key);
            return;
        } catch (...) {
        }
        // The remembered default key next, whether or not the engine can decrypt.
        std::exception_ptr failure;
        try {
            OpenDatabaseFile(FileName, Alias, OpenReadOnly,
                             SQLLiteralToBytes(DorvaneBaseSettings()->GetDefaultEncryptionKey()));
            return;
        } catch (...) {
            failure = std::current_exception();
        }
        // The second attempt's error decides: prompting needs an engine with encryption and the
        // code that a wrong key gives.
        if (!SupportsEncryption() || !IsNotADatabase(failure))
            std::rethrow_exception(failure);
        if (!AskForKey(FileName, key))
            return;
    }
}

// Acts on exactly one existing file; two names, none, or a folder are ignored. A file that is
// already open is only selected.
void TDorvaneMainViewModel::OpenFiles(const QStringList& FileNames)
{
    if (FileNames.size() != 1 || !QFileInfo(FileNames.front()).isFile())
        return;
    const QString& fileName = FileNames.front();
    if (TDLSQLiteMetadata* open = FMetadataList->FindAliasByFileName(fileName)) {
        FMetadataList->SetCurrentMetadata(open);
        return;
    }
    // Errors are displayed here instead of being passed on, so callers such as
    // OpenCommandLineFiles need no handling of their own.
    try {
        OpenDatabase(fileName, QString(), false);
    } catch (...) {
        HandleCurrentException();
    }
}

void TDorvaneMainViewModel::OpenCommandLineFiles()
{
    // The first argument is the program itself and is left out.
    OpenFiles(QCoreApplication::arguments().mid(1));
}

void TDorvaneMainViewModel::OpenRecentDatabase(TObject* /*Sender*/, const QString& FileName)
{
    // An in-memory database has no file, so the existence check would wrongly turn it away.
    if (!IsMemoryName(FileName) && !QFileInfo::exists(FileName)) {
        ShowMessageDialog(QStringLiteral("File not found:\r\n\r\n") + FileName, TMsgDlgType::mtWarning,
                          {TMsgDlgBtn::mbOK}, 0);
        return;
    }
    try {
        OpenDatabase(FileName, QString(), false);
    } catch (...) {
        // One more try with the remembered default key; its failure is the one reported.
        const QString defaultKey = DorvaneBaseSettings()->GetDefaultEncryptionKey();
        if (defaultKey.isEmpty())
            throw;
        OpenDatabaseFile(FileName, QString(), false, SQLLiteralToBytes(defaultKey));
    }
}

void TDorvaneMainViewModel::DropFile(TObject* /*Sender*/, const QString& FileName)
{
    // Scripts are the SQL tab's work; a database file opens, or with Shift held joins the
    // current database.
    if (!IsSQLiteDatabaseFile(FileName))
        return;
    // Shift without a current database has nothing to attach to, so the file is opened as usual.
    if ((QGuiApplication::queryKeyboardModifiers() & Qt::ShiftModifier) &&
        FMetadataList->GetCurrentMetadata())
        AttachDatabase(FileName);
    else
        OpenDatabase(FileName, QString(), false);
}

void TDorvaneMainViewModel::ViewCloseQuery(TObject* /*Sender*/, bool& CanClose)
{
    // Closing under an open dialog would free what the dialog still works on.
    if (QGuiApplication::modalWindow())
        CanClose = false;
}

void TDorvaneMainViewModel::MainViewAfterInitialization(TObject* /*Sender*/)
{
    LoadAutoExtensions();
}

void TDorvaneMainViewModel::MainViewAfterLoadSettings(TObject* /*Sender*/)
{
    // Runs after the settings are loaded, because opening a file reads the default-alias choice,
    // the default key and the recent list from them.
    OpenCommandLineFiles();
    SetQueryStatusReady();
}
