/*
 * Keeps the program's settings in one TDorvaneSettings object and moves them between memory and a
 * JSON file. Setters notify observers, and on the object that TheSettings points to they also
 * update the grids, the editors' highlighters, the hint policy and the hooks. Encryption keys go
 * to the key store: saving swaps them for references while the text is made, and loading turns the
 * references back into keys. InitializeApplicationSettings creates the object, publishes it and
 * only then loads, because LoadSettingsAtStartup asserts that it is published;
 * FinalizeApplicationSettings saves before it withdraws and frees it.
 */
#include "Dorvane.Settings.h"

#include "Dorvane.AppFolders.h"
#include "Dorvane.KeyStore.h"
#include "Dorvane.SynHighlighters.h"

#include "Kiv.DBGrid.Limits.h"
#include "Kiv.SQLite3.Database.h"
#include "Kiv.System.DiagnosticsPurge.h"
#include "Kiv.System.JSON.Serialization.h"
#include "Kiv.System.Logging.h"
#include "Kiv.System.Rtti.h"
#include "Kiv.System.ScopeExit.h"
#include "Kiv.System.Services.h"
#include "Kiv.System.TextFiles.h"
#include "Kiv.UI.Actions.h"
#include "Kiv.UI.Dialogs.Intf.h"
#include "Kiv.UI.SystemTheme.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QSaveFile>

#include <algorithm>
#include <array>
#include <vector>

namespace {

// Borrowed pointer; AppState owns the object that start-up creates. Setters compare it with this
// to decide whether a change may reach beyond the object, so it must not point to a destroyed
// instance; the destructor clears it for that reason.
TDorvaneSettings* TheSettings = nullptr;
// True while a file is read into the application's object. SetDiagnosticLevel ignores values
// during that time.
bool Loading = false;
bool FileLoaded = false;

// What the module start made and the module end frees.
struct TApplicationSettingsState
{
    // Declared before Highlighters, so it is destroyed after it: members go in reverse order.
    TOwned<TDorvaneSettings> Settings;
    TOwned<THighlighterContainer> Highlighters;
};
// Null before InitializeApplicationSettings and after FinalizeApplicationSettings, which makes a
// second finalize do nothing.
std::unique_ptr<TApplicationSettingsState> AppState;

// Cannot clash with the entry of a database, since those start with "db-".
const QString DefaultKeyEntry = QStringLiteral("default-encryption-key");

// Has static lifetime because ImplementedInterfaces returns a span over it instead of a copy.
const std::array<QUuid, 8> SettingsInterfaces{
    IDorvaneBaseSettings::IID, IKeyValueSettings::IID,       IPersistedProperties::IID,
    IDorvaneUISettings::IID,   IDorvaneDbCacheSettings::IID, IDorvaneStartupSettings::IID,
    IUISettings::IID,          IPlacementSettings::IID};

// Shared by InitializeDorvaneSettings and FinalizeDorvaneSettings, so that what one registers the
// other takes out again.
const std::array<const QMetaObject*, 3> SettingsClasses{
    &TFont::staticMetaObject, &TDorvaneBaseSettings::staticMetaObject, &TDorvaneSettings::staticMetaObject};

// Exact, case-sensitive match. SetLookAndFeel asks the EnsureSkinLoaded hook only for these two
// names.
bool IsBuiltInSkin(const QString& name)
{
    return name == QLatin1String("DeepBlack") || name == QLatin1String("DeepWhite");
}

// The key store entry of a remembered database's key: stable for the file and schema, so
// rebuilding the list at every shut-down reuses it, and never derived from the key.
QString DbKeyEntry(const TDbItem& item)
{
    // The separator keeps different pairs apart: without it, file "ab" with alias "c" and file "a"
    // with alias "bc" would both hash "abc" and share one entry.
    const QByteArray name = (item.FileName() + QChar(1) + item.AliasName()).toUtf8();
    // SHA-256 in hex is 64 characters, so an entry is 67 long whatever the length of the path, and
    // the path cannot be read from it.
    return QStringLiteral("db-") +
           QString::fromLatin1(QCryptographicHash::hash(name, QCryptographicHash::Sha256).toHex());
}

// Every remembered database and attached database of the cache.
std::vector<TDbItem*> KeyedItems(const TDbCache& cache)
{
    // The pointers are borrowed from the cache and hold only until its items change. Each database
    // is followed by its own attached databases.
    std::vector<TDbItem*> items;
    for (int i = 0; i < cache.Count(); ++i) {
        TDbCacheItem* item = cache.Items(i);
        items.push_back(item);
        for (int j = 0; j < item->DbItems()->Count(); ++j)
            items.push_back(item->DbItems()->Items(j));
    }
    return items;
}

// The text the file holds for a key: a reference to the store's entry, the unresolved
// reference it came with, or nothing when keys cannot be kept.
QString ProtectedKey(TDorvaneSettings& settings, const QString& key, const QString& unresolved,
                     const QString& entry)
{
    IKeyStore& store = KeyStore();
    // An empty key has two meanings: with an unresolved reference the store gave no answer at load
    // time, without one there is no key. Only the second case may remove the store's entry.
    if (key.isEmpty()) {
        // A key this object stored or read and that is gone now leaves the keyring too.
        if (unresolved.isEmpty() && settings.KeysInStore.erase(entry) > 0)
            store.Remove(entry);
        // Writing the old reference back keeps the link to the stored key, so a later run can
        // still resolve it.
        return unresolved;
    }
    // Gives up the reference instead of falling back to the plain key, which would put the secret
    // into the file.
    if (!store.Available())
        return QString();
    const QByteArray secret = key.toUtf8();
    // KeysInStore holds what is known to be in the store, so an unchanged key costs no write at
    // each save.
    auto known = settings.KeysInStore.find(entry);
    if (known == settings.KeysInStore.end() || known->second != secret) {
        if (!store.Write(entry, secret))
            return QString();
        // Recorded only after the write succeeded; after a failure the next save finds no match
        // here and tries again.
        settings.KeysInStore[entry] = secret;
    }
    return KeyReferencePrefix + entry;
}

// Resolves a value read from a file: a reference becomes the stored key (or nothing, the
// reference kept aside), a plain value from an older file is the key itself.
QString ResolvedKey(TDorvaneSettings& settings, const QString& value, QString& unresolved)
{
    // LoadSettingsFile passes the same variable for one item after another. Without this reset, an
    // item with a plain key would inherit the reference of the item before it.
    unresolved.clear();
    if (!value.startsWith(KeyReferencePrefix))
        return value;
    const QString entry = value.mid(KeyReferencePrefix.size());
    const std::optional<QByteArray> secret = KeyStore().Read(entry);
    // No value means the store could not supply the entry. The whole reference, prefix included,
    // is kept so that ProtectedKey can return it unchanged.
    if (!secret) {
        unresolved = value;
        return QString();
    }
    // Remembering the secret lets the next save skip the write, and lets ProtectedKey remove the
    // entry if the key is emptied later.
    settings.KeysInStore[entry] = *secret;
    return QString::fromUtf8(*secret);
}

// Swaps the keys for their file form while the text is made, and back afterwards.
class TProtectedKeysScope
{
public:
    // From here until the destructor runs, the settings and their database items return the file
    // form of their keys, so nothing but the serialization should read them in between.
    explicit TProtectedKeysScope(TDorvaneSettings& settings) : FSettings(settings)
    {
        // The live key has to be saved before the swap two lines down overwrites it.
        FDefaultKey = settings.GetDefaultEncryptionKey();
        const QString unresolved = settings.UnresolvedDefaultKeyReference();
        SetDefaultKeySilently(ProtectedKey(settings, FDefaultKey, unresolved, DefaultKeyEntry));
        for (TDbItem* item : KeyedItems(*settings.GetDbCache())) {
            // Key and reference are saved before SetEncryptionKey below. The item pointer stays
            // usable because the cache is not changed while the scope lives.
            FItems.push_back({item, item->EncryptionKey(), item->UnresolvedKeyReference()});
            const QString stored = ProtectedKey(settings, item->EncryptionKey(),
                                                item->UnresolvedKeyReference(), DbKeyEntry(*item));
            item->SetEncryptionKey(stored);
        }
    }
    // Runs also when the serialization throws, so the live keys come back in that case too.
    ~TProtectedKeysScope()
    {
        for (const TItemKey& saved : FItems) {
            // The key goes first and the reference second, so the saved reference stands whatever
            // setting the key does to it.
            saved.Item->SetEncryptionKey(saved.Key);
            saved.Item->SetUnresolvedKeyReference(saved.Unresolved);
        }
        // Read before the key is put back and written again afterwards, for the same reason as
        // with the items.
        const QString unresolved = FSettings.UnresolvedDefaultKeyReference();
        SetDefaultKeySilently(FDefaultKey);
        FSettings.SetUnresolvedDefaultKeyReference(unresolved);
    }
    TProtectedKeysScope(const TProtectedKeysScope&) = delete;
    TProtectedKeysScope& operator=(const TProtectedKeysScope&) = delete;

private:
    // What the destructor needs to restore one database item.
    struct TItemKey
    {
        TDbItem* Item;
        QString Key;
        QString Unresolved;
    };

