/*
 * Keeps a SQL tab's text, file name, encoding and saved flag in step, and re-queries its open
 * result when the database moves on. Document setters announce changes, and UpdateCaption derives
 * caption, hint and title from file name and saved flag. On the result side the poll or a metadata
 * event reaches CheckForChanges, which compares version values with stored baselines;
 * RequestRefresh then queues RefreshResult, and RunRefresh reopens the data set. FRefreshPending
 * keeps a request alive until it is served, FRefreshing stops a nested run. The execute commands
 * only pick a text and pass it to ExecuteScript.
 */
#include "Dorvane.SQLViewModel.h"

#include "Dorvane.AppFolders.h"
#include "Dorvane.BaseSettings.Intf.h"
#include "Dorvane.FileTypeTools.h"
#include "Dorvane.MetadataList.h"
#include "Dorvane.UIState.h"
#include "Kiv.KeyValueSettings.Intf.h"
#include "Kiv.Parser.ScriptSplitter.h"
#include "Kiv.SQLite3.Database.h"
#include "Kiv.SQLite3.Metadata.h"
#include "Kiv.SQLite3.Parser.h"
#include "Kiv.System.Async.h"
#include "Kiv.System.Encoding.h"
#include "Kiv.System.Logging.h"
#include "Kiv.System.ScopeExit.h"
#include "Kiv.System.TextFiles.h"
#include "Kiv.UI.Dialogs.Intf.h"
#include "Kiv.UI.OpenDialog.Intf.h"

#include <QDir>
#include <QFileInfo>

#include <utility>

namespace {

const QString LastSQLScriptFolderKey = QStringLiteral("LastSQLScriptFolder");

// The message box's answers (its modal results).
constexpr int AnswerYes = 6;
constexpr int AnswerNo = 7;

// A folder as a path that compares exactly: canonical when it exists, else cleaned.
QString ComparableFolder(const QString& folder)
{
    const QFileInfo info(folder);
    // Qt answers an empty canonical path for a folder that does not exist. Both forms drop a
    // trailing slash, so "/data/Settings/" and "/data/Settings" compare equal.
    const QString canonical = info.canonicalFilePath();
    return canonical.isEmpty() ? QDir::cleanPath(info.absoluteFilePath()) : canonical;
}

} // namespace

// --- Construction --------------------------------------------------------------------

TDorvaneSQLViewModel::TDorvaneSQLViewModel() : TDorvaneSQLViewModel(CreateAsync()) {}

TDorvaneSQLViewModel::TDorvaneSQLViewModel(std::shared_ptr<IAsync> async)
    : FQuery(new TDLQuery), FAsync(std::move(async))
{
    SetTitle(QStringLiteral("SQL"));
    FQuery->SetKeysetPaging(true);
    FQuery->SetCacheBlobs(false);
    // Replaces the title set above by the untitled caption, since no file name is set yet.
    UpdateCaption();
    // Started last, when the data set the poll looks at exists and is configured.
    FAsync->DoEvery(TThreadBoolMethod(this, &TDorvaneSQLViewModel::Poll), 100);
}

TDorvaneSQLViewModel::~TDorvaneSQLViewModel()
{
    // Stopping the service ends the poll and drops a queued refresh before the data set goes.
    FAsync->StopAllTasks();
    FAsync.reset();
}

// --- Document ------------------------------------------------------------------------

void TDorvaneSQLViewModel::SetSQL(const QString& value)
{
    if (value == FSQL)
        return;
    FSQL = value;
    NotifyPropertyChanged(QStringLiteral("SQL"));
    // Only a blank text without a file name counts as saved. Clearing the text of a named file
    // leaves the tab unsaved, because the file still holds the old script.
    SetSaved(FFileName.trimmed().isEmpty() && FSQL.trimmed().isEmpty());
    // Lets ExecuteSQL run the whole text when nothing is selected. A selection already held stays
    // as it is when the text changes.
    if (FSelectedSQL.isEmpty())
        SetSelectedSQL(FSQL);
    UpdateCaption();
}

