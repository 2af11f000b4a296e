// The user-interface settings that views read and bind to, implemented by the
// application's settings object; views also bind by name to its published properties.
#pragma once

#include "Kiv.System.Services.h"

#include <QFont>

#include <cstdint>
#include <memory>

// A forward declaration is enough, as the interface only passes pointers to the list; code that
// uses its members needs the full type.
class TKivSyntaxHighlighterList;

// How query results are shown.
enum TShowResults : std::uint8_t
{
    // The first enumerator is 0, so a zero-initialized value means the grid.
    srGrid,
    srText,
    srTextRecords
};

// Grid cell alignments.
enum TKivHorzAlignment : std::uint8_t
{
    taLeftJustify,
    taRightJustify,
    taCenter,
    // The value is 3, not 0, so a zero-initialized alignment means left-justified, not the
    // default; set taDefault explicitly where it is wanted.
    taDefault
};
// These enumerators share the enclosing scope with the horizontal ones, as neither enum is scoped.
// The V in taVCenter and taVDefault keeps them from clashing with taCenter and taDefault.
enum TKivVertAlignment : std::uint8_t
{
    taTopJustify,
    taBottomJustify,
    taVCenter,
    taVDefault
};

// Every accessor is pure virtual, so adding one here obliges each concrete settings class, test
// doubles included, to implement it before it compiles.
class IUISettings : public IInterface
{
public:
    static inline const QUuid IID{QStringLiteral("{F263D053-1D41-4F9A-9A7F-8C962A04B33C}")};

    virtual void SetApplicationFont(const QFont& value) = 0;
    virtual void SetMenuFont(const QFont& value) = 0;
    virtual void SetEditorFont(const QFont& value) = 0;
    // Fonts come back by value: changing the returned QFont alters only the caller's copy, and the
    // result must go through the matching setter to become the setting.
    [[nodiscard]] virtual QFont GetApplicationFont() const = 0;
    [[nodiscard]] virtual QFont GetMenuFont() const = 0;
    [[nodiscard]] virtual QFont GetEditorFont() const = 0;
    [[nodiscard]] virtual bool GetShowFilter() const = 0;
    virtual void SetShowFilter(bool value) = 0;
    [[nodiscard]] virtual bool GetCellSelect() const = 0;
    virtual void SetCellSelect(bool value) = 0;
    [[nodiscard]] virtual bool GetShowCellHints() const = 0;
    virtual void SetShowCellHints(bool value) = 0;
    [[nodiscard]] virtual bool GetCellAutoHeight() const = 0;
    virtual void SetCellAutoHeight(bool value) = 0;
    [[nodiscard]] virtual bool GetShowImages() const = 0;
    virtual void SetShowImages(bool value) = 0;
    [[nodiscard]] virtual bool GetShowNullValues() const = 0;
    virtual void SetShowNullValues(bool value) = 0;
    [[nodiscard]] virtual bool GetShowHyperlinks() const = 0;
    virtual void SetShowHyperlinks(bool value) = 0;
    [[nodiscard]] virtual bool GetThumbTracking() const = 0;
    virtual void SetThumbTracking(bool value) = 0;
    [[nodiscard]] virtual int GetMaxTextSize() const = 0;
    [[nodiscard]] virtual TShowResults GetShowResults() const = 0;
    virtual void SetMaxTextSize(int value) = 0;
    virtual void SetShowResults(TShowResults value) = 0;
    [[nodiscard]] virtual bool GetWordWrap() const = 0;
    virtual void SetWordWrap(bool value) = 0;
    [[nodiscard]] virtual int GetTabWidth() const = 0;
    virtual void SetTabWidth(int value) = 0;
    [[nodiscard]] virtual bool GetAutoSaveFiles() const = 0;
    virtual void SetAutoSaveFiles(bool value) = 0;
    [[nodiscard]] virtual bool GetShowEditButtons() const = 0;
    virtual void SetShowEditButtons(bool value) = 0;
    [[nodiscard]] virtual bool GetHighlightSuspiciousValues() const = 0;
    virtual void SetHighlightSuspiciousValues(bool value) = 0;
    [[nodiscard]] virtual bool GetLargeToolbarIcons() const = 0;
    virtual void SetLargeToolbarIcons(bool value) = 0;
    [[nodiscard]] virtual bool GetSmartTabs() const = 0;
    virtual void SetSmartTabs(bool value) = 0;
    // A raw pointer, so the signature hands over no ownership; a view that keeps it must not use
    // it after the list is gone.
    [[nodiscard]] virtual TKivSyntaxHighlighterList* GetHighlighters() const = 0;
    virtual void SetHighlighters(TKivSyntaxHighlighterList* value) = 0;
    [[nodiscard]] virtual bool GetImmediateEditor() const = 0;
    virtual void SetImmediateEditor(bool value) = 0;
    // Horizontal and vertical alignment are separate settings with separate types, so one cannot
    // be passed for the other without a cast.
    [[nodiscard]] virtual TKivHorzAlignment GetHorzAlignment() const = 0;
    [[nodiscard]] virtual TKivVertAlignment GetVertAlignment() const = 0;
    virtual void SetHorzAlignment(TKivHorzAlignment value) = 0;
    virtual void SetVertAlignment(TKivVertAlignment value) = 0;
    [[nodiscard]] virtual bool GetAlignmentFixed() const = 0;
    virtual void SetAlignmentFixed(bool value) = 0;
};

// The application's settings; raises "Service factory not found for {…}" when no settings
// object is registered. Main thread.
[[nodiscard]] inline std::shared_ptr<IUISettings> UISettings()
{
    // The caller shares ownership of the result. In a single expression such as
    // UISettings()->GetTabWidth() the temporary pointer lasts until the statement ends; for
    // several reads, keep the shared_ptr in a local rather than a raw pointer taken from it.
    return GetService<IUISettings>();
}