    // Observers must not hear the file form of the key.
    void SetDefaultKeySilently(const QString& value)
    {
        // Carried across the write, so that swapping the key leaves the reference as it was.
        const QString unresolved = FSettings.UnresolvedDefaultKeyReference();
        FSettings.SetSilentDefaultEncryptionKey(value);
        FSettings.SetUnresolvedDefaultKeyReference(unresolved);
    }

    // The settings object must outlive the scope, as the destructor writes to it.
    TDorvaneSettings& FSettings;
    QString FDefaultKey;
    std::vector<TItemKey> FItems;
};

} // namespace

// Made on first use, so the caller that installs the hooks does not depend on the order of static
// initialization. A hook may be left empty; the code here tests each one before calling it.
TSettingsHooks& SettingsHooks()
{
    static TSettingsHooks hooks;
    return hooks;
}

// The font database needs a QGuiApplication; a headless process gets no font answers.
static bool HasFontDatabase()
{
    // Also false when no application object exists yet, because qobject_cast of a null pointer
    // gives null.
    return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr;
}

// Picks the first installed name in the order given: with both present the result is Consolas,
// with neither it is the system's fixed-width font.
QString DefaultEditorFontName()
{
    if (!HasFontDatabase())
        return QStringLiteral("monospace");
    const QStringList families = QFontDatabase::families();
    for (const char* name : {"Consolas", "Courier New"}) {
        if (families.contains(QLatin1String(name)))
            return QLatin1String(name);
    }
    return QFontDatabase::systemFont(QFontDatabase::FixedFont).family();
}

TDorvaneSettings* ApplicationSettings()
{
    return TheSettings;
}

// Stores the pointer and takes no ownership. Values the object already holds are not pushed to the
// grids or hooks at this point.
void SetApplicationSettings(TDorvaneSettings* settings)
{
    TheSettings = settings;
}

bool SettingsLoading()
{
    return Loading;
}

void SetSettingsLoading(bool value)
{
    Loading = value;
}

TDorvaneSettings::TDorvaneSettings()
    : FApplicationFont(MakeOwned<TFont>()), FMenuFont(MakeOwned<TFont>()), FEditorFont(MakeOwned<TFont>()),
      FDbCache(MakeOwned<TDbCache>()), FAutoExtensions(MakeOwned<TExtensionListExt>()),
      FExtensionProfiles(MakeOwned<TExtensionProfileList>()), FColumnsCache(MakeOwned<TColumnsCache>()),
      FHighlighters(MakeOwned<TKivSyntaxHighlighterList>())
{
    // The observers are attached before Reset fills in the defaults, and they stay on the same
    // owned objects for life; setters change the contents of the fonts and lists, not the
    // pointers.
    connect(FHighlighters.get(), &TKivSyntaxHighlighterList::OnChange, this,
            &TDorvaneSettings::HighlightersChanged);
    // The level comes from its own storage, not from the settings file, and goes straight into the
    // field without a notification.
    FDiagnosticLevel = GetStoredDiagnosticLevel();
    AssignIconTitleFont(*FApplicationFont);
    AssignIconTitleFont(*FMenuFont);
    for (TFont* font : {FApplicationFont.get(), FMenuFont.get(), FEditorFont.get()})
        font->AddObserver(TPropertyChangedEvent(this, &TDorvaneSettings::FontChanged));
    for (TKivObjectListBase* list : std::initializer_list<TKivObjectListBase*>{
             FDbCache.get(), FAutoExtensions.get(), FExtensionProfiles.get(), FColumnsCache.get()})
        list->AddObserver(TKivCollectionNotifyEvent(this, &TDorvaneSettings::ListChanged));
    FShowConstraintNames = true;
    // The object is not the application's yet, so the setters behind this call leave the grids,
    // the hooks and the editors' highlighters alone.
    Reset();
}