void TDorvaneSQLViewModel::SetSelectedSQL(const QString& value)
{
    // An equal value returns before the notification, so a bound view that writes the value back
    // does not start another round; the other guarded setters work the same way.
    if (value == FSelectedSQL)
        return;
    FSelectedSQL = value;
    NotifyPropertyChanged(QStringLiteral("SelectedSQL"));
}

void TDorvaneSQLViewModel::SetCurrentSQLLine(const QString& value)
{
    if (value == FCurrentSQLLine)
        return;
    FCurrentSQLLine = value;
    NotifyPropertyChanged(QStringLiteral("CurrentSQLLine"));
}

void TDorvaneSQLViewModel::SetFileName(const QString& value)
{
    if (value == FFileName)
        return;
    FFileName = value;
    NotifyPropertyChanged(QStringLiteral("FileName"));
    UpdateCaption();
}

void TDorvaneSQLViewModel::SetFileNameCaption(const QString& value)
{
    if (value == FFileNameCaption)
        return;
    FFileNameCaption = value;
    NotifyPropertyChanged(QStringLiteral("FileNameCaption"));
}

void TDorvaneSQLViewModel::SetFileNameHint(const QString& value)
{
    if (value == FFileNameHint)
        return;
    FFileNameHint = value;
    NotifyPropertyChanged(QStringLiteral("FileNameHint"));
}

void TDorvaneSQLViewModel::SetSaved(bool value)
{
    if (value == FSaved)
        return;
    FSaved = value;
    NotifyPropertyChanged(QStringLiteral("Saved"));
    UpdateCaption();
}

void TDorvaneSQLViewModel::SetEncoding(std::optional<TEncoding> value)
{
    FEncoding = std::move(value);
    NotifyPropertyChanged(QStringLiteral("Encoding"));
}

void TDorvaneSQLViewModel::UpdateCaption()
{
    QString caption;
    QString hint;
    if (!FFileName.isEmpty()) {
        caption = QFileInfo(FFileName).fileName();
        hint = FFileName;
    } else {
        caption = QStringLiteral("<Untitled>");
    }
    if (!FSaved) {
        caption.prepend(u'*');
        if (!hint.isEmpty())
            hint.prepend(u'*');
    }
    SetFileNameCaption(caption);
    SetFileNameHint(hint);
    SetTitle(caption);
}

void TDorvaneSQLViewModel::Open(const QString& fileName)
{
    QString file = fileName;
    if (file.isEmpty() && !SelectSQLScriptFile(file, false))
        return;
    // Read first: a file that cannot be read leaves the tab as it was.
    TEncoding encoding = DetectFileEncoding(file);
    // The encoding goes in by address, and the tab keeps whatever value it holds after the load.
    const QString text = LoadTextFileWithEncoding(file, &encoding);
    SetSQL(text);
    SetEncoding(encoding);
    // An autosaved script comes back as an untitled tab: its path is neither shown nor added to
    // the recent list, and a later Save asks for a name.
    if (IsAutoSaveFile(file)) {
        SetFileName(QString());
        SetSaved(true);
        return;
    }
    SetFileName(file);
    // Has to follow SetSQL, which marks a changed text as unsaved.
    SetSaved(true);
    const std::shared_ptr<IDorvaneBaseSettings> settings = DorvaneBaseSettings();
    QStringList recent = settings->GetRecentSQLScripts();
    AddToRecentList(file, recent);
    settings->SetRecentSQLScripts(recent);
}

bool TDorvaneSQLViewModel::Save()
{
    return SaveAs(FFileName);
}

bool TDorvaneSQLViewModel::SaveAs(const QString& fileName)
{
    QString file = fileName;
    // CanClose gets here only with an unsaved tab, so a cancelled dialog answers false there and
    // the tab stays open.
    if (file.isEmpty() && !SelectSQLScriptFile(file, true))
        return FSaved;
    const QString folder = QFileInfo(file).absolutePath();
    if (!QDir().mkpath(folder))
        throw Exception(QStringLiteral("Failed to create folder: ") + folder);
    // The file is written before any state changes, so an exception or a No leaves the file name,
    // the recent list and the saved flag alone.
    if (!WriteScript(file))
        return false;
    // An autosave copy marks the tab saved but does not become its file: the name and the recent
    // list stay as they were.
    if (!IsAutoSaveFile(file)) {
        const std::shared_ptr<IDorvaneBaseSettings> settings = DorvaneBaseSettings();
        QStringList recent = settings->GetRecentSQLScripts();
        AddToRecentList(file, recent);
        settings->SetRecentSQLScripts(recent);
        SetFileName(file);
    }
    SetSaved(true);
    return true;
}

