/*
 * Keeps one shared list of highlighters that serve as colour schemes, and colours other
 * highlighters from it. A scheme is identified by its language name and by whether its whitespace
 * background is dark, so light and dark variants of a language can stand side by side. The list
 * can be copied and written to or read from JSON, with each item recreated from its class. Theme
 * colouring starts from plain colours and then takes over a matching scheme. The list exists only
 * between the initialize and finalize calls.
 */
#include "Kiv.SynHighlighter.h"

#include "Kiv.UI.EditorThemes.h"

#include "Kiv.System.JSON.Serialization.h"
#include "Kiv.System.Rtti.h"

#include <memory>

namespace {

// Null before initialization and after finalization, which ApplyThemeColor checks for.
std::unique_ptr<TKivSyntaxHighlighterList, TObjectDeleter> GList; // main thread only

const QString TypeKey = QStringLiteral("Type");

} // namespace

// Makes deep copies: each item is created anew from its run-time class and then given the
// settings, so the two lists share no highlighters.
void TKivSyntaxHighlighterList::Assign(const TKivSyntaxHighlighterList& source)
{
    // Clear would otherwise destroy the very items about to be copied.
    if (&source == this)
        return;
    Clear();
    for (int i = 0; i < source.Count(); ++i) {
        const TSynCustomHighlighter* item = source.Items(i);
        TInstance instance = CreateInstanceOfClass(item->metaObject());
        auto* copy = qobject_cast<TSynCustomHighlighter*>(instance.get());
        CopyHighlighterSettings(*item, *copy);
        // Released only after the settings are copied, so an exception before this point still
        // destroys the new instance; from here the list owns it.
        instance.release();
        TKivObjectList<TSynCustomHighlighter>::Add(TOwned<TSynCustomHighlighter>(copy));
    }
    emit OnChange();
}

void TKivSyntaxHighlighterList::CopyProperties(const TObject* source)
{
    // A null source or one of another class leaves the items unchanged.
    if (const auto* list = dynamic_cast<const TKivSyntaxHighlighterList*>(source))
        Assign(*list);
    emit OnChange();
}

// The first match wins, and the language name ignores case. The list keeps ownership of the
// result.
TSynCustomHighlighter* TKivSyntaxHighlighterList::Find(const QString& languageName, bool dark) const
{
    for (int i = 0; i < Count(); ++i) {
        TSynCustomHighlighter* item = Items(i);
        if (item && QString::compare(item->GetLanguageName(), languageName, Qt::CaseInsensitive) == 0 &&
            IsDarkHighlighter(*item) == dark)
            return item;
    }
    return nullptr;
}

// Looks for the composed name, such as "SQL Dark", which follows the current whitespace background
// and is not stored.
TSynCustomHighlighter* TKivSyntaxHighlighterList::Find(const QString& schemeName) const
{
    for (int i = 0; i < Count(); ++i) {
        TSynCustomHighlighter* item = Items(i);
        if (item && QString::compare(GetSchemeName(*item), schemeName, Qt::CaseInsensitive) == 0)
            return item;
    }
    return nullptr;
}

TJSONValue TKivSyntaxHighlighterList::ToJSON() const
{
    TJSONValue result = TJSONValue::Object();
    result.AddPair(TypeKey, QString::fromLatin1(metaObject()->className()));
    // A reference to the array inside result, so the items added below go straight into the
    // returned value.
    TJSONValue& items = result.AddPair(QStringLiteral("Items"), TJSONValue::Array());
    for (int i = 0; i < Count(); ++i)
        items.Add(ObjectToJSON(Items(i)));
    return result;
}