TDorvaneSettings::~TDorvaneSettings()
{
    // Done first, so that nothing reaches a half-destroyed object through ApplicationSettings, and
    // IsApplicationSettings is false for the rest of the teardown.
    if (TheSettings == this)
        TheSettings = nullptr;
    // The observers are rebuilt from the same object and method as in the constructor, so that
    // they match the ones added there.
    for (TKivObjectListBase* list : std::initializer_list<TKivObjectListBase*>{
             FDbCache.get(), FAutoExtensions.get(), FExtensionProfiles.get(), FColumnsCache.get()})
        list->RemoveObserver(TKivCollectionNotifyEvent(this, &TDorvaneSettings::ListChanged));
    for (TFont* font : {FApplicationFont.get(), FMenuFont.get(), FEditorFont.get()})
        font->RemoveObserver(TPropertyChangedEvent(this, &TDorvaneSettings::FontChanged));
}

void TDorvaneSettings::SetDefaults()
{
    TDorvaneBaseSettings::SetDefaults();
    // The application font must be set first: the editor and menu fonts below take their size and
    // colour from it.
    AssignIconTitleFont(*FApplicationFont);
    AssignIconTitleFont(*FMenuFont);
    FEditorFont->SetName(DefaultEditorFontName());
    FEditorFont->SetSize(FApplicationFont->Size());
    FEditorFont->SetColor(FApplicationFont->Color());
    FMenuFont->SetSize(FApplicationFont->Size());
    FMenuFont->SetColor(FApplicationFont->Color());
    // The theme fields are assigned directly, so no notification goes out and no skin is chosen.
    // An empty mode also turns ApplyThemeMode off, which leaves the look and feel as a free
    // choice.
    FThemeMode.clear();
    FLightTheme = QStringLiteral("DeepWhite");
    FDarkTheme = QStringLiteral("DeepBlack");
    FLookAndFeel = QStringLiteral("DeepWhite");
    SetShowToolbar(true);
    SetLargeToolbarIcons(false);
    SetExplainCommands(true);
    SetWordWrap(true);
    // Also the lowest width that SetTabWidth accepts.
    SetTabWidth(2);
    SetSmartTabs(true);
    SetHighlightSuspiciousValues(true);
    SetAutoSaveFiles(true);
    SetShowObjectDetails(false);
    SetShowEditButtons(true);
    SetShowRecordCounts(false);
    SetShowSystemTables(false);
    SetShowShadowTables(false);
    SetShowConstraintNames(true);
    SetGroupObjectsByType(false);
    SetGroupObjectsByAttached(false);
    SetShowNullValues(true);
    SetShowHyperlinks(false);
    SetCellSelect(false);
    SetShowCellHints(false);
    SetCellAutoHeight(true);
    SetShowFilter(true);
    SetShowRowid(true);
    SetShowImages(true);
    SetShowJsonbAsText(true);
    SetFormatJsonbText(true);
    SetThumbTracking(false);
    SetImmediateEditor(false);
    SetMaxTextSize(1);
    SetShowResults(srGrid);
    SetSingleInstance(false);
    // Goes through the setter and is therefore subject to its range of 1000 to 1000000.
    SetMaxBlobSize(GlobalMaxBlobSize);
    SetMaxTextLength(1024);
    SetMaxCellLines(16);
    SetDblClickOpensRecordEditor(false);
    SetHiddenToolbars(QStringList());
    ResetDefaultHighlighters(*FHighlighters);
    // Called explicitly, so handing the list to the editors does not depend on the list's own
    // change signal.
    HighlightersChanged();
}

void TDorvaneSettings::Reset()
{
    SetDefaults();
}

// Setters with nothing else to update just pass the field, the value and the property name to
// SetAndNotify. Those that must act on a change, such as SetThemeMode, go by its result.
void TDorvaneSettings::SetShowToolbar(bool value)
{
    SetAndNotify(FShowToolbar, value, QStringLiteral("ShowToolbar"));
}

void TDorvaneSettings::SetLargeToolbarIcons(bool value)
{
    SetAndNotify(FLargeToolbarIcons, value, QStringLiteral("LargeToolbarIcons"));
}

void TDorvaneSettings::SetShowFilter(bool value)
{
    SetAndNotify(FShowFilter, value, QStringLiteral("ShowFilter"));
}

void TDorvaneSettings::SetCellSelect(bool value)
{
    SetAndNotify(FCellSelect, value, QStringLiteral("CellSelect"));
}

void TDorvaneSettings::SetShowCellHints(bool value)
{
    SetAndNotify(FShowCellHints, value, QStringLiteral("ShowCellHints"));
}

void TDorvaneSettings::SetCellAutoHeight(bool value)
{
    SetAndNotify(FCellAutoHeight, value, QStringLiteral("CellAutoHeight"));
}

void TDorvaneSettings::SetShowImages(bool value)
{
    SetAndNotify(FShowImages, value, QStringLiteral("ShowImages"));
}

void TDorvaneSettings::SetShowJsonbAsText(bool value)
{
    SetAndNotify(FShowJsonbAsText, value, QStringLiteral("ShowJsonbAsText"));
}

void TDorvaneSettings::SetFormatJsonbText(bool value)
{
    SetAndNotify(FFormatJsonbText, value, QStringLiteral("FormatJsonbText"));
}

void TDorvaneSettings::SetShowEditButtons(bool value)
{
    SetAndNotify(FShowEditButtons, value, QStringLiteral("ShowEditButtons"));
}

void TDorvaneSettings::SetShowNullValues(bool value)
{
    SetAndNotify(FShowNullValues, value, QStringLiteral("ShowNullValues"));
}