// Writes the text in the tab's encoding; when that would lose characters (a code page
// writes substitutes for what it lacks) the user chooses between UTF-8 and not saving.
bool TDorvaneSQLViewModel::WriteScript(const QString& fileName)
{
    if (FEncoding && !CanEncodeText(FSQL, *FEncoding)) {
        const QString question = Format(
            QStringLiteral("The script holds characters that %s cannot store. Save it as UTF-8 instead?"),
            {FEncoding->EncodingName()});
        if (ShowMessageDialog(question, mtWarning, {mbYes, mbNo}, 0) != AnswerYes)
            return false;
        SaveTextFileWithEncoding(FSQL, fileName, nullptr);
        // The tab takes over the new encoding, so later saves write UTF-8 without asking again.
        SetEncoding(TEncoding::UTF8());
        return true;
    }
    SaveTextFileWithEncoding(FSQL, fileName, FEncoding ? &*FEncoding : nullptr);
    return true;
}

bool TDorvaneSQLViewModel::CanClose()
{
    if (FSaved)
        return true;
    switch (ShowMessageDialog(QStringLiteral("Save SQL script?"), mtWarning, {mbYes, mbNo, mbCancel}, 0)) {
    case AnswerYes:
        return Save();
    case AnswerNo:
        return true;
    default:
        return false;
    }
}

void TDorvaneSQLViewModel::FormatSQL()
{
    // The reformatting finishes before SetSQL is called, so an exception from it leaves the text
    // untouched. A script that is already in that format hits the equality check in SetSQL and
    // keeps its saved state.
    SetSQL(ReformatSQLScript(FSQL));
}

bool SelectSQLScriptFile(QString& fileName, bool saveDialog)
{
    const std::shared_ptr<IOpenDialog> dialog = GetService<IOpenDialog>();
    dialog->SetIsSaveDialog(saveDialog);
    if (saveDialog)
        dialog->SetOptions(dialog->GetOptions() | ofOverwritePrompt);
    dialog->SetDefaultExt(QStringLiteral("*.sql"));
    dialog->SetFilter(QStringLiteral("SQL files") + QStringLiteral(" (*.sql)|*.sql|") +
                      QStringLiteral("All files") + QStringLiteral(" (*.*)|*.*"));
    const QFileInfo given(fileName);
    // A name whose file does not exist, like an empty one, starts in the remembered folder.
    if (!fileName.isEmpty() && given.exists())
        dialog->SetInitialDir(given.absolutePath());
    else
        dialog->SetInitialDir(KeyValueSettings()->GetValues(LastSQLScriptFolderKey));
    dialog->SetFileName(fileName);
    // On cancel neither fileName nor the remembered folder changes.
    if (!dialog->Execute())
        return false;
    fileName = dialog->GetFileName();
    KeyValueSettings()->SetValues(LastSQLScriptFolderKey, QFileInfo(fileName).absolutePath());
    return true;
}

bool IsAutoSaveFile(const QString& fileName)
{
    const QString folder = ComparableFolder(QFileInfo(fileName).absolutePath());
    for (const QString& base : {CommonDataFolder(), UserDataFolder()}) {
        // An empty base is skipped, as "Settings/" alone would resolve against the current
        // directory. The base must end in a separator, because none is added here. Only the file's
        // direct folder is compared, so a file in a subfolder of "Settings/" does not match.
        if (!base.isEmpty() && folder == ComparableFolder(base + QStringLiteral("Settings/")))
            return true;
    }
    return false;
}

// --- Database, status and selection ----------------------------------------------------

