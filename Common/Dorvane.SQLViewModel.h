// The model of one SQL tab: its script as a document (text, file, encoding, saved state,
// caption), the commands the main window's actions call, the script runner with its
// parameters, progress and error positions, and the result data set, which it re-queries
// while the database changes. It knows no control; everything runs on the main thread.
#pragma once

#include "Kiv.SQLite3.DataTypes.Storage.h"
#include "Kiv.SQLite3.Query.h"
#include "Kiv.System.HiresTimer.h"
#include "Kiv.System.Method.h"
#include "Kiv.System.SysUtils.h"
#include "Kiv.System.TextEncoding.h"
#include "Kiv.UI.ViewModel.h"

#include <QPointer>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>
#include <optional>

class IAsync;
class TDLSQLiteDatabase;
class TDLSQLiteMetadata;
class TParam;
class TParams;

// A malformed dot-command line of a script.
class ESQLUserError : public Exception
{
public:
    using Exception::Exception;
};

// The handler writes the statement under the editor's caret into SQL.
using TGetSQLEvent = TMethod<TObject*, QString&>;
// Where an error lies: ExecutedSQL is the whole text that ran, APosition the 1-based
// character (UTF-16 unit) position in it, ALength the characters of the marked range.
using TSQLErrorPositionEvent = TMethod<TObject*, const QString&, int, int>;

class TDorvaneSQLViewModel : public TViewModel
{
    Q_OBJECT
    Q_PROPERTY(QString SQL READ SQL WRITE SetSQL)
    Q_PROPERTY(QString SelectedSQL READ SelectedSQL WRITE SetSelectedSQL)
    Q_PROPERTY(QString CurrentSQLLine READ CurrentSQLLine WRITE SetCurrentSQLLine)
    Q_PROPERTY(TDLSQLiteMetadata* Metadata READ Metadata WRITE SetMetadata)
    Q_PROPERTY(bool ShowImages READ ShowImages WRITE SetShowImages)
    Q_PROPERTY(TNumTimeType NumTimeType READ NumTimeType WRITE SetNumTimeType)
    Q_PROPERTY(QString BooleanValues READ BooleanValues WRITE SetBooleanValues)
    Q_PROPERTY(int MaxBlobSize READ MaxBlobSize WRITE SetMaxBlobSize)
    Q_PROPERTY(QString FileName READ FileName WRITE SetFileName)
    Q_PROPERTY(QString FileNameCaption READ FileNameCaption WRITE SetFileNameCaption)
    Q_PROPERTY(QString FileNameHint READ FileNameHint WRITE SetFileNameHint)
    Q_PROPERTY(bool Saved READ Saved WRITE SetSaved)
    Q_PROPERTY(QString QueryStatus READ QueryStatus WRITE SetQueryStatus)
    Q_PROPERTY(QString RecordNumberStatus READ RecordNumberStatus WRITE SetRecordNumberStatus)
    Q_PROPERTY(QString RowsAffectedStatus READ RowsAffectedStatus WRITE SetRowsAffectedStatus)
    Q_PROPERTY(QString ScriptProgress READ ScriptProgress WRITE SetScriptProgress)
    Q_PROPERTY(bool ShowRecordNumbers READ ShowRecordNumbers WRITE SetShowRecordNumbers)
    Q_PROPERTY(bool ShowRecordCount READ ShowRecordCount WRITE SetShowRecordCount)
    Q_PROPERTY(TGetSQLEvent OnGetCurrentSQLStatement MEMBER OnGetCurrentSQLStatement)
    Q_PROPERTY(TNotifyEvent OnQueryStarted MEMBER OnQueryStarted)
    Q_PROPERTY(TNotifyEvent OnQueryStopped MEMBER OnQueryStopped)
    Q_PROPERTY(TNotifyEvent OnShowSQLResults MEMBER OnShowSQLResults)
    Q_PROPERTY(TNotifyEvent OnExplainQueryPlan MEMBER OnExplainQueryPlan)
    Q_PROPERTY(TSQLErrorPositionEvent OnSQLErrorPosition MEMBER OnSQLErrorPosition)

public:
    Q_INVOKABLE TDorvaneSQLViewModel();
    // The same on a given job service, which then runs the change poll and the queued
    // refreshes (tests drive them by hand).
    explicit TDorvaneSQLViewModel(std::shared_ptr<IAsync> async);
    ~TDorvaneSQLViewModel() override;