void TDorvaneSettings::SetShowHyperlinks(bool value)
{
    SetAndNotify(FShowHyperlinks, value, QStringLiteral("ShowHyperlinks"));
}

void TDorvaneSettings::SetShowResults(TShowResults value)
{
    SetAndNotify(FShowResults, value, QStringLiteral("ShowResults"));
}

void TDorvaneSettings::SetHighlightSuspiciousValues(bool value)
{
    SetAndNotify(FHighlightSuspiciousValues, value, QStringLiteral("HighlightSuspiciousValues"));
}

void TDorvaneSettings::SetDblClickOpensRecordEditor(bool value)
{
    SetAndNotify(FDblClickOpensRecordEditor, value, QStringLiteral("DblClickOpensRecordEditor"));
}

void TDorvaneSettings::SetWordWrap(bool value)
{
    SetAndNotify(FWordWrap, value, QStringLiteral("WordWrap"));
}

void TDorvaneSettings::SetSmartTabs(bool value)
{
    SetAndNotify(FSmartTabs, value, QStringLiteral("SmartTabs"));
}

void TDorvaneSettings::SetSingleInstance(bool value)
{
    SetAndNotify(FSingleInstance, value, QStringLiteral("SingleInstance"));
}

void TDorvaneSettings::SetShowObjectDetails(bool value)
{
    SetAndNotify(FShowObjectDetails, value, QStringLiteral("ShowObjectDetails"));
}

void TDorvaneSettings::SetShowRecordCounts(bool value)
{
    SetAndNotify(FShowRecordCounts, value, QStringLiteral("ShowRecordCounts"));
}

void TDorvaneSettings::SetAutoSaveFiles(bool value)
{
    SetAndNotify(FAutoSaveFiles, value, QStringLiteral("AutoSaveFiles"));
}

void TDorvaneSettings::SetGroupObjectsByType(bool value)
{
    SetAndNotify(FGroupObjectsByType, value, QStringLiteral("GroupObjectsByType"));
}

void TDorvaneSettings::SetGroupObjectsByAttached(bool value)
{
    SetAndNotify(FGroupObjectsByAttached, value, QStringLiteral("GroupObjectsByAttached"));
}

void TDorvaneSettings::SetShowSystemTables(bool value)
{
    SetAndNotify(FShowSystemTables, value, QStringLiteral("ShowSystemTables"));
}

void TDorvaneSettings::SetShowShadowTables(bool value)
{
    SetAndNotify(FShowShadowTables, value, QStringLiteral("ShowShadowTables"));
}

void TDorvaneSettings::SetShowConstraintNames(bool value)
{
    SetAndNotify(FShowConstraintNames, value, QStringLiteral("ShowConstraintNames"));
}

void TDorvaneSettings::SetDataTransferWizardState(const QStringList& value)
{
    SetAndNotify(FDataTransferWizardState, value, QStringLiteral("DataTransferWizardState"));
}

void TDorvaneSettings::SetHorzAlignment(TKivHorzAlignment value)
{
    SetAndNotify(FHorzAlignment, value, QStringLiteral("HorzAlignment"));
}

void TDorvaneSettings::SetVertAlignment(TKivVertAlignment value)
{
    SetAndNotify(FVertAlignment, value, QStringLiteral("VertAlignment"));
}

void TDorvaneSettings::SetPlacements(const QStringList& value)
{
    SetAndNotify(FPlacements, value, QStringLiteral("Placements"));
}

void TDorvaneSettings::SetExpandedNodes(const QStringList& value)
{
    SetAndNotify(FExpandedNodes, value, QStringLiteral("ExpandedNodes"));
}

void TDorvaneSettings::SetSQLFiles(const QStringList& value)
{
    SetAndNotify(FSQLFiles, value, QStringLiteral("SQLFiles"));
}

void TDorvaneSettings::SetScriptLanguage(const QString& value)
{
    SetAndNotify(FScriptLanguage, value, QStringLiteral("ScriptLanguage"));
}

void TDorvaneSettings::SetScriptFile(const QString& value)
{
    SetAndNotify(FScriptFile, value, QStringLiteral("ScriptFile"));
}

void TDorvaneSettings::SetHiddenToolbars(const QStringList& value)
{
    SetAndNotify(FHiddenToolbars, value, QStringLiteral("HiddenToolbars"));
}

void TDorvaneSettings::SetImmediateEditor(bool value)
{
    SetAndNotify(FImmediateEditor, value, QStringLiteral("ImmediateEditor"));
}

void TDorvaneSettings::SetApplicationFontObject(TFont* value)
{
    // Null is ignored. Assigning the contents keeps the owned TFont and its observer in place, and
    // FontChanged sends the notification.
    if (value)
        FApplicationFont->Assign(*value);
}

void TDorvaneSettings::SetMenuFontObject(TFont* value)
{
    if (value)
        FMenuFont->Assign(*value);
}

void TDorvaneSettings::SetEditorFontObject(TFont* value)
{
    if (value)
        FEditorFont->Assign(*value);
}

void TDorvaneSettings::SetApplicationFont(const QFont& value)
{
    // No notification here: it comes through the font's observer, FontChanged.
    FApplicationFont->AssignFont(value);
}

void TDorvaneSettings::SetMenuFont(const QFont& value)
{
    FMenuFont->AssignFont(value);
}

void TDorvaneSettings::SetEditorFont(const QFont& value)
{
    FEditorFont->AssignFont(value);
}

QFont TDorvaneSettings::GetApplicationFont() const
{
    return FApplicationFont->ToQFont();
}

QFont TDorvaneSettings::GetMenuFont() const
{
    return FMenuFont->ToQFont();
}

QFont TDorvaneSettings::GetEditorFont() const
{
    return FEditorFont->ToQFont();
}

void TDorvaneSettings::SetExplainCommands(bool value)
{
    SetAndNotify(FExplainCommands, value, QStringLiteral("ExplainCommands"));
    // Runs even when the value did not change, so setting the same value again re-applies the hint
    // policy.
    ApplyHintPolicy();
}