void TDorvaneSQLViewModel::SetMetadata(TDLSQLiteMetadata* value)
{
    if (value == FMetadata.data())
        return;
    FMetadata = value;
    // Without a database the old baselines stay.
    if (value && value->GetDatabase())
        TakeBaselines(*value->GetDatabase());
    NotifyPropertyChanged(QStringLiteral("Metadata"));
    ClearStatus();
}

void TDorvaneSQLViewModel::TakeBaselines(const TDLSQLiteDatabase& database)
{
    // Three values are kept because one does not cover every change: SQLite's data version does
    // not move for commits made on the same connection, while its total change count covers only
    // that connection.
    FLastSchemaVersion = database.SchemaVersion();
    FLastDataVersion = database.DataVersion();
    FLastChanges = database.TotalChanges();
}

void TDorvaneSQLViewModel::SetShowImages(bool value)
{
    if (value == FShowImages)
        return;
    FShowImages = value;
    FQuery->SetCacheBlobs(value);
    if (ResultIsBrowsing()) {
        // RefreshResult logs and rethrows. The exception ends here with the result closed, so the
        // ShowImages notification below still goes out.
        try {
            RefreshResult();
        } catch (const std::exception& e) {
            TLogging::Log(QStringLiteral("SQL result refresh failed"), QString::fromUtf8(e.what()));
            FQuery->Close();
        }
    }
    NotifyPropertyChanged(QStringLiteral("ShowImages"));
}

void TDorvaneSQLViewModel::SetNumTimeType(TNumTimeType value)
{
    if (value == FNumTimeType)
        return;
    FNumTimeType = value;
    // The option setters queue the refresh instead of running it, so several options changed in
    // one go can share one re-query.
    if (ResultIsBrowsing())
        RequestRefresh();
    NotifyPropertyChanged(QStringLiteral("NumTimeType"));
}

void TDorvaneSQLViewModel::SetBooleanValues(const QString& value)
{
    if (value == FBooleanValues)
        return;
    FBooleanValues = value;
    if (ResultIsBrowsing())
        RequestRefresh();
    NotifyPropertyChanged(QStringLiteral("BooleanValues"));
}

void TDorvaneSQLViewModel::SetMaxBlobSize(int value)
{
    if (value == FMaxBlobSize)
        return;
    FMaxBlobSize = value;
    if (ResultIsBrowsing())
        RequestRefresh();
    NotifyPropertyChanged(QStringLiteral("MaxBlobSize"));
}

void TDorvaneSQLViewModel::SetShowRecordNumbers(bool value)
{
    if (value == FShowRecordNumbers)
        return;
    FShowRecordNumbers = value;
    // Runs at once, since the record number setting takes effect only when OpenResult opens the
    // data set again.
    if (ResultIsBrowsing())
        RefreshResult();
    NotifyPropertyChanged(QStringLiteral("ShowRecordNumbers"));
}

// As on the Data tab: a count on the main thread would hold a large result's first rows
// back, so the count asked for runs in the background; off, the data set keeps its default,
// a background count as well.
void TDorvaneSQLViewModel::SetShowRecordCount(bool value)
{
    FShowRecordCount = value;
    FQuery->SetRecordCounting(false);
    if (value)
        FQuery->SetBackgroundRecordCounting(true);
}

void TDorvaneSQLViewModel::SetQueryStatus(const QString& value)
{
    if (value == FQueryStatus)
        return;
    FQueryStatus = value;
    NotifyPropertyChanged(QStringLiteral("QueryStatus"));
}

void TDorvaneSQLViewModel::SetRecordNumberStatus(const QString& value)
{
    if (value == FRecordNumberStatus)
        return;
    FRecordNumberStatus = value;
    NotifyPropertyChanged(QStringLiteral("RecordNumberStatus"));
}

void TDorvaneSQLViewModel::SetRowsAffectedStatus(const QString& value)
{
    if (value == FRowsAffectedStatus)
        return;
    FRowsAffectedStatus = value;
    NotifyPropertyChanged(QStringLiteral("RowsAffectedStatus"));
}

void TDorvaneSQLViewModel::SetScriptProgress(const QString& value)
{
    if (value == FScriptProgress)
        return;
    FScriptProgress = value;
    NotifyPropertyChanged(QStringLiteral("ScriptProgress"));
}

