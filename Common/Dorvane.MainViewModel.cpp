/*
 * Builds and tears down the main model: engine library, open-database list, actions and menus,
 * workspace tabs, tree adapter, and the bindings between them and the settings. The constructor
 * creates these in dependency order. The destructor first stops queued work, then saves what
 * depends on live objects, and finally removes bindings and frees the parts. Between those two
 * points the model answers the completion popup's name requests from the current metadata's
 * connection, finds or creates workspace tabs by kind, and decides when an update check is due.
 * The splash screen, settings editor and update check can be supplied from outside through
 * process-wide hooks, which the constructor or queued and timed calls consult.
 */
#include "Dorvane.MainViewModel.h"

#include "Dorvane.ColumnsCache.h"
#include "Dorvane.DbCache.h"
#include "Dorvane.DbCacheSettings.Intf.h"
#include "Dorvane.FileAssociations.h"
#include "Dorvane.HelpAboutViewModel.h"
#include "Dorvane.MetadataList.h"
#include "Dorvane.Settings.h"
#include "Dorvane.StartupSettings.Intf.h"
#include "Dorvane.TreeViewAdapter.SQLiteMetadata.h"
#include "Dorvane.Workspace.Intf.h"
#include "Kiv.Binding.Properties.h"
#include "Kiv.Data.ExceptionDisplay.h"
#include "Kiv.Data.Identifier.h"
#include "Kiv.Data.SQLLiterals.h"
#include "Kiv.DataSearch.h"
#include "Kiv.DbCommon.TypeMappingExt.h"
#include "Kiv.KeyValueSettings.Intf.h"
#include "Kiv.SQLite3.Driver.Hack.Extensions.h"
#include "Kiv.SQLite3.ExtensionsExt.h"
#include "Kiv.SQLite3.Parser.h"
#include "Kiv.System.Async.h"
#include "Kiv.System.Logging.h"
#include "Kiv.System.SmartReferences.h"
#include "Kiv.System.SysUtils.h"
#include "Kiv.System.ThreadTimer.h"
#include "Kiv.System.Version.h"
#include "Kiv.UI.UxGuide.Intf.h"
#include "Kiv.UI.ViewFactory.h"
#include "Kiv.VersionCheck.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QLocale>
#include <QMetaProperty>

#include <utility>
#include <vector>

namespace {

// The hook lives in a function-local static, so it is constructed on first use and can be
// installed before any model exists. An empty hook is valid, and callers test it before calling.
// The two accessors below follow the same pattern.
TDorvaneMainViewModel::THook& ShowSplashScreenHook()
{
    static TDorvaneMainViewModel::THook hook;
    return hook;
}

TDorvaneMainViewModel::THook& BuildSettingsEditorHook()
{
    static TDorvaneMainViewModel::THook hook;
    return hook;
}

TDorvaneMainViewModel::TUpdateCheckStarter& UpdateCheckStarter()
{
    static TDorvaneMainViewModel::TUpdateCheckStarter starter;
    return starter;
}

// One key serves both directions: the constructor reads the time of the last check from it and the
// destructor writes it back.
const QString LastUpdateCheckKey = QStringLiteral("LastUpdateCheck");

// SQLite itself supplies the main and temp schemas of a connection; other schema names come from
// ATTACH. The attached-database count and the remembered list both rely on this split.
bool IsMainOrTemp(const QString& schema)
{
    return SameQualifiedName(schema, QStringLiteral("main"), false) ||
           SameQualifiedName(schema, QStringLiteral("temp"), false);
}

// The settings as a QObject, for bindings by name; null while none is installed.
QObject* SettingsObject()
{
    return ApplicationSettings();
}

} // namespace

// --- Notifier ------------------------------------------------------------------------

TMainViewModelNotifier::TMainViewModelNotifier(TDorvaneMainViewModel* owner) : FOwner(owner)
{
    // Registers this object and method as a pair. The destructor must pass the same pair to take
    // the registration back, or a later notification would reach a dead notifier.
    AddDestroyObserver(TNotifyEvent(this, &TMainViewModelNotifier::Notification));
}

TMainViewModelNotifier::~TMainViewModelNotifier()
{
    RemoveDestroyObserver(TNotifyEvent(this, &TMainViewModelNotifier::Notification));
}

// Receives the object being destroyed and clears the model's pointer to it, so that no dangling
// data set or field remains. The object is compared by address and not dereferenced here. Once the
// owner has been set to null, notifications are ignored, which the model's destructor uses.
void TMainViewModelNotifier::Notification(TObject* component)
{
    if (!FOwner || !component)
        return;
    if (component == FOwner->FCurrentDataSet) {
        // The data set takes its listeners with it.
        FOwner->FCurrentDataSet = nullptr;
        // Unlike the destructor, this path does not call UnhookDataSet, because there is nothing
        // left to detach from.
        return;
    }
    if (component == FOwner->FCurrentField)
        FOwner->FCurrentField = nullptr;
}

// --- Construction and destruction ----------------------------------------------------

