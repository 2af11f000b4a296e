// Highlighter schemes: highlighters kept for their colours and styles, one per language
// and per light or dark background, in a list that the settings store and every editor
// takes its colours from; and the application of the editor theme to a highlighter.
#pragma once

#include "SynEditHighlighter.h"

#include "Kiv.System.Collections.h"
#include "Kiv.System.JSON.Serializer.h"

class EClassNotFound : public Exception
{
public:
    using Exception::Exception;
};

class TKivSyntaxHighlighterList : public TKivObjectList<TSynCustomHighlighter>, public IJSONObjectSerializer
{
    Q_OBJECT

public:
    Q_INVOKABLE TKivSyntaxHighlighterList() = default;

    // Replaces the content by copies of source's schemes, then OnChange.
    void Assign(const TKivSyntaxHighlighterList& source);
    void CopyProperties(const TObject* source) override;

    // The first scheme of that language (letter case ignored) and darkness, or null.
    [[nodiscard]] TSynCustomHighlighter* Find(const QString& languageName, bool dark) const;
    // The first scheme of that display name (letter case ignored), or null.
    [[nodiscard]] TSynCustomHighlighter* Find(const QString& schemeName) const;

    // {"Type": class name, "Items": [each scheme's object form]}.
    [[nodiscard]] TJSONValue ToJSON() const override;
    // Replaces the content from ToJSON()'s form, then OnChange. Throws EAssertionFailed
    // "Class type mismatch in JSONToObject" for another "Type" (nothing changed),
    // EClassNotFound "Class X not found" for an unregistered scheme class, and what
    // filling a scheme throws; the schemes read before a failure stay, and no OnChange.
    void FromJSON(const TJSONValue& value) override;

signals:
    // The list was replaced as a whole (not for single additions or removals).
    void OnChange();
};

// True when the scheme's whitespace background is dark.
[[nodiscard]] bool IsDarkHighlighter(const TSynCustomHighlighter& highlighter);
// The language name, with " Dark" for a dark scheme.
[[nodiscard]] QString GetSchemeName(const TSynCustomHighlighter& highlighter);

// Copies source's read-write published properties onto target, whose class must be
// source's or derive from it. Throws EReflectionError "Cannot copy %s to %s" and the
// wrapped "Can not copy property Class.Name".
void CopyHighlighterSettings(const TSynCustomHighlighter& source, TSynCustomHighlighter& target);

// Every attribute gets color as background and white or black text as the colour is dark
// or not; styles stay.
void ApplyPlainThemeColor(TSynCustomHighlighter& highlighter, TColor color);
// ApplyPlainThemeColor(); then the scheme of the highlighter's language and that darkness, when the
// process-wide list has one, gives its colours and styles, the background staying color.
void ApplyThemeColor(TSynCustomHighlighter& highlighter, TColor color);
// ApplyThemeColor() with the current editor theme's background.
void ApplyEditorTheme(TSynCustomHighlighter& highlighter);

// The process-wide scheme list, null outside the module's lifetime. Main thread.
[[nodiscard]] TKivSyntaxHighlighterList* SyntaxHighlighters() noexcept;
// The name the UI framework uses for the same list.
[[nodiscard]] inline TKivSyntaxHighlighterList* ApplicationHighlighters() noexcept
{
    return SyntaxHighlighters();
}

void InitializeKivSynHighlighter();
void FinalizeKivSynHighlighter() noexcept;
