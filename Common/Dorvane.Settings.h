// The application's settings object: every preference and remembered list of the
// program, written to the settings file as one JSON object. Only the object registered as
// the application's settings acts on the world (grid limits, hints, thumb tracking, menu
// font, diagnostics level file); copies made for the options dialog stay side-effect free.
#pragma once

#include "Dorvane.BaseSettings.h"
#include "Dorvane.ColumnsCache.h"
#include "Dorvane.DbCache.h"
#include "Dorvane.DbCacheSettings.Intf.h"
#include "Dorvane.ExtensionProfiles.h"
#include "Dorvane.StartupSettings.Intf.h"
#include "Dorvane.UISettings.Intf.h"

#include "Kiv.Graphics.Font.h"
#include "Kiv.ObjectEditor.Resetable.h"
#include "Kiv.SQLite3.ExtensionsExt.h"
#include "Kiv.SynHighlighter.h"
#include "Kiv.System.DebugSwitches.h"
#include "Kiv.UI.FormPlacement.Intf.h"
#include "Kiv.UI.Settings.Intf.Vcl.h"

#include <QFont>

#include <functional>
#include <map>

// What the settings ask of the widgets, installed by the views library at start-up; an
// empty entry does nothing. Main thread.
struct TSettingsHooks
{
    // Every form's controls show their hints (the tooltip texts follow ToolTipHints).
    std::function<void()> EnableFormHints;
    // The application-wide scroll-bar thumb tracking.
    std::function<void(bool)> SetThumbTracking;
    // The screen's menu font.
    std::function<void(const QFont&)> SetMenuFont;
    // Prepares a built-in skin ("DeepBlack", "DeepWhite") before it is used.
    std::function<void(const QString&)> EnsureSkinLoaded;
    // The icon-title font; the system's general font when empty.
    std::function<QFont()> IconTitleFont;
};
[[nodiscard]] TSettingsHooks& SettingsHooks();