TDorvaneMainViewModel::TDorvaneMainViewModel()
{
    // 2-4
    FComponentNotifier = std::make_unique<TMainViewModelNotifier>(this);
    FQuoteChars = qcBrackets;
    FCapitalization = cpUpperCase;
    FTreePopupMenuVisible = false;
    FAsync = CreateAsync();
    FAsyncEnableActionsPending = false;

    // 5: a single running copy comes with the hand-over; until then every process stays
    // and shows its splash screen.
    if (ShowSplashScreenHook())
        ShowSplashScreenHook()();

    // 6
    FMetadataList.reset(new TMetadataList);

    // 7-10: an empty setting stays empty; the driver then takes the program's folder's
    // engine or the system's.
    TSQLite3Driver* driver = SQLite3DriverList()->SQLite3Driver();
    // The configured value is kept apart from the library actually chosen: FSQLiteLibrary later
    // receives the setting as it stands, not the result of ChooseEngineLibrary.
    const QString configured = DorvaneBaseSettings()->GetSQLiteLibrary();
    driver->sqlite3drv_load_library(SQLite3DriverList()->ChooseEngineLibrary(configured));
    // Either encryption interface is enough here, while the next flag needs the second one. An
    // engine with only the v2 interface sets both flags, one with only the first sets just this
    // flag, and with no engine loaded both are false without the driver being asked.
    FSupportsEncryption = driver->DriverLoaded() && (driver->sqlite3drv_supports_encryption() ||
                                                     driver->sqlite3drv_supports_encryption_v2());
    FSupportsEncryptionV2 = driver->DriverLoaded() && driver->sqlite3drv_supports_encryption_v2();
    FSQLiteLibrary = configured;
    UpdateDriverDescription();

    // 11
    FTypeMappings.reset(new TDLTypeMappingsExt);
    FFileAssociations.reset(new TFileAssociationList);

    // 12
    SetTitle(TitleForVersion(GetVersionInfo(QCoreApplication::applicationFilePath())->FileVersion()));

    // 13-14
    FActions.reset(new TKivActionList);
    CreateActions();
    ResolveActions();
    FMainMenu.reset(new TKivMenu);
    FToolbarMenu.reset(new TKivMenu);
    FTreePopupMenu.reset(new TKivMenu);
    FMainDataPopupMenu.reset(new TKivMenu);
    FDataPopupMenu.reset(new TKivMenu);
    FSQLPopupMenu.reset(new TKivMenu);
    FSQLTabPopupMenu.reset(new TKivMenu);
    FLogTabPopupMenu.reset(new TKivMenu);
    FTextPopupMenu.reset(new TKivMenu);
    FExtensionPopupMenu.reset(new TKivMenu);
    CreateMainMenu();
    CreateMainToolbar();
    CreateTreePopupMenu();
    CreateMainDataPopupMenu();
    CreateDataPopupMenu();
    CreateSQLPopupMenu();
    CreateSQLTabPopupMenu();
    CreateLogTabPopupMenu();
    CreateTextPopupMenu();
    CreateExtensionPopupMenu();

    // 15
    TPropertyBinding* binding = PropertyBinding();
    // These bindings feed the current metadata and object from the database list to this model.
    // CurrentConnection and, through it, the completion lists depend on the current metadata.
    binding->Add(FMetadataList.get(), QStringLiteral("CurrentMetadata"), this,
                 QStringLiteral("CurrentMetadata"));
    binding->Add(FMetadataList.get(), QStringLiteral("CurrentObject"), this, QStringLiteral("CurrentObject"));

    // 16
    FTreeViewAdapter.reset(new TTreeViewAdapterSQLiteMetadata);
    // The adapter works on the list owned by this model, so the destructor releases the adapter
    // before the list.
    FTreeViewAdapter->SetMetadataList(FMetadataList.get());
    if (QObject* settings = SettingsObject())
        for (const char* name : {"ShowObjectDetails", "GroupObjectsByType", "GroupObjectsByAttached",
                                 "ShowRecordCounts", "ShowSystemTables", "ShowShadowTables"})
            binding->Add(settings, QLatin1String(name), FTreeViewAdapter.get(), QLatin1String(name));

    // 17-18
    FViewModels.reset(new TViewModelList);
    // The tabs are created before completion is hooked; both steps need the model's earlier parts
    // to exist.
    CreateWorkspaceViewModels();
    HookCodeCompletion();

    // 19
    FDataSearch.reset(new TDataSearch);

    // 20-21: the options form is the view layer's; it builds it through the hook.
    if (auto guide = FindService<IUxGuide>()) {
        // The guide is kept only when it can report changes. FUxGuide therefore stays null for any
        // other guide, and the destructor then has no observer to remove.
        if (auto* notify = dynamic_cast<INotifyPropertyChanged*>(guide.get())) {
            notify->AddObserver(TPropertyChangedEvent(this, &TDorvaneMainViewModel::UxGuideChanged));
            FUxGuide = guide;
        }
    }

    // 22
    if (QObject* settings = SettingsObject()) {
        binding->Add(settings, QStringLiteral("TypeMappings"), this, QStringLiteral("TypeMappings"));
        binding->Add(settings, QStringLiteral("FileAssociations"), this, QStringLiteral("FileAssociations"));
    }

    // 23
    FUpdateTimer.reset(new TThreadTimer);
    // The first interval is 5 seconds; UpdateTimerTimer lengthens it to a minute once it has run.
    FUpdateTimer->SetInterval(5000);
    FUpdateTimer->SetOnTimer(TNotifyEvent(this, &TDorvaneMainViewModel::UpdateTimerTimer));

    // 24
    SetLastUpdateCheck(ReadLastUpdateCheck(KeyValueSettings()->GetValues(LastUpdateCheckKey)));

    // 25: the periodic autosave joins with the saving of SQL tabs.
    FAsync->DoLater(TThreadMethod(this, &TDorvaneMainViewModel::BuildSettingsEditor), toIfNotQueued);
    // Queued after the stored time was restored just above, since CheckUpdateDue measures from
    // that time. Without it, a missing time would count as a check that is long overdue.
    FAsync->DoLater(TThreadMethod(this, &TDorvaneMainViewModel::CheckUpdateDue), toIfNotQueued);
}