void TKivSyntaxHighlighterList::FromJSON(const TJSONValue& value)
{
    const TJSONValue* type = value.Find(TypeKey);
    // The type is checked before Clear, ahead of any change to the items.
    Assert(type && QString::compare(type->AsString(), QString::fromLatin1(metaObject()->className()),
                                    Qt::CaseInsensitive) == 0,
           QStringLiteral("Class type mismatch in JSONToObject"), "Kiv.SynHighlighter");
    Clear();
    // A value without Items leaves the list empty.
    if (const TJSONValue* items = value.Find(QStringLiteral("Items")))
        for (const TJSONValue& element : items->Elements()) {
            const TJSONValue* itemType = element.Find(TypeKey);
            const QString className = itemType ? itemType->AsString() : QString();
            const QMetaObject* itemClass = FindClass(className);
            if (!itemClass)
                throw EClassNotFound(Format(QStringLiteral("Class %s not found"), {className}));
            TInstance instance = CreateInstanceOfClass(itemClass);
            auto* highlighter = qobject_cast<TSynCustomHighlighter*>(instance.get());
            // A known class that is no highlighter is rejected like an unknown one; instance still
            // owns the object and destroys it on the throw.
            if (!highlighter)
                throw EClassNotFound(Format(QStringLiteral("Class %s not found"), {className}));
            instance.release();
            TKivObjectList<TSynCustomHighlighter>::Add(TOwned<TSynCustomHighlighter>(highlighter));
            // The list already owns the highlighter while its properties are read, so an exception
            // here does not leak it.
            JSONToObject(element, highlighter);
        }
    emit OnChange();
}

// The whitespace background stands for the whole scheme; a highlighter without that attribute
// counts as light.
bool IsDarkHighlighter(const TSynCustomHighlighter& highlighter)
{
    const TSynHighlighterAttributes* space =
        highlighter.GetDefaultAttribute(TSynDefaultAttribute::Whitespace);
    return space && IsDarkColor(space->GetBackground());
}

QString GetSchemeName(const TSynCustomHighlighter& highlighter)
{
    return IsDarkHighlighter(highlighter) ? highlighter.GetLanguageName() + QStringLiteral(" Dark")
                                          : highlighter.GetLanguageName();
}

void CopyHighlighterSettings(const TSynCustomHighlighter& source, TSynCustomHighlighter& target)
{
    CopyPublishedProperties(&source, &target);
}

void ApplyPlainThemeColor(TSynCustomHighlighter& highlighter, TColor color)
{
    // One contrasting text colour for all attributes: white on a dark background, black otherwise.
    const TColor foreground = IsDarkColor(color) ? clWhite : clBlack;
    for (int i = 0; i < highlighter.AttrCount(); ++i) {
        highlighter.Attribute(i)->SetBackground(color);
        highlighter.Attribute(i)->SetForeground(foreground);
    }
}

void ApplyThemeColor(TSynCustomHighlighter& highlighter, TColor color)
{
    // Applied first so that the text stays readable when there is no list or no scheme for this
    // language and brightness.
    ApplyPlainThemeColor(highlighter, color);
    if (!GList)
        return;
    if (const TSynCustomHighlighter* scheme =
            GList->Find(highlighter.GetLanguageName(), IsDarkColor(color))) {
        highlighter.Assign(*scheme);
        // The scheme brings its own backgrounds, so the requested colour is set again; only its
        // other settings remain.
        for (int i = 0; i < highlighter.AttrCount(); ++i)
            highlighter.Attribute(i)->SetBackground(color);
    }
}

void ApplyEditorTheme(TSynCustomHighlighter& highlighter)
{
    // Without a current theme the highlighter keeps its colours.
    if (const std::shared_ptr<IEditorTheme> theme = EditorTheme())
        ApplyThemeColor(highlighter, theme->GetColor());
}

// The caller must not delete the result, and gets null outside the initialized period.
TKivSyntaxHighlighterList* SyntaxHighlighters() noexcept
{
    return GList.get();
}

void InitializeKivSynHighlighter()
{
    // A repeated call would destroy the previous list and leave pointers to its items dangling.
    GList.reset(new TKivSyntaxHighlighterList());
    RegisterClass(&TKivSyntaxHighlighterList::staticMetaObject);
}

void FinalizeKivSynHighlighter() noexcept
{
    // Undoes the initialization in reverse order: the class is unregistered before the list goes.
    UnregisterClass(&TKivSyntaxHighlighterList::staticMetaObject);
    GList.reset();
}