class TDorvaneSettings : public TDorvaneBaseSettings,
                         public IDorvaneUISettings,
                         public IDorvaneDbCacheSettings,
                         public IDorvaneStartupSettings,
                         public IUISettings,
                         public IPlacementSettings,
                         public IResetable
{
    Q_OBJECT
    Q_PROPERTY(TFont* ApplicationFont READ GetApplicationFontObject WRITE SetApplicationFontObject)
    Q_PROPERTY(TFont* MenuFont READ GetMenuFontObject WRITE SetMenuFontObject)
    Q_PROPERTY(TFont* EditorFont READ GetEditorFontObject WRITE SetEditorFontObject)
    Q_PROPERTY(bool ShowToolbar READ GetShowToolbar WRITE SetShowToolbar)
    Q_PROPERTY(bool ExplainCommands READ GetExplainCommands WRITE SetExplainCommands)
    Q_PROPERTY(bool LargeToolbarIcons READ GetLargeToolbarIcons WRITE SetLargeToolbarIcons)
    Q_PROPERTY(TDiagnosticLevel DiagnosticLevel READ GetDiagnosticLevel WRITE SetDiagnosticLevel)
    Q_PROPERTY(QString DiagnosticFiles READ GetDiagnosticFiles WRITE SetDiagnosticFiles)
    Q_PROPERTY(QString LookAndFeel READ GetLookAndFeel WRITE SetLookAndFeel)
    Q_PROPERTY(QString ThemeMode READ GetThemeMode WRITE SetThemeMode)
    Q_PROPERTY(QString LightTheme READ GetLightTheme WRITE SetLightTheme)
    Q_PROPERTY(QString DarkTheme READ GetDarkTheme WRITE SetDarkTheme)
    Q_PROPERTY(bool ShowFilter READ GetShowFilter WRITE SetShowFilter)
    Q_PROPERTY(bool CellSelect READ GetCellSelect WRITE SetCellSelect)
    Q_PROPERTY(bool ShowCellHints READ GetShowCellHints WRITE SetShowCellHints)
    Q_PROPERTY(bool CellAutoHeight READ GetCellAutoHeight WRITE SetCellAutoHeight)
    Q_PROPERTY(bool ShowImages READ GetShowImages WRITE SetShowImages)
    Q_PROPERTY(bool ShowJsonbAsText READ GetShowJsonbAsText WRITE SetShowJsonbAsText)
    Q_PROPERTY(bool FormatJsonbText READ GetFormatJsonbText WRITE SetFormatJsonbText)
    Q_PROPERTY(int MaxBlobSize READ GetMaxBlobSize WRITE SetMaxBlobSize)
    Q_PROPERTY(int MaxTextLength READ GetMaxTextLength WRITE SetMaxTextLength)
    Q_PROPERTY(int MaxCellLines READ GetMaxCellLines WRITE SetMaxCellLines)
    Q_PROPERTY(bool ShowEditButtons READ GetShowEditButtons WRITE SetShowEditButtons)
    Q_PROPERTY(bool ShowNullValues READ GetShowNullValues WRITE SetShowNullValues)
    Q_PROPERTY(bool ShowHyperlinks READ GetShowHyperlinks WRITE SetShowHyperlinks)
    Q_PROPERTY(TShowResults ShowResults READ GetShowResults WRITE SetShowResults)
    Q_PROPERTY(bool ThumbTracking READ GetThumbTracking WRITE SetThumbTracking)
    Q_PROPERTY(int MaxTextSize READ GetMaxTextSize WRITE SetMaxTextSize)
    Q_PROPERTY(
        bool HighlightSuspiciousValues READ GetHighlightSuspiciousValues WRITE SetHighlightSuspiciousValues)
    Q_PROPERTY(
        bool DblClickOpensRecordEditor READ GetDblClickOpensRecordEditor WRITE SetDblClickOpensRecordEditor)
    Q_PROPERTY(bool WordWrap READ GetWordWrap WRITE SetWordWrap)
    Q_PROPERTY(int TabWidth READ GetTabWidth WRITE SetTabWidth)
    Q_PROPERTY(bool SmartTabs READ GetSmartTabs WRITE SetSmartTabs)
    Q_PROPERTY(bool SingleInstance READ GetSingleInstance WRITE SetSingleInstance)
    Q_PROPERTY(bool ShowObjectDetails READ GetShowObjectDetails WRITE SetShowObjectDetails)
    Q_PROPERTY(bool ShowRecordCounts READ GetShowRecordCounts WRITE SetShowRecordCounts)
    Q_PROPERTY(bool AutoSaveFiles READ GetAutoSaveFiles WRITE SetAutoSaveFiles)
    Q_PROPERTY(bool GroupObjectsByType READ GetGroupObjectsByType WRITE SetGroupObjectsByType)
    Q_PROPERTY(bool GroupObjectsByAttached READ GetGroupObjectsByAttached WRITE SetGroupObjectsByAttached)
    Q_PROPERTY(bool ShowSystemTables READ GetShowSystemTables WRITE SetShowSystemTables)
    Q_PROPERTY(bool ShowShadowTables READ GetShowShadowTables WRITE SetShowShadowTables)
    Q_PROPERTY(bool ShowConstraintNames READ GetShowConstraintNames WRITE SetShowConstraintNames)
    Q_PROPERTY(
        QStringList DataTransferWizardState READ GetDataTransferWizardState WRITE SetDataTransferWizardState)
    Q_PROPERTY(TKivHorzAlignment HorzAlignment READ GetHorzAlignment WRITE SetHorzAlignment)
    Q_PROPERTY(TKivVertAlignment VertAlignment READ GetVertAlignment WRITE SetVertAlignment)
    Q_PROPERTY(QStringList Placements READ GetPlacements WRITE SetPlacements)
    Q_PROPERTY(TKivObjectListBase* DbCache READ GetDbCacheObject WRITE SetDbCacheObject)
    Q_PROPERTY(TKivObjectListBase* AutoExtensions READ GetAutoExtensionsObject WRITE SetAutoExtensionsObject)
    Q_PROPERTY(TKivObjectListBase* ExtensionProfiles READ GetExtensionProfilesObject WRITE
                   SetExtensionProfilesObject)
    Q_PROPERTY(QStringList ExpandedNodes READ GetExpandedNodes WRITE SetExpandedNodes)
    Q_PROPERTY(QStringList SQLFiles READ GetSQLFiles WRITE SetSQLFiles)
    Q_PROPERTY(TKivObjectListBase* ColumnsCache READ GetColumnsCacheObject WRITE SetColumnsCacheObject)
    Q_PROPERTY(QString ScriptLanguage READ GetScriptLanguage WRITE SetScriptLanguage)
    Q_PROPERTY(QString ScriptFile READ GetScriptFile WRITE SetScriptFile)
    Q_PROPERTY(QStringList HiddenToolbars READ GetHiddenToolbars WRITE SetHiddenToolbars)
    Q_PROPERTY(TKivObjectListBase* Highlighters READ GetHighlightersObject WRITE SetHighlightersObject)
    Q_PROPERTY(bool ImmediateEditor READ GetImmediateEditor WRITE SetImmediateEditor)
    Q_PROPERTY(bool AlignmentFixed READ GetAlignmentFixed WRITE SetAlignmentFixed)
    Q_PROPERTY(
        bool ConstraintNamesDefaulted READ GetConstraintNamesDefaulted WRITE SetConstraintNamesDefaulted)

public:
    Q_INVOKABLE TDorvaneSettings();
    ~TDorvaneSettings() override;

    void SetDefaults() override;
    // SetDefaults(): what is not reset keeps the user's value.
    void Reset() override;

    [[nodiscard]] TFont* GetApplicationFontObject() const noexcept { return FApplicationFont.get(); }
    void SetApplicationFontObject(TFont* value);
    [[nodiscard]] TFont* GetMenuFontObject() const noexcept { return FMenuFont.get(); }
    void SetMenuFontObject(TFont* value);
    [[nodiscard]] TFont* GetEditorFontObject() const noexcept { return FEditorFont.get(); }
    void SetEditorFontObject(TFont* value);
    [[nodiscard]] bool GetShowToolbar() const { return FShowToolbar; }
    void SetShowToolbar(bool value);
    [[nodiscard]] bool GetExplainCommands() const { return FExplainCommands; }
    void SetExplainCommands(bool value);
    [[nodiscard]] bool GetLargeToolbarIcons() const override { return FLargeToolbarIcons; }
    void SetLargeToolbarIcons(bool value) override;
    [[nodiscard]] TDiagnosticLevel GetDiagnosticLevel() const { return FDiagnosticLevel; }
    void SetDiagnosticLevel(TDiagnosticLevel value);
    // The size summary of the diagnostics folder; the setter ignores its value.
    [[nodiscard]] QString GetDiagnosticFiles() const;
    void SetDiagnosticFiles(const QString& value);
    [[nodiscard]] QString GetLookAndFeel() const override { return FLookAndFeel; }
    void SetLookAndFeel(const QString& value) override;
    [[nodiscard]] QString GetThemeMode() const override { return FThemeMode; }
    void SetThemeMode(const QString& value) override;
    [[nodiscard]] QString GetLightTheme() const override { return FLightTheme; }
    void SetLightTheme(const QString& value) override;
    [[nodiscard]] QString GetDarkTheme() const override { return FDarkTheme; }
    void SetDarkTheme(const QString& value) override;
    [[nodiscard]] bool GetShowFilter() const override { return FShowFilter; }
    void SetShowFilter(bool value) override;
    [[nodiscard]] bool GetCellSelect() const override { return FCellSelect; }
    void SetCellSelect(bool value) override;
    [[nodiscard]] bool GetShowCellHints() const override { return FShowCellHints; }
    void SetShowCellHints(bool value) override;
    [[nodiscard]] bool GetCellAutoHeight() const override { return FCellAutoHeight; }
    void SetCellAutoHeight(bool value) override;
    [[nodiscard]] bool GetShowImages() const override { return FShowImages; }
    void SetShowImages(bool value) override;
    [[nodiscard]] bool GetShowJsonbAsText() const { return FShowJsonbAsText; }
    void SetShowJsonbAsText(bool value);
    [[nodiscard]] bool GetFormatJsonbText() const { return FFormatJsonbText; }
    void SetFormatJsonbText(bool value);
    [[nodiscard]] int GetMaxBlobSize() const { return FMaxBlobSize; }
    void SetMaxBlobSize(int value);
    [[nodiscard]] int GetMaxTextLength() const { return FMaxTextLength; }
    void SetMaxTextLength(int value);
    [[nodiscard]] int GetMaxCellLines() const { return FMaxCellLines; }
    void SetMaxCellLines(int value);
    [[nodiscard]] bool GetShowEditButtons() const override { return FShowEditButtons; }
    void SetShowEditButtons(bool value) override;
    [[nodiscard]] bool GetShowNullValues() const override { return FShowNullValues; }
    void SetShowNullValues(bool value) override;
    [[nodiscard]] bool GetShowHyperlinks() const override { return FShowHyperlinks; }
    void SetShowHyperlinks(bool value) override;
    [[nodiscard]] TShowResults GetShowResults() const override { return FShowResults; }
    void SetShowResults(TShowResults value) override;
    [[nodiscard]] bool GetThumbTracking() const override { return FThumbTracking; }
    void SetThumbTracking(bool value) override;
    [[nodiscard]] int GetMaxTextSize() const override { return FMaxTextSize; }
    void SetMaxTextSize(int value) override;
    [[nodiscard]] bool GetHighlightSuspiciousValues() const override { return FHighlightSuspiciousValues; }
    void SetHighlightSuspiciousValues(bool value) override;
    [[nodiscard]] bool GetDblClickOpensRecordEditor() const { return FDblClickOpensRecordEditor; }
    void SetDblClickOpensRecordEditor(bool value);
    [[nodiscard]] bool GetWordWrap() const override { return FWordWrap; }
    void SetWordWrap(bool value) override;
    [[nodiscard]] int GetTabWidth() const override { return FTabWidth; }
    void SetTabWidth(int value) override;
    [[nodiscard]] bool GetSmartTabs() const override { return FSmartTabs; }
    void SetSmartTabs(bool value) override;
    [[nodiscard]] bool GetSingleInstance() const override { return FSingleInstance; }
    void SetSingleInstance(bool value) override;
    [[nodiscard]] bool GetShowObjectDetails() const override { return FShowObjectDetails; }
    void SetShowObjectDetails(bool value) override;
    [[nodiscard]] bool GetShowRecordCounts() const override { return FShowRecordCounts; }
    void SetShowRecordCounts(bool value) override;
    [[nodiscard]] bool GetAutoSaveFiles() const override { return FAutoSaveFiles; }
    void SetAutoSaveFiles(bool value) override;
    [[nodiscard]] bool GetGroupObjectsByType() const override { return FGroupObjectsByType; }
    void SetGroupObjectsByType(bool value) override;
    [[nodiscard]] bool GetGroupObjectsByAttached() const { return FGroupObjectsByAttached; }
    void SetGroupObjectsByAttached(bool value);
    [[nodiscard]] bool GetShowSystemTables() const override { return FShowSystemTables; }
    void SetShowSystemTables(bool value) override;
    [[nodiscard]] bool GetShowShadowTables() const override { return FShowShadowTables; }
    void SetShowShadowTables(bool value) override;
    [[nodiscard]] bool GetShowConstraintNames() const override { return FShowConstraintNames; }
    void SetShowConstraintNames(bool value) override;
    [[nodiscard]] QStringList GetDataTransferWizardState() const override { return FDataTransferWizardState; }
    void SetDataTransferWizardState(const QStringList& value) override;
    [[nodiscard]] TKivHorzAlignment GetHorzAlignment() const override { return FHorzAlignment; }
    void SetHorzAlignment(TKivHorzAlignment value) override;
    [[nodiscard]] TKivVertAlignment GetVertAlignment() const override { return FVertAlignment; }
    void SetVertAlignment(TKivVertAlignment value) override;
    [[nodiscard]] QStringList GetPlacements() const override { return FPlacements; }
    void SetPlacements(const QStringList& value) override;
    [[nodiscard]] TDbCache* GetDbCache() const override { return FDbCache.get(); }
    void SetDbCache(const TDbCache* value) override;
    [[nodiscard]] TKivObjectListBase* GetDbCacheObject() const noexcept { return FDbCache.get(); }
    void SetDbCacheObject(TKivObjectListBase* value);
    [[nodiscard]] TExtensionListExt* GetAutoExtensions() const override { return FAutoExtensions.get(); }
    void SetAutoExtensions(const TExtensionListExt* value) override;
    [[nodiscard]] TKivObjectListBase* GetAutoExtensionsObject() const noexcept
    {
        return FAutoExtensions.get();
    }
    void SetAutoExtensionsObject(TKivObjectListBase* value);
    [[nodiscard]] TExtensionProfileList* GetExtensionProfiles() const override
    {
        return FExtensionProfiles.get();
    }
    void SetExtensionProfiles(const TExtensionProfileList* value) override;
    [[nodiscard]] TKivObjectListBase* GetExtensionProfilesObject() const noexcept
    {
        return FExtensionProfiles.get();
    }
    void SetExtensionProfilesObject(TKivObjectListBase* value);
    [[nodiscard]] QStringList GetExpandedNodes() const override { return FExpandedNodes; }
    void SetExpandedNodes(const QStringList& value) override;
    [[nodiscard]] QStringList GetSQLFiles() const override { return FSQLFiles; }
    void SetSQLFiles(const QStringList& value) override;
    [[nodiscard]] TColumnsCache* GetColumnsCache() const override { return FColumnsCache.get(); }
    void SetColumnsCache(const TColumnsCache* value) override;
    [[nodiscard]] TKivObjectListBase* GetColumnsCacheObject() const noexcept { return FColumnsCache.get(); }
    void SetColumnsCacheObject(TKivObjectListBase* value);
    [[nodiscard]] QString GetScriptLanguage() const override { return FScriptLanguage; }
    void SetScriptLanguage(const QString& value) override;
    [[nodiscard]] QString GetScriptFile() const override { return FScriptFile; }
    void SetScriptFile(const QString& value) override;
    [[nodiscard]] QStringList GetHiddenToolbars() const override { return FHiddenToolbars; }
    void SetHiddenToolbars(const QStringList& value) override;
    [[nodiscard]] bool GetImmediateEditor() const override { return FImmediateEditor; }
    void SetImmediateEditor(bool value) override;
    [[nodiscard]] bool GetAlignmentFixed() const override { return FAlignmentFixed; }
    void SetAlignmentFixed(bool value) override;
    [[nodiscard]] bool GetConstraintNamesDefaulted() const { return FConstraintNamesDefaulted; }
    void SetConstraintNamesDefaulted(bool value);

    // IUISettings' view of the fonts.
    void SetApplicationFont(const QFont& value) override;
    void SetMenuFont(const QFont& value) override;
    void SetEditorFont(const QFont& value) override;
    [[nodiscard]] QFont GetApplicationFont() const override;
    [[nodiscard]] QFont GetMenuFont() const override;
    [[nodiscard]] QFont GetEditorFont() const override;
    // The highlighter schemes belong to the SQL editor package; until it lands the slot
    // holds no list (written as an empty object) and assignments are ignored.
    // The stored schemes; the application's settings hand every change of them to the
    // process-wide scheme list.
    [[nodiscard]] TKivSyntaxHighlighterList* GetHighlighters() const override { return FHighlighters.get(); }
    void SetHighlighters(TKivSyntaxHighlighterList* value) override;
    [[nodiscard]] TKivObjectListBase* GetHighlightersObject() const noexcept { return FHighlighters.get(); }
    void SetHighlightersObject(TKivObjectListBase* value);
    // After reading: the default schemes the file lacks, or all of them for none.
    void CompleteHighlighters();

    // Whether this is the application's settings object (SetApplicationSettings).
    [[nodiscard]] bool IsApplicationSettings() const;
    // Shows hints, tooltip descriptions as ExplainCommands says, then every form's hints;
    // only for the application's object, and not while it runs already.
    void ApplyHintPolicy();
    // LookAndFeel := the light or dark skin the theme mode chooses; nothing for no mode.
    void ApplyThemeMode();

    // The secrets this object last wrote to or read from the key store, by entry id, so a
    // save writes only what changed.
    std::map<QString, QByteArray> KeysInStore;

private:
    void FontChanged(TObject* sender, const QString& propertyName);
    void ListChanged(TObject* sender, TObject* item, TKivCollectionNotification action);
    void HighlightersChanged();
    void AssignIconTitleFont(TFont& font) const;

    TOwned<TFont> FApplicationFont;
    TOwned<TFont> FMenuFont;
    TOwned<TFont> FEditorFont;
    bool FShowToolbar{};
    bool FExplainCommands{};
    bool FLargeToolbarIcons{};
    TDiagnosticLevel FDiagnosticLevel{};
    QString FLookAndFeel{};
    QString FThemeMode{};
    QString FLightTheme{};
    QString FDarkTheme{};
    bool FShowFilter{};
    bool FCellSelect{};
    bool FShowCellHints{};
    bool FCellAutoHeight{};
    bool FShowImages{};
    bool FShowJsonbAsText{};
    bool FFormatJsonbText{};
    int FMaxBlobSize{};
    int FMaxTextLength{};
    int FMaxCellLines{};
    bool FShowEditButtons{};
    bool FShowNullValues{};
    bool FShowHyperlinks{};
    TShowResults FShowResults{};
    bool FThumbTracking{};
    int FMaxTextSize{};
    bool FHighlightSuspiciousValues{};
    bool FDblClickOpensRecordEditor{};
    bool FWordWrap{};
    int FTabWidth{};
    bool FSmartTabs{};
    bool FSingleInstance{};
    bool FShowObjectDetails{};
    bool FShowRecordCounts{};
    bool FAutoSaveFiles{};
    bool FGroupObjectsByType{};
    bool FGroupObjectsByAttached{};
    bool FShowSystemTables{};
    bool FShowShadowTables{};
    bool FShowConstraintNames{};
    QStringList FDataTransferWizardState{};
    TKivHorzAlignment FHorzAlignment{};
    TKivVertAlignment FVertAlignment{};
    QStringList FPlacements{};
    TOwned<TDbCache> FDbCache;
    TOwned<TExtensionListExt> FAutoExtensions;
    TOwned<TExtensionProfileList> FExtensionProfiles;
    QStringList FExpandedNodes{};
    QStringList FSQLFiles{};
    TOwned<TColumnsCache> FColumnsCache;
    TOwned<TKivSyntaxHighlighterList> FHighlighters;
    QString FScriptLanguage{};
    QString FScriptFile{};
    QStringList FHiddenToolbars{};
    bool FImmediateEditor{};
    bool FAlignmentFixed{};
    bool FConstraintNamesDefaulted{};
    bool FApplyingHintPolicy = false;
};