void TDorvaneSettings::SetDiagnosticLevel(TDiagnosticLevel value)
{
    // While a file loads, its value is dropped: the level read from its own storage in the
    // constructor wins over an older one in the file.
    if (SettingsLoading() || value == FDiagnosticLevel)
        return;
    FDiagnosticLevel = value;
    // Another instance may hold a different level without changing the stored one.
    if (IsApplicationSettings())
        (void)WriteDiagnosticLevel(value);
    NotifyPropertyChanged(QStringLiteral("DiagnosticLevel"));
}

// Computed at each call, not kept in a field. It changes between runs, which is why SameSettings
// leaves it out of the comparison.
QString TDorvaneSettings::GetDiagnosticFiles() const
{
    return GetDiagnosticsSizeText();
}

// Takes the value found in a file and drops it, since the getter works the text out afresh.
void TDorvaneSettings::SetDiagnosticFiles(const QString&) {}

void TDorvaneSettings::SetLookAndFeel(const QString& value)
{
    // Migrated before the comparison, so an old name that maps to the current skin counts as no
    // change.
    const QString name = MigrateSkinName(value);
    if (name == FLookAndFeel)
        return;
    FLookAndFeel = name;
    // The skin is loaded before observers hear of the change, so it is available when they react
    // to it.
    if (IsBuiltInSkin(name) && SettingsHooks().EnsureSkinLoaded)
        SettingsHooks().EnsureSkinLoaded(name);
    NotifyPropertyChanged(QStringLiteral("LookAndFeel"));
}

void TDorvaneSettings::SetThemeMode(const QString& value)
{
    if (SetAndNotify(FThemeMode, value, QStringLiteral("ThemeMode")))
        ApplyThemeMode();
}

void TDorvaneSettings::SetLightTheme(const QString& value)
{
    // Changing the theme that is not in use does no harm: ApplyThemeMode then chooses the same
    // skin and SetLookAndFeel stops at its comparison.
    if (SetAndNotify(FLightTheme, MigrateSkinName(value), QStringLiteral("LightTheme")))
        ApplyThemeMode();
}

void TDorvaneSettings::SetDarkTheme(const QString& value)
{
    if (SetAndNotify(FDarkTheme, MigrateSkinName(value), QStringLiteral("DarkTheme")))
        ApplyThemeMode();
}

void TDorvaneSettings::SetMaxBlobSize(int value)
{
    // Out-of-range values are moved to the nearest limit: 500 becomes 1000 and 5000000 becomes
    // 1000000.
    SetAndNotify(FMaxBlobSize, std::clamp(value, 1000, 1000000), QStringLiteral("MaxBlobSize"));
}

void TDorvaneSettings::SetMaxTextLength(int value)
{
    // The clamped value is what gets compared, stored and passed to the grids: 50 becomes 128. The
    // grids' limit is shared by the process, so only the application's object may set it.
    if (SetAndNotify(FMaxTextLength, std::clamp(value, 128, 100000), QStringLiteral("MaxTextLength")) &&
        IsApplicationSettings())
        SetGridMaxTextLength(FMaxTextLength);
}

void TDorvaneSettings::SetMaxCellLines(int value)
{
    // Works like the text length: 0 becomes 1 and 5000 becomes 1000, and the grids hear only of a
    // real change.
    if (SetAndNotify(FMaxCellLines, std::clamp(value, 1, 1000), QStringLiteral("MaxCellLines")) &&
        IsApplicationSettings())
        SetGridMaxCellLines(FMaxCellLines);
}

void TDorvaneSettings::SetThumbTracking(bool value)
{
    SetAndNotify(FThumbTracking, value, QStringLiteral("ThumbTracking"));
    // Outside the change test on purpose of effect: the hook is called with the current value even
    // if it was already set.
    if (IsApplicationSettings() && SettingsHooks().SetThumbTracking)
        SettingsHooks().SetThumbTracking(FThumbTracking);
}

void TDorvaneSettings::SetMaxTextSize(int value)
{
    // Zero and negative values become 1; there is no upper limit.
    SetAndNotify(FMaxTextSize, std::max(value, 1), QStringLiteral("MaxTextSize"));
}

void TDorvaneSettings::SetTabWidth(int value)
{
    SetAndNotify(FTabWidth, std::max(value, 2), QStringLiteral("TabWidth"));
}

void TDorvaneSettings::SetAlignmentFixed(bool value)
{
    // A plain marker without notification. ApplyOneTimeFixUps reads it to tell whether its step
    // was already done.
    FAlignmentFixed = value;
}

void TDorvaneSettings::SetConstraintNamesDefaulted(bool value)
{
    FConstraintNamesDefaulted = value;
}

void TDorvaneSettings::SetDbCache(const TDbCache* value)
{
    // FDbCache stays the same object, which ListChanged relies on when it compares the sender.
    CopyOwnedList(*FDbCache, value);
}

void TDorvaneSettings::SetDbCacheObject(TKivObjectListBase* value)
{
    CopyOwnedList(*FDbCache, value);
}

void TDorvaneSettings::SetAutoExtensions(const TExtensionListExt* value)
{
    CopyOwnedList(*FAutoExtensions, value);
}

void TDorvaneSettings::SetAutoExtensionsObject(TKivObjectListBase* value)
{
    CopyOwnedList(*FAutoExtensions, value);
}

void TDorvaneSettings::SetExtensionProfiles(const TExtensionProfileList* value)
{
    CopyOwnedList(*FExtensionProfiles, value);
}

void TDorvaneSettings::SetExtensionProfilesObject(TKivObjectListBase* value)
{
    CopyOwnedList(*FExtensionProfiles, value);
}

void TDorvaneSettings::SetHighlighters(TKivSyntaxHighlighterList* value)
{
    if (value)
        FHighlighters->Assign(*value);
}

void TDorvaneSettings::SetHighlightersObject(TKivObjectListBase* value)
{
    // A list of another type casts to null, which SetHighlighters ignores.
    SetHighlighters(dynamic_cast<TKivSyntaxHighlighterList*>(value));
}

void TDorvaneSettings::CompleteHighlighters()
{
    // A list with entries keeps them and only gains the missing defaults; an empty one gets the
    // full default set.
    if (FHighlighters->Count() > 0)
        AddMissingDefaultHighlighters(*FHighlighters);
    else
        ResetDefaultHighlighters(*FHighlighters);
    HighlightersChanged();
}

