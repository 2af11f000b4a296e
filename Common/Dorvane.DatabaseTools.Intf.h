// What the workspace views call of the database tools: the value editors the result grid
// opens and the dialogs of the Database tab. The tools fill one replaceable table of
// hooks at start-up; until a hook is set its editor counts as missing, so callers can
// offer no way to it. Main thread only.
#pragma once

#include <QString>

#include <cstdint>
#include <functional>

class TDLSQLiteDatabase;
class TField;
enum TFieldType : std::uint8_t;

enum TJsonFieldStorage
{
    jfText,
    jfBinary,
};

enum TTaskOutcome
{
    toDone,
    toFailed,
    toStopped,
};

struct TTaskResult
{
    TTaskOutcome Outcome = toDone;
    QString ErrorMessage; // when toFailed
    QString Elapsed;      // the elapsed-time text when the dialog had an estimate
};

// One hook per operation; an empty one means the tool is not there.
struct TDatabaseToolsHooks
{
    std::function<void(TField* Field)> EditText;
    std::function<void(const QString& Caption, const QString& Text)> ViewText;
    std::function<bool(TField* Field, TDLSQLiteDatabase* Connection, TJsonFieldStorage& Storage)>
        DetectStorage;
    std::function<void(TField* Field, TDLSQLiteDatabase* Connection, TJsonFieldStorage Storage)> EditJson;
    std::function<void(TField* Field)> EditNumber;
    std::function<void(TField* Field)> EditImage;
    std::function<void(TField* Field)> EditBlob;
    std::function<TTaskResult(TDLSQLiteDatabase* Connection, const QString& Caption,
                              const QString& StatusText, const QString& DoneText,
                              const QString& OperationName, const QString& SQL)>
        RunTask;
    std::function<void(TDLSQLiteDatabase* Database)> CheckDatabase;
    std::function<void(TDLSQLiteDatabase* Database)> BackupDatabase;
    std::function<void(TDLSQLiteDatabase* Database)> RepairDatabase;
    std::function<void(TDLSQLiteDatabase* Database)> RecoverDatabase;
};

// Installs hooks and answers the table they replace.
TDatabaseToolsHooks SetDatabaseToolsHooks(TDatabaseToolsHooks hooks);
[[nodiscard]] const TDatabaseToolsHooks& DatabaseToolsHooks();

// The forwarders, one class per tool as the views name them. Each raises Exception
// "<tool> is not available" when its hook is missing.
class TfrmMemoView
{
public:
    [[nodiscard]] static bool CanEditText() { return bool(DatabaseToolsHooks().EditText); }
    static void EditText(TField* Field);
    static void ViewText(const QString& Caption, const QString& Text);
};

class TfrmJsonView
{
public:
    [[nodiscard]] static bool CanEditJson()
    {
        return DatabaseToolsHooks().DetectStorage && DatabaseToolsHooks().EditJson;
    }
    // False without the tool: nothing then counts as JSON.
    [[nodiscard]] static bool DetectStorage(TField* Field, TDLSQLiteDatabase* Connection,
                                            TJsonFieldStorage& Storage);
    static void EditJson(TField* Field, TDLSQLiteDatabase* Connection, TJsonFieldStorage Storage);
};

// The field types the number editor takes (every number type but the auto-increment key).
[[nodiscard]] bool IsNumericFieldType(TFieldType DataType);

class TfrmCalcView
{
public:
    // A writable field of a numeric type; needs no tool.
    [[nodiscard]] static bool IsNumericField(const TField* Field);
    [[nodiscard]] static bool CanEditNumber() { return bool(DatabaseToolsHooks().EditNumber); }
    static void EditNumber(TField* Field);
};

class TfrmImageView
{
public:
    [[nodiscard]] static bool CanEditImage() { return bool(DatabaseToolsHooks().EditImage); }
    static void EditImage(TField* Field);
};

class TfrmBlobView
{
public:
    [[nodiscard]] static bool CanEditBlob() { return bool(DatabaseToolsHooks().EditBlob); }
    static void EditBlob(TField* Field);
};

class TfrmDatabaseTask
{
public:
    static TTaskResult Run(TDLSQLiteDatabase* Connection, const QString& Caption, const QString& StatusText,
                           const QString& DoneText, const QString& OperationName, const QString& SQL);
};

// The Database tab's modal dialogs on one connection.
class TfrmDatabaseCheck
{
public:
    static void Execute(TDLSQLiteDatabase* Database);
};

class TfrmBackupDatabase
{
public:
    static void Execute(TDLSQLiteDatabase* Database);
};

class TfrmRepair
{
public:
    static void Execute(TDLSQLiteDatabase* Database);
};

class TfrmRecover
{
public:
    static void Execute(TDLSQLiteDatabase* Database);
};
