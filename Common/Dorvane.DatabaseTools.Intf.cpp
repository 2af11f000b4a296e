/*
 * Passes each call of a database tool on to a function in one shared table, so the views need not
 * know the code behind it. SetDatabaseToolsHooks must have filled the table before a tool is used:
 * Require raises an Exception for an empty hook, while DetectStorage just answers false. The tests
 * for numeric fields stand apart and use no hook.
 */
#include "Dorvane.DatabaseTools.Intf.h"

#include "Kiv.Data.DataSet.h"
#include "Kiv.Data.Fields.h"

#include "Kiv.System.SysUtils.h"

#include <algorithm>
#include <array>

namespace {

TDatabaseToolsHooks& Hooks()
{
    // Built on the first call, so hooks can be installed during static initialisation of another
    // source file, whatever the order.
    static TDatabaseToolsHooks hooks;
    return hooks;
}

// The hook, or Exception "<tool> is not available" when none is installed.
template <class F>
const F& Require(const F& hook, const char* tool)
{
    if (!hook)
        throw Exception(QString::fromLatin1(tool) + QStringLiteral(" is not available"));
    return hook;
}

constexpr std::array NumericTypes{ftSmallint, ftInteger,  ftWord,   ftFloat,    ftCurrency,
                                  ftBCD,      ftLargeint, ftFMTBcd, ftLongWord, ftShortint,
                                  ftByte,     ftExtended, ftSingle};

} // namespace

TDatabaseToolsHooks SetDatabaseToolsHooks(TDatabaseToolsHooks hooks)
{
    // The whole table is exchanged, not merged: a hook left empty in the new one removes that
    // tool. Passing the answer back in later restores the former state.
    std::swap(Hooks(), hooks);
    return hooks;
}

const TDatabaseToolsHooks& DatabaseToolsHooks()
{
    return Hooks();
}

void TfrmMemoView::EditText(TField* Field)
{
    Require(Hooks().EditText, "The text editor")(Field);
}

void TfrmMemoView::ViewText(const QString& Caption, const QString& Text)
{
    Require(Hooks().ViewText, "The text viewer")(Caption, Text);
}

bool TfrmJsonView::DetectStorage(TField* Field, TDLSQLiteDatabase* Connection, TJsonFieldStorage& Storage)
{
    // With no hook, Storage keeps the value the caller gave it.
    return Hooks().DetectStorage && Hooks().DetectStorage(Field, Connection, Storage);
}

void TfrmJsonView::EditJson(TField* Field, TDLSQLiteDatabase* Connection, TJsonFieldStorage Storage)
{
    Require(Hooks().EditJson, "The JSON editor")(Field, Connection, Storage);
}

bool IsNumericFieldType(TFieldType DataType)
{
    return std::find(NumericTypes.begin(), NumericTypes.end(), DataType) != NumericTypes.end();
}

bool TfrmCalcView::IsNumericField(const TField* Field)
{
    // A field that belongs to no data set is judged by its own ReadOnly and type alone.
    return Field && !Field->ReadOnly() && (!Field->DataSet() || Field->DataSet()->CanModify()) &&
           IsNumericFieldType(Field->DataType());
}

void TfrmCalcView::EditNumber(TField* Field)
{
    Require(Hooks().EditNumber, "The number editor")(Field);
}

void TfrmImageView::EditImage(TField* Field)
{
    Require(Hooks().EditImage, "The image editor")(Field);
}

void TfrmBlobView::EditBlob(TField* Field)
{
    Require(Hooks().EditBlob, "The hex editor")(Field);
}

TTaskResult TfrmDatabaseTask::Run(TDLSQLiteDatabase* Connection, const QString& Caption,
                                  const QString& StatusText, const QString& DoneText,
                                  const QString& OperationName, const QString& SQL)
{
    // A missing dialog raises instead of answering toFailed, so callers have both to handle.
    return Require(Hooks().RunTask, "The task dialog")(Connection, Caption, StatusText, DoneText,
                                                       OperationName, SQL);
}

void TfrmDatabaseCheck::Execute(TDLSQLiteDatabase* Database)
{
    Require(Hooks().CheckDatabase, "The database check")(Database);
}

void TfrmBackupDatabase::Execute(TDLSQLiteDatabase* Database)
{
    Require(Hooks().BackupDatabase, "The backup dialog")(Database);
}

void TfrmRepair::Execute(TDLSQLiteDatabase* Database)
{
    Require(Hooks().RepairDatabase, "The repair dialog")(Database);
}

void TfrmRecover::Execute(TDLSQLiteDatabase* Database)
{
    Require(Hooks().RecoverDatabase, "The recover dialog")(Database);
}