// The order matters throughout. Queued work stops first, values that need live objects are saved
// next, then hooks, observers and bindings go, and the owned parts are released last. Moving a
// release upwards can leave a later step with a null or freed object.
TDorvaneMainViewModel::~TDorvaneMainViewModel()
{
    // 1: nothing queued may reach a half-destroyed object.
    FAsync->StopAllTasks();
    // The guide's observer is still registered at this point, so UxGuideChanged tests FAsync
    // before it queues anything.
    FAsync.reset();
    // 2
    UnhookCodeCompletion();
    // 3
    KeyValueSettings()->SetValues(LastUpdateCheckKey, WriteLastUpdateCheck(LastUpdateCheck()));
    // 4
    if (auto* notify = dynamic_cast<INotifyPropertyChanged*>(FUxGuide.get()))
        notify->RemoveObserver(TPropertyChangedEvent(this, &TDorvaneMainViewModel::UxGuideChanged));
    FUxGuide.reset();
    // 5-6: while the list still holds every database.
    if (DorvaneBaseSettings()->GetRememberOpenDatabases())
        RememberOpenDatabases();
    // Runs whether or not open databases are remembered; the automatic extensions are stored on
    // their own.
    StoreAutoExtensions();
    // 7
    if (FCurrentDataSet)
        UnhookDataSet(FCurrentDataSet);
    // The pointers are cleared before the notifier goes, so no later step can use an object this
    // model does not own.
    FCurrentDataSet = nullptr;
    FCurrentField = nullptr;
    FCurrentGrid = nullptr;
    // 8
    FComponentNotifier->SetOwner(nullptr);
    // Clearing the owner first makes a late notification return at once; releasing the notifier
    // then removes its destroy observer.
    FComponentNotifier.reset();
    // 9
    if (TPropertyBinding* binding = PropertyBinding()) {
        // Both objects are ends of bindings added in the constructor. The bindings must go while
        // the objects still exist, otherwise a later settings change could write to freed memory.
        binding->RemoveBindingsForObject(this);
        binding->RemoveBindingsForObject(FTreeViewAdapter.get());
    }
    if (FClipboardConnection)
        QObject::disconnect(FClipboardConnection);
    FTreeViewAdapter.reset();
    FMetadataList.reset();
    FActions.reset();
    FMainMenu.reset();
    FToolbarMenu.reset();
    FTreePopupMenu.reset();
    FDataPopupMenu.reset();
    FMainDataPopupMenu.reset();
    FSQLPopupMenu.reset();
    FSQLTabPopupMenu.reset();
    FLogTabPopupMenu.reset();
    FTextPopupMenu.reset();
    FViewModels.reset();
    FExtensionPopupMenu.reset();
    FTypeMappings.reset();
    FFileAssociations.reset();
    FUpdateTimer.reset();
    FDataSearch.reset();
}

QString TDorvaneMainViewModel::TitleForVersion(const QString& fileVersion)
{
    const QStringList parts = fileVersion.split(QLatin1Char('.'));
    QString version;
    if (fileVersion.isEmpty())
        version = QStringLiteral("6.0");
    else if (parts.size() >= 2)
        version = parts[0] + QLatin1Char('.') + parts[1];
    else
        version = fileVersion;
    return QStringLiteral("Dorvane Kestrin ") + version + QStringLiteral(" (x64)");
}

// Tries ISO text first, then the system locale's short and long formats, so times saved in a local
// format can still be read. Blank or unreadable text gives a null time, which CheckUpdateDue
// treats as never checked.
QDateTime TDorvaneMainViewModel::ReadLastUpdateCheck(const QString& text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return {};
    QDateTime value = QDateTime::fromString(trimmed, Qt::ISODate);
    if (!value.isValid())
        value = QLocale::system().toDateTime(trimmed, QLocale::ShortFormat);
    if (!value.isValid())
        value = QLocale::system().toDateTime(trimmed, QLocale::LongFormat);
    return value.isValid() ? value : QDateTime();
}