void TDorvaneSQLViewModel::ClearStatus()
{
    SetQueryStatus(QString());
    SetRecordNumberStatus(QString());
    SetRowsAffectedStatus(QString());
}

void TDorvaneSQLViewModel::SetSelected(bool value)
{
    TViewModel::SetSelected(value);
    ClearStatus();
}

// --- Commands that run SQL ----------------------------------------------------------------

void TDorvaneSQLViewModel::ExecuteSQL()
{
    ExecuteScript(FSelectedSQL);
}

void TDorvaneSQLViewModel::ExecuteSQLCurrentLine()
{
    ExecuteScript(FCurrentSQLLine);
}

void TDorvaneSQLViewModel::ExecuteSQLCurrentStatement()
{
    ExecuteScript(GetCurrentSQLStatement());
}

void TDorvaneSQLViewModel::ExplainQueryPlan()
{
    if (OnExplainQueryPlan.Assigned())
        OnExplainQueryPlan(this);
}

void TDorvaneSQLViewModel::ShowSQLResults()
{
    if (OnShowSQLResults.Assigned())
        OnShowSQLResults(this);
}

QString TDorvaneSQLViewModel::GetCurrentSQLStatement()
{
    QString sql;
    if (OnGetCurrentSQLStatement.Assigned())
        OnGetCurrentSQLStatement(this, sql);
    return sql;
}

// --- Handlers ---------------------------------------------------------------------------

void TDorvaneSQLViewModel::DropFile(TObject*, const QString& FileName)
{
    Open(FileName);
}

void TDorvaneSQLViewModel::MetadataChange(TObject* Sender)
{
    const auto* model = dynamic_cast<TDLSQLiteMetadata*>(Sender);
    // The cheap tests come first; splitting and checking the statement is left for the case where
    // the event concerns this result's own database.
    if (!model || !FQuery->Active() || FRefreshPending || !DorvaneBaseSettings()->GetAutoRefreshData())
        return;
    if (model->GetDatabase() != FQuery->Database() || !ResultIsSingleRowStatement())
        return;
    CheckForChanges();
}

void TDorvaneSQLViewModel::TypeMappingsChanged(TObject*)
{
    // Goes straight to the request, so neither the version comparison nor the auto-refresh setting
    // can hold it back.
    if (ResultIsBrowsing())
        RequestRefresh();
}

void TDorvaneSQLViewModel::QueryAborted(TObject*)
{
    FQueryAborted = true;
}

// --- Result refresh ---------------------------------------------------------------------

bool TDorvaneSQLViewModel::ResultIsBrowsing() const
{
    // Active alone is not enough: a row being edited or inserted puts the data set in another
    // state, and a re-query would then discard the input.
    return FQuery->Active() && FQuery->State() == dsBrowse;
}

// The result's text is one statement that returns rows: only such a result can be
// re-queried without running anything else.
bool TDorvaneSQLViewModel::ResultIsSingleRowStatement() const
{
    if (!ResultIsBrowsing() || !FQuery->Database())
        return false;
    const QString sql = FQuery->SQL().join(u'\n');
    QStringList statements;
    SplitSQLScript(sql, statements);
    // "SELECT 1; DELETE FROM t" splits into two statements and is refused. A text that yields no
    // piece passes the count and is left to HasSQLCursor.
    return statements.size() < 2 && FQuery->Database()->HasSQLCursor(sql);
}

// The 100 ms poll. A refresh that met another window keeps its request pending; once the
// main window is active again the poll queues it anew, so a dialog never leaves the
// result stale.
bool TDorvaneSQLViewModel::Poll()
{
    try {
        // A tab in the background does no checks; changes made meanwhile still differ from the
        // baselines and are found once it is selected.
        if (!Selected())
            return true;
        // With a request pending there is nothing to compare, as the coming re-query reads the
        // current data anyway.
        if (FRefreshPending) {
            if (!FRefreshing && IsMainFormActive())
                FAsync->DoLater(TThreadMethod(this, &TDorvaneSQLViewModel::RefreshResult), toIfNotQueued);
            return true;
        }
        CheckForChanges();
    } catch (const std::exception& e) {
        TLogging::Log(QStringLiteral("SQL result change check failed"), QString::fromUtf8(e.what()));
    }
    return true;
}