void TDorvaneSettings::HighlightersChanged()
{
    // Only the application's object feeds the list the editors use, and that list may not exist
    // yet or any more.
    if (IsApplicationSettings() && SyntaxHighlighters())
        SyntaxHighlighters()->Assign(*FHighlighters);
    NotifyPropertyChanged(QStringLiteral("Highlighters"));
}

void TDorvaneSettings::SetColumnsCache(const TColumnsCache* value)
{
    CopyOwnedList(*FColumnsCache, value);
}

void TDorvaneSettings::SetColumnsCacheObject(TKivObjectListBase* value)
{
    CopyOwnedList(*FColumnsCache, value);
}

bool TDorvaneSettings::IsApplicationSettings() const
{
    // Compares identity, not content: a second instance with equal values can be changed without
    // touching the grids, the hooks or the stored diagnostic level.
    return TheSettings == this;
}

void TDorvaneSettings::ApplyHintPolicy()
{
    // The flag stops recursion in case a hook leads back to SetExplainCommands.
    if (!IsApplicationSettings() || FApplyingHintPolicy)
        return;
    FApplyingHintPolicy = true;
    // Clears the flag on every way out, exceptions included; a flag left set would block all later
    // calls.
    const TScopeExit done([this] { FApplyingHintPolicy = false; });
    SetToolTipHints(FExplainCommands);
    if (SettingsHooks().EnableFormHints)
        SettingsHooks().EnableFormHints();
}

void TDorvaneSettings::ApplyThemeMode()
{
    // Without a mode, the look and feel stays as it was set directly.
    if (FThemeMode.isEmpty())
        return;
    const TThemeMode mode = StringToThemeMode(FThemeMode, tmLight);
    SetLookAndFeel(ChooseSkinName(mode, FLightTheme, FDarkTheme));
}

void TDorvaneSettings::FontChanged(TObject* sender, const QString&)
{
    // One handler serves all three fonts, so the sender's address decides which property name goes
    // out.
    if (sender == FApplicationFont.get()) {
        NotifyPropertyChanged(QStringLiteral("ApplicationFont"));
    } else if (sender == FMenuFont.get()) {
        // The menu takes the new font before observers are told about it.
        if (IsApplicationSettings() && SettingsHooks().SetMenuFont)
            SettingsHooks().SetMenuFont(FMenuFont->ToQFont());
        NotifyPropertyChanged(QStringLiteral("MenuFont"));
    } else if (sender == FEditorFont.get()) {
        NotifyPropertyChanged(QStringLiteral("EditorFont"));
    }
}

void TDorvaneSettings::ListChanged(TObject* sender, TObject*, TKivCollectionNotification)
{
    // The sender is compared with the owned lists; a change in any other list is ignored.
    if (sender == FDbCache.get())
        NotifyPropertyChanged(QStringLiteral("DbCache"));
    else if (sender == FAutoExtensions.get())
        NotifyPropertyChanged(QStringLiteral("AutoExtensions"));
    else if (sender == FExtensionProfiles.get())
        NotifyPropertyChanged(QStringLiteral("ExtensionProfiles"));
    else if (sender == FColumnsCache.get())
        NotifyPropertyChanged(QStringLiteral("ColumnsCache"));
}

void TDorvaneSettings::AssignIconTitleFont(TFont& font) const
{
    const QFont system = SettingsHooks().IconTitleFont
                             ? SettingsHooks().IconTitleFont()
                             : QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    // The whole font is copied first, and the charset and orientation are overwritten after it;
    // the other way round the copy could undo them.
    font.AssignFont(system);
    font.SetCharset(TFont::DefaultCharset);
    font.SetOrientation(0);
}

std::shared_ptr<IInterface> TDorvaneSettingsServiceFactory::CreateService()
{
    // A locator that asks before start-up or after shutdown gets no service.
    if (!TheSettings)
        return nullptr;
    // The start-up owns the object: the locator's references must never free it.
    return std::shared_ptr<IInterface>(static_cast<IDorvaneBaseSettings*>(TheSettings), [](IInterface*) {});
}

std::span<const QUuid> TDorvaneSettingsServiceFactory::ImplementedInterfaces() const
{
    return SettingsInterfaces;
}

namespace {

// The text with the diagnostics folder's size summary taken out: every run writes a log,
// so that value changes without any setting changing, and it has no effect when read.
QByteArrayView WithoutDiagnosticFiles(QByteArrayView text, QByteArrayView& rest)
{
    // The pattern includes the value's opening quote and allows no space after the colon, so it
    // matches compact JSON only. Text without it is compared whole.
    static constexpr QByteArrayView Key = "\"DiagnosticFiles\":\"";
    const qsizetype start = text.indexOf(Key);
    if (start < 0) {
        rest = {};
        return text;
    }
    // In {"DiagnosticFiles":"5 MB","A":1} the key starts at 1 and is 19 bytes long, so the scan
    // begins at 20 and stops at the closing quote at 24. The result is the opening brace, and rest
    // starts with that closing quote.
    qsizetype end = start + Key.size();
    // A backslash and the byte after it are skipped together, so an escaped quote does not end the
    // value.
    while (end < text.size() && text[end] != '"')
        end += text[end] == '\\' ? 2 : 1;
    // A backslash as the very last byte moves end one past the text, and sliced must not start
    // beyond the size.
    rest = text.sliced(std::min(end, text.size()));
    return text.first(start);
}

bool SameSettings(QByteArrayView stored, QByteArrayView text)
{
    QByteArrayView storedRest;
    QByteArrayView textRest;
    // Both calls fill their rest views before the right side of && reads them. Two texts that
    // differ only in "5 MB" against "6 MB" count as the same.
    return WithoutDiagnosticFiles(stored, storedRest) == WithoutDiagnosticFiles(text, textRest) &&
           storedRest == textRest;
}

} // namespace

QString SettingsFileText(TDorvaneSettings& settings)
{
    // Must be a named variable: a temporary would be destroyed at the end of this line and restore
    // the keys before the text is made.
    const TProtectedKeysScope keys(settings);
    return ObjectToJSONText(&settings) + QStringLiteral("\r\n");
}