// Writes ISO text, the first format ReadLastUpdateCheck tries, so the value survives a change of
// system locale. This format has no milliseconds, so a time read back may be up to a second
// earlier. An invalid time becomes an empty string.
QString TDorvaneMainViewModel::WriteLastUpdateCheck(const QDateTime& value)
{
    return value.isValid() ? value.toString(Qt::ISODate) : QString();
}

void TDorvaneMainViewModel::UpdateDriverDescription()
{
    TSQLite3Driver* driver = SQLite3DriverList()->SQLite3Driver();
    const QString description = driver->DriverLoaded() ? driver->GetDescription() : QStringLiteral("<none>");
    SetDriverDescription(QStringLiteral("SQLite library: ") + description);
    TLogging::Log(QStringLiteral("SQLite library: ") + description);
}

void TDorvaneMainViewModel::ViewClose(TObject* /*Sender*/)
{
    Free();
}

void TDorvaneMainViewModel::Execute()
{
    if (OnExecute.Assigned())
        OnExecute(this);
}

// --- Hooks and the process-wide time -------------------------------------------------

TDorvaneMainViewModel::THook TDorvaneMainViewModel::SetShowSplashScreenHook(THook hook)
{
    // Returns the hook that was installed before, so a caller can put it back later. The two
    // setters below do the same.
    return std::exchange(ShowSplashScreenHook(), std::move(hook));
}

TDorvaneMainViewModel::THook TDorvaneMainViewModel::SetBuildSettingsEditorHook(THook hook)
{
    return std::exchange(BuildSettingsEditorHook(), std::move(hook));
}

TDorvaneMainViewModel::TUpdateCheckStarter
TDorvaneMainViewModel::SetUpdateCheckStarter(TUpdateCheckStarter starter)
{
    return std::exchange(UpdateCheckStarter(), std::move(starter));
}

// The time belongs to the process, not to this object: it is read from and written to the
// version-check module, so code there and this model see the same value.
QDateTime TDorvaneMainViewModel::LastUpdateCheck()
{
    return LastVersionCheckTime();
}

void TDorvaneMainViewModel::SetLastUpdateCheck(const QDateTime& value)
{
    SetLastVersionCheckTime(value);
}

void TDorvaneMainViewModel::BuildSettingsEditor()
{
    if (BuildSettingsEditorHook())
        BuildSettingsEditorHook()();
}

// A change in the guide rebuilds the settings editor through the queue rather than inside the
// notification. The test guards the stretch of the destructor where the queue is gone but the
// observer is still attached.
void TDorvaneMainViewModel::UxGuideChanged(TObject* /*Sender*/, const QString& /*PropertyName*/)
{
    if (FAsync)
        FAsync->DoLater(TThreadMethod(this, &TDorvaneMainViewModel::BuildSettingsEditor), toIfNotQueued);
}

// --- Update check --------------------------------------------------------------------

void TDorvaneMainViewModel::UpdateTimerTimer(TObject* /*Sender*/)
{
    CheckUpdateDue();
    // The constructor's 5000 ms applies to the first tick; from here on the check repeats once a
    // minute. Setting the same value again on later ticks changes nothing.
    FUpdateTimer->SetInterval(60000);
}

// Reached both from the constructor's queued call and from the timer. A setting of zero or less
// switches the automatic check off.
void TDorvaneMainViewModel::CheckUpdateDue()
{
    const int days = DorvaneBaseSettings()->GetCheckUpdateDays();
    if (days <= 0)
        return;
    const QDateTime last = LastUpdateCheck();
    // Milliseconds are divided by 86400000, the length of a day. With no valid last time the
    // result is a billion days, far above any sensible setting. A last time in the future gives a
    // negative number, so nothing starts.
    const double elapsedDays =
        last.isValid() ? double(last.msecsTo(QDateTime::currentDateTime())) / 86400000.0 : 1.0e9;
    // The comparison is strict: with a setting of 7, a last check 691200000 ms ago gives 8.0 and
    // starts one, while exactly 7.0 does not yet.
    if (elapsedDays > days)
        StartUpdateCheck(true);
}

// An installed starter replaces the built-in check entirely and receives the same information. The
// automatic flag is passed on unchanged, so the receiver can tell a scheduled check from a
// requested one.
void TDorvaneMainViewModel::StartUpdateCheck(bool automatic)
{
    TUpdateInfo info = DefaultUpdateInfo(QStringLiteral("Dorvane Kestrin (x64)"));
    info.CompanyName = QStringLiteral("Velkor Software");
    if (UpdateCheckStarter())
        UpdateCheckStarter()(info, automatic);
    else
        CheckForUpdates(automatic, info);
}

// --- Operations ------------------------------------------------------------------------

int TDorvaneMainViewModel::AttachedDatabaseCount(const TDLSQLiteDatabase* connection)
{
    if (!connection)
        return 0;
    // For schemas main, temp and aux the count is 1. A null connection counts as zero.
    QStringList schemas;
    connection->GetDatabaseNames(schemas);
    int count = 0;
    for (const QString& schema : schemas)
        if (!IsMainOrTemp(schema))
            ++count;
    return count;
}

