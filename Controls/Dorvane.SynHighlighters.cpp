/*
 * Builds the default colour schemes from two tables and registers the highlighter classes by name.
 * MakeScheme creates a highlighter, gives it the plain theme and then colours the attributes its
 * table names, taking the light or the dark column. AddDefaultHighlighters makes all four schemes
 * and moves the wanted ones into the caller's list; the reset and the add-missing calls are both
 * built on it.
 */
#include "Dorvane.SynHighlighters.h"

#include "Kiv.SynHighlighter.h"
#include "Kiv.SynHighlighterSQLite.h"
#include "Kiv.UI.EditorThemes.h"
#include "SynEditPackHighlighters.h"

#include "Kiv.System.Rtti.h"

#include <array>
#include <utility>

namespace {

// One table row: an attribute's storage name with its text colour on a light and on a dark
// background.
struct TForeground
{
    const char* Attribute;
    TColor Light;
    TColor Dark;
};

// The bytes run blue, green, red from the high end: 0x0000FF is red and 0x800000 is navy.
constexpr TColor clGray = 0x808080;
constexpr TColor clNavy = 0x800000;
constexpr TColor clAqua = 0xFFFF00;
constexpr TColor clGreen = 0x008000;
constexpr TColor clLime = 0x00FF00;
constexpr TColor clPurple = 0x800080;
constexpr TColor clYellow = 0x00FFFF;
constexpr TColor clOlive = 0x008080;
constexpr TColor clFuchsia = 0xFF00FF;
constexpr TColor clRed = 0x0000FF;

// By storage name; attributes not named keep the plain black or white text.
constexpr std::array SQLForegrounds{
    TForeground{"Comment", clGray, clSilver},
    TForeground{"ConditionalComment", clGray, clSilver},
    TForeground{"ReservedWord", clNavy, clAqua},
    TForeground{"String", clGreen, clLime},
    TForeground{"Number", clGreen, clLime},
    TForeground{"TableName", clBlack, clWhite},
    TForeground{"Variable", clBlack, clWhite},
    TForeground{"Identifier", clBlack, clWhite},
    TForeground{"DataType", clBlack, clWhite},
    TForeground{"Function", clBlack, clWhite},
    TForeground{"Space", clBlack, clWhite},
    TForeground{"Symbol", clBlack, clWhite},
    TForeground{"DelimitedIdentifier", clBlack, clWhite},
};

constexpr std::array JSONForegrounds{
    TForeground{"Key", clNavy, clAqua},        TForeground{"String", clGreen, clLime},
    TForeground{"Number", clGreen, clLime},    TForeground{"Reserved", clPurple, clYellow},
    TForeground{"Escape", clOlive, clFuchsia}, TForeground{"IllegalChar", clRed, clRed},
    TForeground{"Symbol", clBlack, clWhite},   TForeground{"Space", clBlack, clWhite},
};

// A name the highlighter does not have is skipped without notice, so a misspelt row simply has no
// effect. With dark set, "ReservedWord" gets clAqua, otherwise clNavy.
template <class THighlighter, std::size_t N>
TOwned<TSynCustomHighlighter> MakeScheme(bool dark, const std::array<TForeground, N>& foregrounds)
{
    TOwned<TSynCustomHighlighter> scheme(new THighlighter());
    // This must come before the loop, which sets single colours on top of the plain ones.
    ApplyPlainThemeColor(*scheme, dark ? clBlack : clWhite);
    for (const TForeground& foreground : foregrounds)
        if (TSynHighlighterAttributes* attribute =
                scheme->FindAttribute(QString::fromLatin1(foreground.Attribute)))
            attribute->SetForeground(dark ? foreground.Dark : foreground.Light);
    return scheme;
}

} // namespace

void AddDefaultHighlighters(TKivSyntaxHighlighterList& list, bool onlyMissing)
{
    // All four are built even with onlyMissing, because the language name and the darkness used
    // for the lookup are read from the finished scheme.
    TOwned<TSynCustomHighlighter> schemes[] = {
        MakeScheme<TKivSynSQLiteSyn>(false, SQLForegrounds),
        MakeScheme<TKivSynSQLiteSyn>(true, SQLForegrounds),
        MakeScheme<TSynJSONSyn>(false, JSONForegrounds),
        MakeScheme<TSynJSONSyn>(true, JSONForegrounds),
    };
    for (TOwned<TSynCustomHighlighter>& scheme : schemes)
        if (!onlyMissing || !list.Find(scheme->GetLanguageName(), IsDarkHighlighter(*scheme)))
            list.Add(std::move(scheme));
}

void ResetDefaultHighlighters(TKivSyntaxHighlighterList& list)
{
    list.Clear();
    AddDefaultHighlighters(list, false);
}

void AddMissingDefaultHighlighters(TKivSyntaxHighlighterList& list)
{
    AddDefaultHighlighters(list, true);
}

void InitializeDorvaneSynHighlighters()
{
    // Pascal and Lua are registered too, although no default scheme uses them.
    RegisterClass(&TKivSynSQLiteSyn::staticMetaObject);
    RegisterClass(&TSynJSONSyn::staticMetaObject);
    RegisterClass(&TSynPasSyn::staticMetaObject);
    RegisterClass(&TSynLuaSyn::staticMetaObject);
}

void FinalizeDorvaneSynHighlighters() noexcept
{
    // In the reverse order of registration.
    UnregisterClass(&TSynLuaSyn::staticMetaObject);
    UnregisterClass(&TSynPasSyn::staticMetaObject);
    UnregisterClass(&TSynJSONSyn::staticMetaObject);
    UnregisterClass(&TKivSynSQLiteSyn::staticMetaObject);
}
