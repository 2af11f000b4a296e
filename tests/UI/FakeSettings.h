// The application's settings services as tests need them: one object that stores persisted
// properties, key-value texts, window placements and the user-interface settings, shared
// by every request of the service locator.
#pragma once

#include "Kiv.Binding.PersistedProperties.Intf.h"
#include "Kiv.KeyValueSettings.Intf.h"
#include "Kiv.UI.FormPlacement.Intf.h"
#include "Kiv.UI.Settings.Intf.Vcl.h"

#include <QStringList>

#include <memory>

// Stands in for four settings interfaces at once, so a value written through one request of a
// service is there for the next. The fields are public: a test presets them before the code under
// test runs and reads them afterwards, without going through the interfaces. Nearly all accessors
// just copy a field; only the stored properties count their writes, and only the key-value pair
// searches and edits lines.
class TFakeSettings : public IPersistedProperties,
                      public IKeyValueSettings,
                      public IPlacementSettings,
                      public IUISettings
{
public:
    [[nodiscard]] QStringList GetStoredProperties() const override { return StoredProperties; }
    // Counts each call, even one that stores the list already there. A test that assigns the field
    // directly leaves the count alone.
    void SetStoredProperties(const QStringList& value) override
    {
        StoredProperties = value;
        ++StoredPropertiesWrites;
    }

    // Ignores the case of the key and answers an empty text for an unknown one, so a missing key
    // and an empty value look the same to the caller.
    [[nodiscard]] QString GetValues(const QString& key) const override;
    // Keeps at most one line for a key: a new value replaces the old line in place, with the key
    // spelled as in this call, and an empty value deletes the line.
    void SetValues(const QString& key, const QString& value) override;

    [[nodiscard]] QStringList GetPlacements() const override { return Placements; }
    // Replaces the whole list; a caller that wants to change one line has to pass the others along
    // too.
    void SetPlacements(const QStringList& value) override { Placements = value; }

    void SetApplicationFont(const QFont& value) override { ApplicationFont = value; }
    void SetMenuFont(const QFont& value) override { MenuFont = value; }
    void SetEditorFont(const QFont& value) override { EditorFont = value; }
    [[nodiscard]] QFont GetApplicationFont() const override { return ApplicationFont; }
    [[nodiscard]] QFont GetMenuFont() const override { return MenuFont; }
    [[nodiscard]] QFont GetEditorFont() const override { return EditorFont; }
    [[nodiscard]] bool GetShowFilter() const override { return ShowFilter; }
    void SetShowFilter(bool value) override { ShowFilter = value; }
    [[nodiscard]] bool GetCellSelect() const override { return CellSelect; }
    void SetCellSelect(bool value) override { CellSelect = value; }
    [[nodiscard]] bool GetShowCellHints() const override { return ShowCellHints; }
    void SetShowCellHints(bool value) override { ShowCellHints = value; }
    [[nodiscard]] bool GetCellAutoHeight() const override { return CellAutoHeight; }
    void SetCellAutoHeight(bool value) override { CellAutoHeight = value; }
    [[nodiscard]] bool GetShowImages() const override { return ShowImages; }
    void SetShowImages(bool value) override { ShowImages = value; }
    [[nodiscard]] bool GetShowNullValues() const override { return ShowNullValues; }
    void SetShowNullValues(bool value) override { ShowNullValues = value; }
    [[nodiscard]] bool GetShowHyperlinks() const override { return ShowHyperlinks; }
    void SetShowHyperlinks(bool value) override { ShowHyperlinks = value; }
    [[nodiscard]] bool GetThumbTracking() const override { return ThumbTracking; }
    void SetThumbTracking(bool value) override { ThumbTracking = value; }
    [[nodiscard]] int GetMaxTextSize() const override { return MaxTextSize; }
    [[nodiscard]] TShowResults GetShowResults() const override { return ShowResults; }
    void SetMaxTextSize(int value) override { MaxTextSize = value; }
    void SetShowResults(TShowResults value) override { ShowResults = value; }
    [[nodiscard]] bool GetWordWrap() const override { return WordWrap; }
    void SetWordWrap(bool value) override { WordWrap = value; }
    [[nodiscard]] int GetTabWidth() const override { return TabWidth; }
    void SetTabWidth(int value) override { TabWidth = value; }
    [[nodiscard]] bool GetAutoSaveFiles() const override { return AutoSaveFiles; }
    void SetAutoSaveFiles(bool value) override { AutoSaveFiles = value; }
    [[nodiscard]] bool GetShowEditButtons() const override { return ShowEditButtons; }
    void SetShowEditButtons(bool value) override { ShowEditButtons = value; }
    [[nodiscard]] bool GetHighlightSuspiciousValues() const override { return HighlightSuspiciousValues; }
    void SetHighlightSuspiciousValues(bool value) override { HighlightSuspiciousValues = value; }
    [[nodiscard]] bool GetLargeToolbarIcons() const override { return LargeToolbarIcons; }
    void SetLargeToolbarIcons(bool value) override { LargeToolbarIcons = value; }
    [[nodiscard]] bool GetSmartTabs() const override { return SmartTabs; }
    void SetSmartTabs(bool value) override { SmartTabs = value; }
    [[nodiscard]] TKivSyntaxHighlighterList* GetHighlighters() const override { return Highlighters; }
    // Stores the pointer only. The list stays the caller's and must live as long as anyone may
    // fetch it through GetHighlighters.
    void SetHighlighters(TKivSyntaxHighlighterList* value) override { Highlighters = value; }
    [[nodiscard]] bool GetImmediateEditor() const override { return ImmediateEditor; }
    void SetImmediateEditor(bool value) override { ImmediateEditor = value; }
    [[nodiscard]] TKivHorzAlignment GetHorzAlignment() const override { return HorzAlignment; }
    [[nodiscard]] TKivVertAlignment GetVertAlignment() const override { return VertAlignment; }
    void SetHorzAlignment(TKivHorzAlignment value) override { HorzAlignment = value; }
    void SetVertAlignment(TKivVertAlignment value) override { VertAlignment = value; }
    [[nodiscard]] bool GetAlignmentFixed() const override { return AlignmentFixed; }
    void SetAlignmentFixed(bool value) override { AlignmentFixed = value; }

    QStringList StoredProperties;
    // Tells a rewrite of identical content from no write at all, which comparing StoredProperties
    // could not show.
    int StoredPropertiesWrites = 0;
    // One "key=value" line for each key, in the order the keys were first written. A test that
    // fills this directly must keep that form, or GetValues will not find the key.
    QStringList KeyValues;
    QStringList Placements;
    QFont ApplicationFont, MenuFont, EditorFont;
    // Every switch starts off here, so a test that depends on one has to turn it on itself.
    bool ShowFilter = false, CellSelect = false, ShowCellHints = false, CellAutoHeight = false;
    bool ShowImages = false, ShowNullValues = false, ShowHyperlinks = false, ThumbTracking = false;
    // Handed out as it stands; this class gives zero no special meaning.
    int MaxTextSize = 0;
    TShowResults ShowResults = srGrid;
    bool WordWrap = false;
    int TabWidth = 4;
    bool AutoSaveFiles = false, ShowEditButtons = false, HighlightSuspiciousValues = false;
    bool LargeToolbarIcons = false, SmartTabs = false, ImmediateEditor = false, AlignmentFixed = false;
    // Not owned and never deleted here; null until a test or the code under test sets it.
    TKivSyntaxHighlighterList* Highlighters = nullptr;
    TKivHorzAlignment HorzAlignment = taLeftJustify;
    TKivVertAlignment VertAlignment = taTopJustify;
};

// Registers one shared TFakeSettings with the service locator (whose module must be
// initialized) and answers it.
std::shared_ptr<TFakeSettings> RegisterFakeSettings();