// Returns the bare table name and drops the schema: a first table of aux.orders gives orders.
QString TDorvaneMainViewModel::FirstTableName(const QString& sql)
{
    TSQLiteParser parser;
    parser.SetSQL(sql);
    QString schema;
    QString name;
    SplitQualifiedName(parser.GetFirstTableName(), schema, name);
    return name;
}

void TDorvaneMainViewModel::LoadAutoExtensions()
{
    const TExtensionListExt* extensions = DorvaneDbCacheSettings()->GetAutoExtensions();
    if (!extensions)
        return;
    TSQLite3Driver* driver = SQLite3DriverList()->SQLite3Driver();
    for (int i = 0; i < extensions->Count(); ++i) {
        const TSQLiteExtension* extension = extensions->Items(i);
        if (!extension)
            continue;
        // The try block sits inside the loop, so an extension that fails to load is reported and
        // the remaining ones still get their turn.
        try {
            driver->sqlite3drv_auto_load_extension(extension->FileName(), extension->EntryPoint());
        } catch (...) {
            HandleCurrentException();
        }
    }
}

void TDorvaneMainViewModel::StoreAutoExtensions()
{
    // The list of automatic extensions is reachable only through this derived driver class. If the
    // cast fails, the copy stays empty and that empty list is what gets stored.
    const auto* driver =
        dynamic_cast<const TSQLite3DriverHackExtensions*>(SQLite3DriverList()->SQLite3Driver());
    TOwned<TExtensionListExt> copy(new TExtensionListExt);
    if (driver)
        copy->Assign(driver->AutoExtensions());
    DorvaneDbCacheSettings()->SetAutoExtensions(copy.get());
}

// Writes one cache entry per open database, with its attached databases nested inside, then prunes
// the saved column choices. It reads the live list, so it must run before FMetadataList is
// released.
void TDorvaneMainViewModel::RememberOpenDatabases()
{
    if (!FMetadataList)
        return;
    const bool rememberKeys = DorvaneBaseSettings()->GetRememberEncryptionKeys();
    TOwned<TDbCache> cache(new TDbCache);
    cache->BeginUpdate();
    for (int i = 0; i < FMetadataList->Count(); ++i) {
        TDLSQLiteDatabaseExt* connection = FMetadataList->DatabaseAt(i);
        if (!connection)
            continue;
        TOwned<TDbCacheItem> item(new TDbCacheItem);
        item->SetFileName(connection->FileName());
        item->SetAliasName(connection->AliasName());
        item->SetOpenReadOnly(connection->OpenReadOnly());
        // Keys enter the cache only when the user's setting allows it, here for the main schema
        // and below for each attached one. They are converted from bytes to an SQL literal so that
        // they can be held as text.
        if (rememberKeys)
            item->SetEncryptionKey(BytesToSQLLiteral(connection->GetEncryptionKeys(QStringLiteral("main"))));
        item->Extensions()->Assign(connection->Extensions());
        item->SetLayout(FMetadataList->GetLayout(connection->AliasName()));
        // The diagram layout sits in the same layout store under a key derived from the alias,
        // apart from the ordinary layout saved under the alias itself.
        item->SetDiagramLayout(FMetadataList->GetLayout(DiagramLayoutKey(connection->AliasName())));
        QStringList schemas; // name=file rows
        connection->GetDatabases(schemas);
        for (const QString& row : schemas) {
            // Splits at the first equals sign only, so a file name may contain one:
            // aux=/data/a=b.db gives schema aux and file /data/a=b.db. A row without the sign is
            // taken as a schema name with an empty file.
            const qsizetype equals = row.indexOf(QLatin1Char('='));
            const QString schema = equals < 0 ? row : row.left(equals);
            // The main file is already recorded on the entry itself, and temp has no file worth
            // reopening.
            if (IsMainOrTemp(schema))
                continue;
            TOwned<TDbItem> attached(new TDbItem);
            attached->SetAliasName(schema);
            attached->SetFileName(equals < 0 ? QString() : row.mid(equals + 1));
            if (rememberKeys)
                attached->SetEncryptionKey(BytesToSQLLiteral(connection->GetEncryptionKeys(schema)));
            // Ownership moves into the entry's list, so attached must not be used after this line.
            item->DbItems()->Add(std::move(attached));
        }
        cache->Add(std::move(item));
    }
    cache->EndUpdate();
    DorvaneDbCacheSettings()->SetDbCache(cache.get());

    // Column choices survive only for tables that still exist in an open database.
    TColumnsCache* columns = DorvaneDbCacheSettings()->GetColumnsCache();
    if (!columns)
        return;
    // Runs backwards because deleting an entry shifts those after it; going forwards would skip
    // the one that follows each deletion.
    for (int i = columns->Count() - 1; i >= 0; --i) {
        const TColumnsCacheItem* entry = columns->Items(i);
        TDLSQLiteMetadata* model = entry ? FMetadataList->FindAlias(entry->AliasName()) : nullptr;
        TMetadataBaseItem* found = nullptr;
        // Null entries, aliases with no open database and tables no longer found are all dropped.
        // The model is tested first, so FindObject is not called on null.
        if (!model || !model->FindObject(entry->TableName(), found))
            columns->Delete(i);
    }
}