// "Consolas" or "Courier New" when the font list holds it, else the system's fixed font;
// never a family that fontconfig would only substitute.
[[nodiscard]] QString DefaultEditorFontName();

// The application's settings object, or null. Set by the start-up after creating it and
// cleared before freeing it. Main thread.
[[nodiscard]] TDorvaneSettings* ApplicationSettings();
void SetApplicationSettings(TDorvaneSettings* settings);

// True while a settings file is read into the application's settings object.
[[nodiscard]] bool SettingsLoading();
void SetSettingsLoading(bool value);

// Hands every settings interface to the locator as the application's object, without
// owning it; nothing while there is none.
class TDorvaneSettingsServiceFactory : public TServiceFactory
{
public:
    [[nodiscard]] std::shared_ptr<IInterface> CreateService() override;
    [[nodiscard]] std::span<const QUuid> ImplementedInterfaces() const override;
};

// The settings file's text: the object's JSON form on one line, pure ASCII, then CR LF.
// Keys go to the key store and the text holds "keyring:" + the entry id; without a key
// store no key is written. Main thread.
[[nodiscard]] QString SettingsFileText(TDorvaneSettings& settings);
// Writes the text atomically (the old file stays whole when anything fails); a file that
// holds the same text already (the diagnostics' size summary aside) is not written again.
// Throws Exception "Failed to create folder: <folder>/" and EFCreateError.
void SaveSettingsFile(TDorvaneSettings& settings, const QString& fileName);
// False when the file does not exist. A damaged file is logged and kept beside itself
// (".bad-" + time); what was read before the damage stays. Key references are looked up
// in the key store. Main thread.
bool LoadSettingsFile(TDorvaneSettings& settings, const QString& fileName);

