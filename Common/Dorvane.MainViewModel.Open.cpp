// The road from a file name to an open database: alias choice, the key retry, the recent
// list and the command line.
#include "Dorvane.MainViewModel.h"

#include "Dorvane.FileTypeTools.h"
#include "Dorvane.MetadataList.h"
#include "Dorvane.Settings.h"
#include "Kiv.Data.ExceptionDisplay.h"
#include "Kiv.Data.Identifier.h"
#include "Kiv.Data.SQLLiterals.h"
#include "Kiv.SQLite3.Metadata.h"
#include "Kiv.SQLite3.Types.h"
#include "Kiv.UI.Dialogs.Intf.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QGuiApplication>

#include <sqlite3.h>

namespace {

bool IsMemoryName(const QString& fileName)
{
    return fileName.compare(QLatin1String(":memory:"), Qt::CaseInsensitive) == 0;
}

// The engine's "not a database", which is also what a wrong key gives.
bool IsNotADatabase(const std::exception_ptr& error)
{
    try {
        std::rethrow_exception(error);
    } catch (const ESQLiteException& e) {
        return e.ResultCode() == SQLITE_NOTADB;
    } catch (...) {
        return false;
    }
}

} // namespace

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

void TDorvaneMainViewModel::OpenDatabaseFile(const QString& FileName)
{
    OpenDatabaseFile(FileName, QString(), false, QByteArray());
}

void TDorvaneMainViewModel::OpenDatabaseFile(const QString& FileName, QString Alias, bool OpenReadOnly,
                                             const QByteArray& Key)
{
    // An already open file keeps its alias and is only selected.
    if ((IsMemoryName(FileName) || !FMetadataList->GetMetadata(FileName)) && Alias.isEmpty())
        Alias = DefaultAliasForFile(FileName, GetOpenAliases());
    QStringList profileFailures;
    FMetadataList->OpenDatabase(FileName, Alias, OpenReadOnly, Key, &profileFailures);
    if (!IsMemoryName(FileName)) {
        QStringList recent = DorvaneBaseSettings()->GetRecentDatabases();
        AddToRecentList(FileName, recent);
        DorvaneBaseSettings()->SetRecentDatabases(recent);
    }
    if (!profileFailures.isEmpty())
        ShowMessageDialog(QStringLiteral("These extensions could not be loaded with the database:\r\n\r\n%1")
                              .arg(profileFailures.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n")),
                          mtWarning, {mbOK}, 0);
}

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
        if (!SupportsEncryption() || !IsNotADatabase(failure))
            std::rethrow_exception(failure);
        QString typed;
        if (!ShowPasswordInput(QStringLiteral("File is encrypted or not a database: ") +
                                   QFileInfo(FileName).fileName(),
                               QStringLiteral("Enter Encryption Key"), QString(), typed, false))
            return;
        key = SQLLiteralToBytes(typed);
    }
}

void TDorvaneMainViewModel::OpenFiles(const QStringList& FileNames)
{
    if (FileNames.size() != 1 || !QFileInfo(FileNames.front()).isFile())
        return;
    const QString& fileName = FileNames.front();
    if (TDLSQLiteMetadata* open = FMetadataList->FindAliasByFileName(fileName)) {
        FMetadataList->SetCurrentMetadata(open);
        return;
    }
    try {
        OpenDatabase(fileName, QString(), false);
    } catch (...) {
        HandleCurrentException();
    }
}

void TDorvaneMainViewModel::OpenCommandLineFiles()
{
    OpenFiles(QCoreApplication::arguments().mid(1));
}

void TDorvaneMainViewModel::OpenRecentDatabase(TObject* /*Sender*/, const QString& FileName)
{
    if (!IsMemoryName(FileName) && !QFileInfo::exists(FileName)) {
        ShowMessageDialog(QStringLiteral("File not found:\r\n\r\n") + FileName, TMsgDlgType::mtWarning,
                          {TMsgDlgBtn::mbOK}, 0);
        return;
    }
    OpenDatabase(FileName, QString(), false);
}

void TDorvaneMainViewModel::DropFile(TObject* /*Sender*/, const QString& FileName)
{
    // Scripts and attaching with Shift are the commands' work; a database file opens.
    if (IsSQLiteDatabaseFile(FileName))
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
    OpenCommandLineFiles();
    SetQueryStatusReady();
}