void SaveSettingsFile(TDorvaneSettings& settings, const QString& fileName)
{
    // Made before the file is touched, so a key reaches the store before a file that refers to it
    // is written.
    const QString text = SettingsFileText(settings);
    const QString folder = QFileInfo(fileName).absolutePath() + u'/';
    // mkpath also succeeds when the folder already exists.
    if (!QDir().mkpath(folder))
        throw Exception(QStringLiteral("Failed to create folder: ") + folder);
    const QByteArray bytes = text.toLatin1();
    // A run that changed nothing leaves the file alone: rewriting it costs a sync to disk.
    if (QFile existing(fileName);
        existing.open(QIODevice::ReadOnly) && SameSettings(existing.readAll(), bytes))
        return;
    // The existing file is closed by now, as its variable ended with the if. QSaveFile writes to a
    // temporary file and replaces the old one only in commit, so a failure before that leaves the
    // previous settings in place.
    QSaveFile file(fileName);
    // QSaveFile's commit drops an error of its last buffer flush and renames a short file
    // over the old one, so flush first and give up before the rename.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.flush() ||
        !file.commit())
        throw EFCreateError(
            QStringLiteral("Cannot create file \"%1\". %2").arg(fileName, file.errorString()));
}

bool LoadSettingsFile(TDorvaneSettings& settings, const QString& fileName)
{
    // False means only that there is no file, which lets the start-up code try the next place.
    if (!QFileInfo::exists(fileName))
        return false;
    // The previous value is put back rather than false, because LoadSettingsAtStartup has already
    // set the flag around this call.
    const bool wasLoading = SettingsLoading();
    SetSettingsLoading(settings.IsApplicationSettings());
    const TScopeExit loaded([wasLoading] { SetSettingsLoading(wasLoading); });
    (void)ReadJSONFileToObject(fileName, &settings);
    settings.CompleteHighlighters();
    QString unresolved;
    // The object holds the file form of the key at this point. The resolved key is set first and
    // its reference after it, in the same order as for the items below.
    const QString key = ResolvedKey(settings, settings.GetDefaultEncryptionKey(), unresolved);
    settings.SetDefaultEncryptionKey(key);
    settings.SetUnresolvedDefaultKeyReference(unresolved);
    for (TDbItem* item : KeyedItems(*settings.GetDbCache())) {
        item->SetEncryptionKey(ResolvedKey(settings, item->EncryptionKey(), unresolved));
        item->SetUnresolvedKeyReference(unresolved);
    }
    return true;
}

void InitializeDorvaneSettings()
{
    // Registers the kind and the names of an enumeration together. A type added here also has to
    // go into the list in FinalizeDorvaneSettings.
    const auto enumeration = [](QMetaType type, const QStringList& names) {
        RegisterPropertyKind(type, tkEnumeration);
        RegisterEnumerationNames(type, names);
    };
    enumeration(QMetaType::fromType<TCapitalization>(),
                {QStringLiteral("cpUpperCase"), QStringLiteral("cpLowerCase")});
    enumeration(QMetaType::fromType<TQuoteChars>(),
                {QStringLiteral("qcDoubleQuotes"), QStringLiteral("qcBrackets")});
    enumeration(QMetaType::fromType<TTableRestructureMode>(),
                {QStringLiteral("trmAlterTable"), QStringLiteral("trmRebuild")});
    enumeration(QMetaType::fromType<TTimeType>(),
                {QStringLiteral("ttTextISO8601"), QStringLiteral("ttText"), QStringLiteral("ttNumeric")});
    enumeration(QMetaType::fromType<TNumTimeType>(),
                {QStringLiteral("ntJulianDay"), QStringLiteral("ntUnixTimeSec"),
                 QStringLiteral("ntUnixTimeMilliSec"), QStringLiteral("ntUnixTimeMicroSec"),
                 QStringLiteral("ntDayCount1899"), QStringLiteral("ntMicrosoftTicks")});
    enumeration(QMetaType::fromType<TGuidType>(),
                {QStringLiteral("gtBlob"), QStringLiteral("gtText"), QStringLiteral("gtTextWithBraces")});
    enumeration(QMetaType::fromType<TDiagnosticLevel>(),
                {QStringLiteral("dlOff"), QStringLiteral("dlLogging"), QStringLiteral("dlDeep")});
    enumeration(QMetaType::fromType<TShowResults>(),
                {QStringLiteral("srGrid"), QStringLiteral("srText"), QStringLiteral("srTextRecords")});
    enumeration(QMetaType::fromType<TKivHorzAlignment>(),
                {QStringLiteral("taLeftJustify"), QStringLiteral("taRightJustify"),
                 QStringLiteral("taCenter"), QStringLiteral("taDefault")});
    enumeration(QMetaType::fromType<TKivVertAlignment>(),
                {QStringLiteral("taTopJustify"), QStringLiteral("taBottomJustify"),
                 QStringLiteral("taVCenter"), QStringLiteral("taVDefault")});
    for (const QMetaObject* aClass : SettingsClasses)
        RegisterClass(aClass);
}

void FinalizeDorvaneSettings()
{
    // Undoes the registration in reverse: the classes first, then the names and kinds of the
    // enumerations.
    for (const QMetaObject* aClass : SettingsClasses)
        UnregisterClass(aClass);
    for (QMetaType type :
         {QMetaType::fromType<TCapitalization>(), QMetaType::fromType<TQuoteChars>(),
          QMetaType::fromType<TTableRestructureMode>(), QMetaType::fromType<TTimeType>(),
          QMetaType::fromType<TNumTimeType>(), QMetaType::fromType<TGuidType>(),
          QMetaType::fromType<TDiagnosticLevel>(), QMetaType::fromType<TShowResults>(),
          QMetaType::fromType<TKivHorzAlignment>(), QMetaType::fromType<TKivVertAlignment>()}) {
        UnregisterEnumerationNames(type);
        UnregisterPropertyKind(type);
    }
}

TKivObjectListBase* THighlighterContainer::GetHighlighters() const
{
    // Returns the list the editors share, not one owned by the container, so it can be null.
    return SyntaxHighlighters();
}