void TDorvaneSQLViewModel::CheckForChanges()
{
    if (!IsMainFormActive() || FRefreshPending || !DorvaneBaseSettings()->GetAutoRefreshData())
        return;
    if (!ResultIsSingleRowStatement())
        return;
    const TDLSQLiteDatabase* database = FQuery->Database();
    // A difference in a single value is enough to ask for a refresh.
    if (database->SchemaVersion() == FLastSchemaVersion && database->DataVersion() == FLastDataVersion &&
        database->GetTotalChanges() == FLastChanges)
        return;
    // While a grid editor has the focus nothing is requested and the baselines stay, so a later
    // poll sees the same difference and refreshes after the focus has left.
    if (!GridEditorHasFocus())
        RequestRefresh();
}

void TDorvaneSQLViewModel::RequestRefresh()
{
    // Set before queuing and cleared only when a refresh has run, which lets Poll queue the call
    // again if RunRefresh had to give up.
    FRefreshPending = true;
    FAsync->DoLater(TThreadMethod(this, &TDorvaneSQLViewModel::RefreshResult), toIfNotQueued);
}

// Queued and immediate refreshes. The job service drops what a queued call raises, so
// failures are logged here; the result then is closed.
void TDorvaneSQLViewModel::RefreshResult()
{
    try {
        RunRefresh();
    } catch (const std::exception& e) {
        TLogging::Log(QStringLiteral("SQL result refresh failed"), QString::fromUtf8(e.what()));
        throw;
    }
}

void TDorvaneSQLViewModel::RunRefresh()
{
    const TActiveFormKind active = ActiveFormKind();
    // Leaves FRefreshPending as it is, so a request made while another window is active survives
    // for the poll.
    if (active != TActiveFormKind::MainForm && active != TActiveFormKind::SettingsEditor)
        return;
    // Closing the data set during a running refresh or read would pull it away from under that
    // work, so the call is put off.
    if (FRefreshing || FQuery->Reading()) {
        RequestRefresh();
        return;
    }
    TDLSQLiteDatabase* database = FQuery->Database();
    if (!database)
        return;
    FRefreshing = true;
    // Read before the re-query: a change that arrives while it runs differs from these values and
    // causes another refresh instead of being missed.
    const QString schemaVersion = database->SchemaVersion();
    const QString dataVersion = database->DataVersion();
    const std::int64_t changes = database->TotalChanges();
    FQuery->DisableControls();
    // Runs on every way out from here, exceptions included, so the controls are enabled again and
    // no flag stays set. The baselines move on even when the reopening failed, which keeps the
    // poll from reacting to the same change again.
    const TScopeExit done([&]() noexcept {
        FRefreshing = false;
        FLastSchemaVersion = schemaVersion;
        FLastDataVersion = dataVersion;
        FLastChanges = changes;
        FQuery->EnableControls();
        FRefreshPending = false;
    });
    // Taken before Close, since the position is lost with the open result.
    const TBookmark bookmark = FQuery->Active() ? FQuery->GetBookmark() : TBookmark();
    // A statement that no longer prepares, for example after its table was dropped, takes the
    // other branch, which only closes the result.
    if (FQuery->Active() && database->IsPreparableSQL(FQuery->SQL().join(u'\n'))) {
        FQuery->SetKeepOrderClause(true);
        FQuery->Close();
        FQuery->SetCacheBlobs(FShowImages);
        try {
            OpenResult();
        } catch (const std::exception&) {
            // The result disappears silently, as when its statement no longer prepares.
            FQuery->Close();
        }
    } else {
        FQuery->Close();
    }
    // The row may be gone after the re-query, hence the trying form. The bookmark is empty when no
    // result was open.
    if (FQuery->Active() && !bookmark.isEmpty())
        FQuery->TryGotoBookmark(bookmark);
}

void TDorvaneSQLViewModel::OpenResult()
{
    OpenDataSetWithColumns(*FQuery, nullptr, QString(), FShowRecordNumbers);
}