// --- Workspace tabs ------------------------------------------------------------------

void TDorvaneMainViewModel::CreateWorkspaceViewModels()
{
    for (TWorkspaceTabKind kind : WorkspaceTabKinds) {
        const QMetaObject* tabClass = WorkspaceTabClass(kind);
        if (!tabClass)
            continue;
        // The meta-object can create the tab only if its class has an invokable constructor
        // without arguments. Otherwise the result is null and that kind is left out.
        auto* tab = qobject_cast<TViewModel*>(tabClass->newInstance());
        if (tab)
            FViewModels->Add(tab);
    }
}

// Returns the first tab whose class is, or derives from, the class registered for the kind. Null
// means the kind has no class, no such tab exists or the list is gone.
TViewModel* TDorvaneMainViewModel::FindViewModel(TWorkspaceTabKind kind) const
{
    const QMetaObject* tabClass = WorkspaceTabClass(kind);
    if (!tabClass || !FViewModels)
        return nullptr;
    for (int i = 0; i < FViewModels->Count(); ++i) {
        TViewModel* tab = FViewModels->Items(i);
        if (tab && tab->metaObject()->inherits(tabClass))
            return tab;
    }
    return nullptr;
}

// Selects the tab of this kind and creates it first if it is missing, so repeated calls reuse the
// same tab. A kind without a class, or one that cannot be created, leaves the selection alone.
void TDorvaneMainViewModel::ShowViewModel(TWorkspaceTabKind kind)
{
    TViewModel* tab = FindViewModel(kind);
    if (!tab) {
        const QMetaObject* tabClass = WorkspaceTabClass(kind);
        if (!tabClass)
            return;
        tab = qobject_cast<TViewModel*>(tabClass->newInstance());
        if (!tab)
            return;
        FViewModels->Add(tab);
    }
    FViewModels->SetSelected(tab);
}

// Looks the design tab up and creates it only on request. Unlike ShowViewModel it does not select
// the tab, so background work can use it without moving the user away.
TViewModel* TDorvaneMainViewModel::DesignViewModel(bool create)
{
    TViewModel* design = FindViewModel(TWorkspaceTabKind::Design);
    if (design || !create || !FViewModels)
        return design;
    const QMetaObject* designClass = WorkspaceTabClass(TWorkspaceTabKind::Design);
    if (!designClass)
        return nullptr;
    design = qobject_cast<TViewModel*>(designClass->newInstance());
    if (design)
        FViewModels->Add(design);
    return design;
}

void TDorvaneMainViewModel::RefreshDesignChangeScript()
{
    if (!FViewModels)
        return;
    // The method is called by name through the meta-object, so this model needs only the
    // TViewModel base; renaming it in the tab class would break the call without a compile error.
    if (TViewModel* design = DesignViewModel(true))
        QMetaObject::invokeMethod(design, "RefreshChangeScript");
}

namespace {

using TCompletionRoute = std::pair<const char*, QVariant>;

// The popup's ten name-list events and this model's answers to them.
std::vector<TCompletionRoute> CompletionRoutes(TDorvaneMainViewModel* model)
{
    using VM = TDorvaneMainViewModel;
    // Nine events share one signature and are wrapped here. The field-name event also takes a
    // table name, so it has its own type and is built separately in the table.
    const auto names = [model](void (VM::*method)(TObject*, QStringList&)) {
        return QVariant::fromValue(TGetNamesEvent(model, method));
    };
    return {
        {"OnGetDatabases", names(&VM::CompletionGetDatabases)},
        {"OnGetSavepoints", names(&VM::CompletionGetSavepoints)},
        {"OnGetCollations", names(&VM::CompletionGetCollations)},
        {"OnGetFunctions", names(&VM::CompletionGetFunctions)},
        {"OnGetPragmas", names(&VM::CompletionGetPragmas)},
        {"OnGetTableNames", names(&VM::CompletionGetTableNames)},
        {"OnGetViewNames", names(&VM::CompletionGetViewNames)},
        {"OnGetFieldNames", QVariant::fromValue(TGetFieldNamesEvent(model, &VM::CompletionGetFieldNames))},
        {"OnGetIndexNames", names(&VM::CompletionGetIndexNames)},
        {"OnGetTriggerNames", names(&VM::CompletionGetTriggerNames)},
    };
}

// The popup's published event of that name and type; an invalid property when it has none.
QMetaProperty CompletionEvent(const QObject* proposal, const char* name, QMetaType type)
{
    const int index = proposal->metaObject()->indexOfProperty(name);
    if (index < 0)
        return {};
    const QMetaProperty property = proposal->metaObject()->property(index);
    // Requiring the exact type matters because a property write would otherwise try to convert the
    // value. The popup may lack an event; callers then skip it.
    return property.metaType() == type && property.isWritable() ? property : QMetaProperty();
}

// The types are compared before the values are. Extracting the wrong type from a QVariant yields a
// default object, so two unrelated handlers would both come out empty and seem equal.
template <class TEvent>
bool HoldsHandler(const QVariant& current, const QVariant& ours)
{
    return current.metaType() == QMetaType::fromType<TEvent>() && ours.metaType() == current.metaType() &&
           current.value<TEvent>() == ours.value<TEvent>();
}

} // namespace