// Holds the editors' process-wide scheme list as a published property, so the
// application's settings can be bound to it: reading gives that list, writing replaces its
// content with clones of the given schemes.
class THighlighterContainer : public QObject, public TObject
{
    Q_OBJECT
    Q_PROPERTY(TKivObjectListBase* Highlighters READ GetHighlighters WRITE SetHighlighters)

public:
    THighlighterContainer() = default;

    [[nodiscard]] TKivObjectListBase* GetHighlighters() const;
    void SetHighlighters(TKivObjectListBase* value);
};

// "<user data folder>/Settings/Settings.json": read first, the only file written.
[[nodiscard]] QString SettingsFileName();
// "<all-users data folder>/Settings/Settings.json": read only when the user's file is
// missing; never written.
[[nodiscard]] QString CommonSettingsFileName();
// Whether a settings file existed and was read at start-up (also when it was damaged).
[[nodiscard]] bool SettingsFileLoaded();

// Start-up reading into the application's settings object: the offer to import a previous
// version's settings, the user's file (else the all-users file), then the one-time
// corrections, which run whether or not a file was read. Errors while reading are dropped.
// Main thread.
void LoadSettingsAtStartup();
// Writes the application's settings object to SettingsFileName(); raises as
// SaveSettingsFile does. Nothing without an application object.
void SaveSettings();

// Module steps: register the settings classes and their enumerations for the JSON form.
void InitializeDorvaneSettings();
void FinalizeDorvaneSettings();
// Module steps of the application's settings object: create it, register the service
// factory, load the file and hold the editors' schemes; finalization saves (a failure is
// logged, never raised) and frees it.
void InitializeApplicationSettings();
void FinalizeApplicationSettings();