    // --- Document ------------------------------------------------------------------
    [[nodiscard]] const QString& SQL() const noexcept { return FSQL; }
    // Marks the tab unsaved unless it is untitled and blank; an empty SelectedSQL takes
    // the text too.
    void SetSQL(const QString& value);
    [[nodiscard]] const QString& SelectedSQL() const noexcept { return FSelectedSQL; }
    void SetSelectedSQL(const QString& value);
    [[nodiscard]] const QString& CurrentSQLLine() const noexcept { return FCurrentSQLLine; }
    void SetCurrentSQLLine(const QString& value);
    [[nodiscard]] const QString& FileName() const noexcept { return FFileName; }
    void SetFileName(const QString& value);
    [[nodiscard]] const QString& FileNameCaption() const noexcept { return FFileNameCaption; }
    void SetFileNameCaption(const QString& value);
    [[nodiscard]] const QString& FileNameHint() const noexcept { return FFileNameHint; }
    void SetFileNameHint(const QString& value);
    [[nodiscard]] bool Saved() const noexcept { return FSaved; }
    void SetSaved(bool value);
    // The file's encoding; none until a file was opened (a save then writes UTF-8 with
    // its byte-order mark). Announces "Encoding".
    [[nodiscard]] const TEncoding* Encoding() const noexcept { return FEncoding ? &*FEncoding : nullptr; }
    void SetEncoding(std::optional<TEncoding> value);

    // --- Database and result ---------------------------------------------------------
    // The schema model the tab runs on, held weakly: a model that goes reads as none.
    [[nodiscard]] TDLSQLiteMetadata* Metadata() const noexcept { return FMetadata.data(); }
    // Takes the connection's version values as the refresh baselines and clears the
    // status texts.
    void SetMetadata(TDLSQLiteMetadata* value);
    // The result data set; owned by the model.
    [[nodiscard]] TDLQuery* DataSet() const noexcept { return FQuery.get(); }
    [[nodiscard]] bool ShowImages() const noexcept { return FShowImages; }
    void SetShowImages(bool value);
    [[nodiscard]] TNumTimeType NumTimeType() const noexcept { return FNumTimeType; }
    void SetNumTimeType(TNumTimeType value);
    [[nodiscard]] const QString& BooleanValues() const noexcept { return FBooleanValues; }
    void SetBooleanValues(const QString& value);
    [[nodiscard]] int MaxBlobSize() const noexcept { return FMaxBlobSize; }
    void SetMaxBlobSize(int value);
    [[nodiscard]] bool ShowRecordNumbers() const noexcept { return FShowRecordNumbers; }
    void SetShowRecordNumbers(bool value);
    [[nodiscard]] bool ShowRecordCount() const noexcept { return FShowRecordCount; }
    // The count is never taken on the main thread: the first rows show before it arrives.
    void SetShowRecordCount(bool value);

    // --- Status --------------------------------------------------------------------
    [[nodiscard]] const QString& QueryStatus() const noexcept { return FQueryStatus; }
    void SetQueryStatus(const QString& value);
    [[nodiscard]] const QString& RecordNumberStatus() const noexcept { return FRecordNumberStatus; }
    void SetRecordNumberStatus(const QString& value);
    [[nodiscard]] const QString& RowsAffectedStatus() const noexcept { return FRowsAffectedStatus; }
    void SetRowsAffectedStatus(const QString& value);
    // "Executing statement %d of %d..." while a script runs (renewed at most every 100 ms
    // of its stopwatch), empty otherwise. The view shows it and pumps its Stop button.
    [[nodiscard]] const QString& ScriptProgress() const noexcept { return FScriptProgress; }
    void SetScriptProgress(const QString& value);

    void SetSelected(bool value) override;

    // --- Commands (main thread; errors reach the action that called them) -----------
    // Loads the file (asks for one when fileName is empty); an unreadable file raises
    // before the tab changes.
    Q_INVOKABLE void Open(const QString& fileName);
    // SaveAs with the current file name: false when the user cancelled.
    bool Save();
    // Writes the script (asking for a name when fileName is empty) and answers Saved.
    // A text the tab's encoding cannot hold asks whether to write UTF-8 instead; No
    // writes nothing and answers false. Raises "Failed to create folder: <folder>" or the
    // file error, leaving the old file, FileName and Saved as they were.
    bool SaveAs(const QString& fileName);
    // True when the tab may close: saved, or the user answered No, or Yes and the save
    // went through.
    Q_INVOKABLE bool CanClose();
    // Replaces the text by its reformatted form; a script that does not parse raises the
    // parser's message and keeps the text.
    void FormatSQL();
    void ExecuteSQL();
    void ExecuteSQLCurrentLine();
    void ExecuteSQLCurrentStatement();
    void ExplainQueryPlan();
    void ShowSQLResults();
    // The statement under the caret as the view reports it; empty without a handler.
    [[nodiscard]] QString GetCurrentSQLStatement();
    // Runs a script on the current database (see the runner's own file). Raises only
    // what is neither an engine error nor an ESQLUserError; those are shown and stop it.
    void ExecuteScript(const QString& script);