// Installs this model's handlers on the shared completion popup and binds popup and code templates
// to the settings. The handlers go in before the settings test, so name lists work even when no
// settings are installed.
void TDorvaneMainViewModel::HookCodeCompletion()
{
    QObject* proposal = WorkspaceCompletionProposal();
    QObject* templates = WorkspaceCodeTemplates();
    if (proposal)
        for (const auto& [name, handler] : CompletionRoutes(this))
            if (const QMetaProperty event = CompletionEvent(proposal, name, handler.metaType());
                event.isValid())
                event.write(proposal, handler);
    // Remembered so that UnhookCodeCompletion cleans up the very object that was hooked, rather
    // than asking for the popup again.
    FHookedProposal = proposal;
    QObject* settings = SettingsObject();
    if (!settings)
        return;
    TPropertyBinding* binding = PropertyBinding();
    if (proposal) {
        binding->Add(settings, QStringLiteral("CodeCompletionEnabled"), proposal, QStringLiteral("Enabled"));
        binding->Add(settings, QStringLiteral("CodeCompletionAutoInvoke"), proposal,
                     QStringLiteral("AutoInvoke"));
        binding->Add(settings, QStringLiteral("CodeCompletionDelay"), proposal,
                     QStringLiteral("TimerInterval"));
    }
    if (templates) {
        binding->Add(settings, QStringLiteral("CodeTemplateEnabled"), templates, QStringLiteral("Enabled"));
        binding->Add(settings, QStringLiteral("CodeTemplates"), templates, QStringLiteral("Text"));
    }
}

// Undoes the popup side of HookCodeCompletion: handlers first, then the three bindings. With no
// popup hooked it returns at once, so a second call does nothing.
void TDorvaneMainViewModel::UnhookCodeCompletion()
{
    if (!FHookedProposal)
        return;
    // Only handlers that are still this model's go; another owner's stay.
    for (const auto& [name, handler] : CompletionRoutes(this))
        if (const QMetaProperty event = CompletionEvent(FHookedProposal, name, handler.metaType());
            event.isValid()) {
            // The event is read back at this moment because someone else may have replaced the
            // handler since it was installed. The two branches differ only in the type of the
            // empty event written.
            const QVariant current = event.read(FHookedProposal);
            if (HoldsHandler<TGetNamesEvent>(current, handler))
                event.write(FHookedProposal, QVariant::fromValue(TGetNamesEvent()));
            else if (HoldsHandler<TGetFieldNamesEvent>(current, handler))
                event.write(FHookedProposal, QVariant::fromValue(TGetFieldNamesEvent()));
        }
    // Only the model's own bindings go: the window binds the popup's font as well.
    TPropertyBinding* binding = PropertyBinding();
    if (QObject* settings = SettingsObject(); binding && settings)
        for (const char* names : {"CodeCompletionEnabled|Enabled", "CodeCompletionAutoInvoke|AutoInvoke",
                                  "CodeCompletionDelay|TimerInterval"}) {
            // Each entry holds the settings property and the popup property around a bar:
            // "CodeCompletionDelay|TimerInterval" unbinds the first from the second. The pairs
            // must match those added in HookCodeCompletion, or a binding stays behind.
            const QStringList pair = QString::fromLatin1(names).split(u'|');
            binding->Remove(settings, pair[0], FHookedProposal, pair[1]);
        }
    // Marks the popup as released, which makes further calls return early.
    FHookedProposal = nullptr;
}

// --- Completion name lists ----------------------------------------------------------

void TDorvaneMainViewModel::CompletionGetDatabases(TObject* /*Sender*/, QStringList& List)
{
    // Without a connection the caller's list is left as it was; the other name handlers follow the
    // same rule.
    if (TDLSQLiteDatabase* db = CurrentConnection())
        db->GetDatabaseNames(List);
}

void TDorvaneMainViewModel::CompletionGetSavepoints(TObject* /*Sender*/, QStringList& List)
{
    TDLSQLiteDatabase* db = CurrentConnection();
    if (!db)
        return;
    // This handler builds the list itself, so it clears old entries first, but only once a
    // connection is known to exist.
    List.clear();
    for (int i = 0; i < db->SavepointCount(); ++i)
        List.append(db->GetSavepoint(i));
}

void TDorvaneMainViewModel::CompletionGetCollations(TObject* /*Sender*/, QStringList& List)
{
    if (TDLSQLiteDatabase* db = CurrentConnection())
        db->GetCollationNames(List);
}

void TDorvaneMainViewModel::CompletionGetFunctions(TObject* /*Sender*/, QStringList& List)
{
    if (TDLSQLiteDatabase* db = CurrentConnection())
        db->GetFunctionNames(List);
}

void TDorvaneMainViewModel::CompletionGetPragmas(TObject* /*Sender*/, QStringList& List)
{
    if (TDLSQLiteDatabase* db = CurrentConnection())
        db->GetPragmaNames(List);
}