void THighlighterContainer::SetHighlighters(TKivObjectListBase* value)
{
    const auto* source = dynamic_cast<const TKivSyntaxHighlighterList*>(value);
    // Skips a null or foreign list, a missing editors' list, and the editors' list itself, which
    // would otherwise be assigned to itself.
    if (source && SyntaxHighlighters() && source != SyntaxHighlighters())
        SyntaxHighlighters()->Assign(*source);
}

QString SettingsFileName()
{
    // Adds no separator, so UserDataFolder has to end with one.
    return UserDataFolder() + QStringLiteral("Settings/Settings.json");
}

// Only read, as the fallback at start-up; SaveSettings writes to the user's own file.
QString CommonSettingsFileName()
{
    return CommonDataFolder() + QStringLiteral("Settings/Settings.json");
}

// Stays false when neither file was found or reading failed, that is, when the program runs on
// defaults.
bool SettingsFileLoaded()
{
    return FileLoaded;
}

namespace {

void OfferPreviousSettingsImport()
{
    const QString folder = PreviousSettingsToImport();
    if (folder.isEmpty())
        return;
    if (ShowMessageDialog(QStringLiteral("Import your settings and registered databases from a previous "
                                         "version of Dorvane?"),
                          mtConfirmation, {mbYes, mbNo}, 0) == 6)
        ImportPreviousSettings(folder);
}

void CompleteTypeMappings(TDorvaneSettings& settings)
{
    TDLTypeMappingsExt& mappings = *settings.GetTypeMappings();
    TDLTypeMappings defaults;
    AddDefaultTypeMappings(defaults);
    // An empty list takes the defaults whole. A list with entries is kept and completed by the
    // Ensure calls, and the sort comes last to place what they added.
    if (mappings.Count() == 0)
        mappings.Assign(defaults);
    mappings.EnsureFrom(&defaults);
    mappings.EnsureSQLiteTypeMappings();
    mappings.Sort();
}

void ApplyOneTimeFixUps(TDorvaneSettings& settings)
{
    // The marker makes this a single reset: once it is set, later starts leave the user's
    // alignment alone. The constraint names below follow the same pattern.
    if (!settings.GetAlignmentFixed()) {
        settings.SetHorzAlignment(taDefault);
        settings.SetVertAlignment(taVDefault);
        settings.SetAlignmentFixed(true);
    }
    if (!settings.GetConstraintNamesDefaulted()) {
        settings.SetShowConstraintNames(true);
        settings.SetConstraintNamesDefaulted(true);
    }
    // Windows of earlier versions that no longer exist.
    QStringList placements = settings.GetPlacements();
    for (const char* key : {"DDLCompare", "SchemaCompare", "DataCompare"}) {
        // With the equals sign in the prefix, an entry such as "DataCompare2=" is not taken for
        // "DataCompare=".
        const QString prefix = QLatin1String(key) + u'=';
        const auto found = std::find_if(placements.begin(), placements.end(),
                                        [&](const QString& line) { return line.startsWith(prefix); });
        if (found != placements.end())
            placements.erase(found);
    }
    settings.SetPlacements(placements);
}

} // namespace

void LoadSettingsAtStartup()
{
    TDorvaneSettings* settings = ApplicationSettings();
    Assert(settings != nullptr, QStringLiteral("No application settings"), "Dorvane.Settings");
    // The offer comes before the reading, so a settings file that the import puts in place is used
    // in this same start.
    try {
        OfferPreviousSettingsImport();
    } catch (const std::exception& e) {
        // Start with this version's own settings rather than not at all.
        TLogging::Log(QStringLiteral("Importing the previous settings failed: ") +
                      QString::fromUtf8(e.what()));
    }
    FileLoaded = false;
    SetSettingsLoading(true);
    try {
        // The user's file comes first and the common one is tried only if the first is absent. If
        // the user's file fails to read, the exception skips the common one too.
        FileLoaded = LoadSettingsFile(*settings, SettingsFileName());
        if (!FileLoaded)
            FileLoaded = LoadSettingsFile(*settings, CommonSettingsFileName());
    } catch (const std::exception& e) {
        // The defaults stay; a damaged file was already kept aside by the reader.
        TLogging::Log(QStringLiteral("Reading the settings failed: ") + QString::fromUtf8(e.what()));
    }
    // Reached after a failed read as well, since the exception is caught above. Left on, the flag
    // would make SetDiagnosticLevel ignore the user's later changes.
    SetSettingsLoading(false);
    CompleteTypeMappings(*settings);
    // LoadSettingsFile did this already on success; the call here covers a start without a file or
    // after a failed read.
    settings->CompleteHighlighters();
    ApplyOneTimeFixUps(*settings);
}

void SaveSettings()
{
    if (TDorvaneSettings* settings = ApplicationSettings())
        SaveSettingsFile(*settings, SettingsFileName());
}

void InitializeApplicationSettings()
{
    AppState = std::make_unique<TApplicationSettingsState>();
    AppState->Settings = MakeOwned<TDorvaneSettings>();
    // Has to come before the load, which asserts that the object is published, and lets the
    // setters reach the grids and hooks while the file is read.
    SetApplicationSettings(AppState->Settings.get());
    RegisterServiceFactory(MakeOwned<TDorvaneSettingsServiceFactory>());
    LoadSettingsAtStartup();
    // The application's object hands every change of its schemes to the editors' list
    // itself (HighlightersChanged); a binding through the holder would clone them twice.
    AppState->Highlighters = MakeOwned<THighlighterContainer>();
    // Hands the loaded schemes to the editors' list once, through the container's setter, which
    // copies them.
    AppState->Highlighters->SetHighlighters(AppState->Settings->GetHighlighters());
}

void FinalizeApplicationSettings()
{
    if (!AppState)
        return;
    try {
        // Saved while the object is still published, because SaveSettings finds it through
        // ApplicationSettings.
        SaveSettings();
    } catch (const std::exception& e) {
        // Shutting down goes on: the file keeps what the last successful save wrote.
        TLogging::Log(QStringLiteral("Saving the settings failed: ") + QString::fromUtf8(e.what()));
    }
    // Clears the pointer only if it still refers to this object, so one installed by other code
    // stays in place.
    if (ApplicationSettings() == AppState->Settings.get())
        SetApplicationSettings(nullptr);
    AppState.reset();
    FileLoaded = false;
}