    // --- Handlers bound by name ----------------------------------------------------
    Q_INVOKABLE void DropFile(TObject* Sender, const QString& FileName);
    Q_INVOKABLE void MetadataChange(TObject* Sender);
    Q_INVOKABLE void TypeMappingsChanged(TObject* Sender);
    Q_INVOKABLE void QueryAborted(TObject* Sender);

    TGetSQLEvent OnGetCurrentSQLStatement;
    TNotifyEvent OnQueryStarted;
    TNotifyEvent OnQueryStopped;
    TNotifyEvent OnShowSQLResults;
    TNotifyEvent OnExplainQueryPlan;
    TSQLErrorPositionEvent OnSQLErrorPosition;

private:
    // Document
    void UpdateCaption();
    void ClearStatus();
    [[nodiscard]] bool WriteScript(const QString& fileName);

    // Result refresh
    [[nodiscard]] bool ResultIsBrowsing() const;
    [[nodiscard]] bool ResultIsSingleRowStatement() const;
    bool Poll();
    void CheckForChanges();
    void RequestRefresh();
    void RefreshResult();
    void RunRefresh();
    void OpenResult();
    void TakeBaselines(const TDLSQLiteDatabase& database);

    // Runner (Dorvane.SQLViewModel.Script.cpp)
    void RunScript(const QString& script);
    void ExecuteStatement(TDLSQLiteDatabase& database, const QString& statement, const TParams& scriptParams,
                          bool openAsResult, bool& cancelled);
    void ReportErrorPosition(const std::exception& error, const QString& script, const QStringList& pieces,
                             int index);
    void ReportProgress(int index, int count, std::int64_t& lastReport);
    [[nodiscard]] QString CachedParamValue(const QString& name) const;
    void CacheParamValue(const QString& name, const QString& value);

    TOwned<TDLQuery> FQuery; // owned; keyset paging on
    QString FSQL;
    QPointer<TDLSQLiteMetadata> FMetadata; // observed
    bool FShowImages = false;
    bool FRefreshPending = false;
    QString FFileName;
    bool FSaved = true;
    std::optional<TEncoding> FEncoding;
    QString FSelectedSQL;
    QString FFileNameCaption;
    QString FFileNameHint;
    QString FCurrentSQLLine;
    THiresTimer FTimer;
    QString FQueryStatus;
    QStringList FParamCache; // "name=value" lines, names compared without case; life of the tab
    bool FShowRecordNumbers = false;
    bool FShowRecordCount = false;
    QString FRowsAffectedStatus;
    QString FRecordNumberStatus;
    QString FScriptProgress;
    bool FQueryAborted = false;
    int FMaxBlobSize = 0;
    TNumTimeType FNumTimeType = ntJulianDay;
    QString FBooleanValues;
    QString FLastSchemaVersion;
    QString FLastDataVersion;
    std::int64_t FLastChanges = 0;
    std::shared_ptr<IAsync> FAsync;
    bool FRefreshing = false;
};

// Shows the file dialog for SQL scripts (the save dialog when saveDialog is set), starting
// in the given file's folder or the remembered one; on OK stores the chosen file in
// fileName and remembers its folder. Main thread.
bool SelectSQLScriptFile(QString& fileName, bool saveDialog);

// Whether the file lies directly in the per-user or the all-users data folder's
// "Settings/" folder, where untitled tabs are autosaved. Folders compare as canonical
// paths, exactly.
[[nodiscard]] bool IsAutoSaveFile(const QString& fileName);

// Cuts a script into statements and dot-command lines, in order. A dot-command line is a
// line that, blanks and control characters skipped, begins with "." while no quote,
// bracket, back quote or block comment is open; the blocks between them are split by
// SplitSQLScript. Pieces are substrings of the script, untrimmed. Main thread.
void SplitScriptWithDotCommands(const QString& script, QStringList& pieces);

// False when the piece's first letter-like character is a ".", which makes it a
// dot-command; letters, "_", "*", "-" and "/" make a statement, others are skipped.
[[nodiscard]] bool IsSQLStatement(const QString& piece);

// Runs ".RESET PARAMS" or ".SET PARAM <param> = <number | 'text' | NULL>" on params.
// Raises ESQLUserError "Extended syntax error" for any other token count or a
// three-token line that is not RESET PARAMS; a six-token line of another shape is ignored.
void ExecuteDotCommand(const QString& line, TParams& params);

// A typed or quoted value as a parameter value: NULL, 'text' (doubled quotes undoubled),
// x'hex' bytes, a number with a leading zero as text, a 64-bit integer (optional sign
// and digits), a number in the user's locale, else the text as typed.
void SetParamValueFromText(const QString& text, TParam& param);

// The 1-based position where piece number index starts in the script, found by searching
// the pieces in order with runs of whitespace matching each other; 0 when not found
// (three misses in a row end the search).
[[nodiscard]] int LocateStatementInScript(const QString& script, const QStringList& pieces, int index);
