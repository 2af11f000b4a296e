// The look-and-feel half of Kiv.UI.DX: the painters registry and the skin functions.
#include "Kiv.UI.DX.h"

#include <algorithm>
#include <memory>

namespace {

struct TPainters
{
    std::vector<TSkinPainter> Items;
    TSkinHooks Hooks;
};

// Null before InitializeSkinPainters and after FinalizeSkinPainters. FindByName and FindByStyle
// read it unchecked, so their callers test it first. The hooks live inside it and go with the
// painters.
std::unique_ptr<TPainters> GPainters;

const TSkinPainter* FindByName(const QString& name)
{
    for (const TSkinPainter& p : GPainters->Items)
        if (p.Name.compare(name, Qt::CaseInsensitive) == 0)
            return &p;
    return nullptr;
}

const TSkinPainter* FindByStyle(TLookAndFeelStyle style)
{
    for (const TSkinPainter& p : GPainters->Items)
        if (p.Style == style)
            return &p;
    return nullptr;
}

// Unknown names and the classic styles count as light; only an lfsSkin painter can be dark. A
// content colour of RGB(0x40, 0x40, 0x40) weighs 64 × 100 = 6400, below 16500, and is dark.
bool IsDarkSkinByContent(const QString& name)
{
    const TSkinPainter* painter = GPainters ? FindByName(name) : nullptr;
    return painter && painter->Style == lfsSkin && IsDarkColor(painter->ContentColor);
}

} // namespace

const TSkinColorAdjustments& DeepBlackAdjustments()
{
    static const TSkinColorAdjustments adjustments{RGB(0, 0, 0),          RGB(0, 0, 0), RGB(0x20, 0x20, 0x20),
                                                   RGB(0x1A, 0x1A, 0x1A), RGB(0, 0, 0), std::nullopt};
    return adjustments;
}

const TSkinColorAdjustments& DeepWhiteAdjustments()
{
    static const TSkinColorAdjustments adjustments{
        std::nullopt, std::nullopt, std::nullopt, RGB(0xE8, 0xE8, 0xE8), std::nullopt, RGB(0x0E, 0x0E, 0x0E)};
    return adjustments;
}

// Has to follow InitializeSkinPainters: without a registry the hooks are dropped silently, whereas
// RegisterSkinPainter asserts.
void SetSkinHooks(TSkinHooks hooks)
{
    if (GPainters)
        GPainters->Hooks = std::move(hooks);
}

// A name already present, letter case ignored, is replaced in place and keeps its position. A new
// one is appended, which may move Items, so painter pointers handed out earlier must not be kept
// across a registration.
void RegisterSkinPainter(const TSkinPainter& painter)
{
    Assert(GPainters != nullptr, QStringLiteral("Skin painters not initialized"), "Kiv.UI.DX");
    auto& items = GPainters->Items;
    const auto it = std::find_if(items.begin(), items.end(), [&](const TSkinPainter& p) {
        return p.Name.compare(painter.Name, Qt::CaseInsensitive) == 0;
    });
    if (it != items.end())
        *it = painter;
    else
        items.push_back(painter);
}

// The five fixed names come first and are given even without a registry; registered skins follow,
// sorted without regard to case. "Office" is the public name of the painter stored as "Office11".
QStringList GetLookAndFeelNames()
{
    QStringList names{QStringLiteral("Flat"), QStringLiteral("Standard"), QStringLiteral("Ultra Flat"),
                      QStringLiteral("Office"), QStringLiteral("Native")};
    if (!GPainters)
        return names;
    QStringList skins;
    for (const TSkinPainter& p : GPainters->Items)
        if (p.Style == lfsSkin && !p.Internal && !skins.contains(p.Name, Qt::CaseInsensitive))
            skins.append(p.Name);
    std::sort(skins.begin(), skins.end(),
              [](const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
    return names + skins;
}

// Each name falls into either the dark or the light list, as IsDarkLookAndFeel answers for it.
QStringList GetSkinNames(TThemeMode mode)
{
    const bool dark = IsDarkThemeMode(mode);
    QStringList names;
    for (const QString& name : GetLookAndFeelNames())
        if (IsDarkLookAndFeel(name) == dark)
            names.append(name);
    return names;
}

// A hook, once set, decides alone; the content colour counts only without one.
bool IsDarkLookAndFeel(const QString& name)
{
    if (GPainters && GPainters->Hooks.IsDarkSkin)
        return GPainters->Hooks.IsDarkSkin(name);
    return IsDarkSkinByContent(name);
}

// Nothing is remembered between calls: the hook runs each time one of the two adjusted skins is
// asked for.
void EnsureSkinLoaded(const QString& name)
{
    if (!GPainters || !GPainters->Hooks.ApplySkinColors)
        return;
    if (name.compare(QLatin1String("DeepBlack"), Qt::CaseInsensitive) == 0)
        GPainters->Hooks.ApplySkinColors(name, DeepBlackAdjustments());
    else if (name.compare(QLatin1String("DeepWhite"), Qt::CaseInsensitive) == 0)
        GPainters->Hooks.ApplySkinColors(name, DeepWhiteAdjustments());
}

// The plain lookup: no skin is loaded, "Office" is not translated, and an unknown name gives null
// instead of the Standard painter.
const TSkinPainter* FindRegisteredSkinPainter(const QString& name)
{
    return GPainters && !name.isEmpty() ? FindByName(name) : nullptr;
}

const TSkinPainter* GetSkinPainter(const QString& name)
{
    if (name.isEmpty() || !GPainters)
        return nullptr;
    // Comes before the lookup, so that a painter the hook registers or replaces is the one found
    // and no pointer is held while Items may move.
    EnsureSkinLoaded(name);
    const TSkinPainter* painter = nullptr;
    if (name.compare(QLatin1String("Native"), Qt::CaseInsensitive) == 0)
        painter = FindByStyle(lfsNative);
    else
        painter = FindByName(name.compare(QLatin1String("Office"), Qt::CaseInsensitive) == 0
                                 ? QStringLiteral("Office11")
                                 : name);
    // An unknown name falls back to the Standard painter, so null is left for an empty name, a
    // missing registry or one without that style.
    return painter ? painter : FindByStyle(lfsStandard);
}

void InitializeSkinPainters()
{
    GPainters = std::make_unique<TPainters>();
    const std::pair<const char*, TLookAndFeelStyle> classic[] = {
        {"Flat", lfsFlat},         {"Standard", lfsStandard}, {"Ultra Flat", lfsUltraFlat},
        {"Office11", lfsOffice11}, {"Native", lfsNative},
    };
    for (const auto& [name, style] : classic) {
        TSkinPainter painter;
        painter.Name = QLatin1String(name);
        painter.Style = style;
        painter.BaseStyle = style == lfsNative ? QString() : QStringLiteral("Fusion");
        GPainters->Items.push_back(painter);
    }
}

void FinalizeSkinPainters()
{
    GPainters.reset();
}