void TDorvaneMainViewModel::CompletionGetTableNames(TObject* /*Sender*/, QStringList& List)
{
    TDLSQLiteDatabase* db = CurrentConnection();
    if (!db)
        return;
    // The connection returns entries rather than plain names, so they are collected separately and
    // only the names are appended.
    TTableEntries tables;
    db->GetTableNames(tables, false);
    for (const TTableEntry& table : tables)
        List.append(table.Name);
}

void TDorvaneMainViewModel::CompletionGetViewNames(TObject* /*Sender*/, QStringList& List)
{
    if (TDLSQLiteDatabase* db = CurrentConnection())
        db->GetViewNames(List);
}

void TDorvaneMainViewModel::CompletionGetIndexNames(TObject* /*Sender*/, QStringList& List)
{
    if (TDLSQLiteDatabase* db = CurrentConnection())
        db->GetIndexNames(List, false);
}

void TDorvaneMainViewModel::CompletionGetTriggerNames(TObject* /*Sender*/, QStringList& List)
{
    if (TDLSQLiteDatabase* db = CurrentConnection())
        db->GetTriggerNames(List);
}

void TDorvaneMainViewModel::CompletionGetFieldNames(TObject* /*Sender*/, const QString& TableName,
                                                    QStringList& List)
{
    TDLSQLiteDatabase* db = CurrentConnection();
    if (!db)
        return;
    try {
        // Only prepared, never run: the names come from the statement's columns.
        db->GetFieldNamesFromSQL(QStringLiteral("select * from ") + TableName, List);
    } catch (const Exception&) {
        // A failed statement may have left some names behind. The list is emptied and the
        // exception stops here, so a table that cannot be resolved simply offers no fields.
        List.clear();
    }
}

// The shared entry point of the completion handlers. It gives null when no metadata is current, so
// callers must test the result.
TDLSQLiteDatabase* TDorvaneMainViewModel::CurrentConnection() const
{
    return FCurrentMetadata ? FCurrentMetadata->GetDatabase() : nullptr;
}

// --- Opening (the simplest road: one attempt through the open-database list) ---------

void TDorvaneMainViewModel::OpenRecentSQLScript(TObject* /*Sender*/, const QString& FileName)
{
    TViewModel* tab = FindViewModel(TWorkspaceTabKind::SQL);
    // Unlike ShowViewModel, this does not create a missing SQL tab; the request is then dropped.
    if (!tab)
        return;
    // The file name is handed over by calling the tab's Open method by name, and the tab is
    // selected afterwards.
    QMetaObject::invokeMethod(tab, "Open", Q_ARG(QString, FileName));
    FViewModels->SetSelected(tab);
}

void TDorvaneMainViewModel::CopyObjects(TObject* /*Sender*/, TObjectArray /*Selection*/, QObject* /*Source*/,
                                        QObject* /*Target*/)
{
    // Copying schema objects between databases is the commands' work; the binding needs
    // the member now.
}

// --- Published accessors -----------------------------------------------------------

TKivObjectListBase* TDorvaneMainViewModel::GetActionsObject() const
{
    // The accessors from here on lend out pointers for bindings: the model keeps ownership, and
    // callers must neither delete them nor hold them beyond its life. Each list is returned as its
    // common base class.
    return FActions.get();
}
TKivObjectListBase* TDorvaneMainViewModel::GetMainMenuObject() const
{
    return FMainMenu.get();
}
TKivObjectListBase* TDorvaneMainViewModel::GetToolbarMenuObject() const
{
    return FToolbarMenu.get();
}
TKivObjectListBase* TDorvaneMainViewModel::GetTreePopupMenuObject() const
{
    return FTreePopupMenu.get();
}
TKivObjectListBase* TDorvaneMainViewModel::GetDataPopupMenuObject() const
{
    return FDataPopupMenu.get();
}
TKivObjectListBase* TDorvaneMainViewModel::GetMainDataPopupMenuObject() const
{
    return FMainDataPopupMenu.get();
}
TKivObjectListBase* TDorvaneMainViewModel::GetSQLPopupMenuObject() const
{
    return FSQLPopupMenu.get();
}
TKivObjectListBase* TDorvaneMainViewModel::GetSQLTabPopupMenuObject() const
{
    return FSQLTabPopupMenu.get();
}
TKivObjectListBase* TDorvaneMainViewModel::GetLogTabPopupMenuObject() const
{
    return FLogTabPopupMenu.get();
}
TKivObjectListBase* TDorvaneMainViewModel::GetTextPopupMenuObject() const
{
    return FTextPopupMenu.get();
}
TKivObjectListBase* TDorvaneMainViewModel::GetExtensionPopupMenuObject() const
{
    return FExtensionPopupMenu.get();
}
TKivObjectListBase* TDorvaneMainViewModel::GetMetadataListObject() const
{
    return FMetadataList.get();
}
TKivObjectListBase* TDorvaneMainViewModel::GetViewModelsObject() const
{
    return FViewModels.get();
}
QObject* TDorvaneMainViewModel::GetTreeViewAdapterObject() const
{
    // Returned as a plain QObject, unlike the lists above. The pointer is valid until the
    // destructor releases the adapter.
    return FTreeViewAdapter.get();
}
