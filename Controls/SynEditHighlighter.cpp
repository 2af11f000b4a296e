/*
 * Implements highlighter attributes and the parts of the line scanner that do not depend on a
 * language. A change to an attribute emits its Changed signal, which the owning highlighter
 * forwards as HighlightChanged. Starting a line resets the scan state and calls the descendant's
 * Next, so the first token is ready on return.
 */
#include "SynEditHighlighter.h"

TSynHighlighterAttributes::TSynHighlighterAttributes() = default;

TSynHighlighterAttributes::TSynHighlighterAttributes(const QString& storageName, const QString& displayName)
    : FName(storageName), FFriendlyName(displayName)
{}

void TSynHighlighterAttributes::SetBackground(TColor value)
{
    // An unchanged value emits nothing, which spares the listeners a needless repaint.
    if (FBackground == value)
        return;
    FBackground = value;
    emit Changed();
}

void TSynHighlighterAttributes::SetForeground(TColor value)
{
    if (FForeground == value)
        return;
    FForeground = value;
    emit Changed();
}

void TSynHighlighterAttributes::SetStyle(TFontStyles value)
{
    if (FStyle == value)
        return;
    FStyle = value;
    emit Changed();
}

void TSynHighlighterAttributes::AssignColorAndStyle(const TSynHighlighterAttributes& source)
{
    if (FBackground == source.FBackground && FForeground == source.FForeground && FStyle == source.FStyle)
        return;
    FBackground = source.FBackground;
    FForeground = source.FForeground;
    FStyle = source.FStyle;
    // Emitted once, after all three fields are set, so listeners do not see a half-assigned
    // attribute.
    emit Changed();
}

TSynCustomHighlighter::TSynCustomHighlighter(QObject* owner)
    : QObject(owner), FOptions(std::make_unique<TSynHighlighterOptions>())
{}

TSynCustomHighlighter::~TSynCustomHighlighter() = default;

void TSynCustomHighlighter::SetEnabled(bool value)
{
    if (FEnabled == value)
        return;
    FEnabled = value;
    emit HighlightChanged();
}

void TSynCustomHighlighter::SetOptions(TSynHighlighterOptions* value)
{
    // Copies the setting into the highlighter's own object; value is not kept, and null is
    // ignored.
    if (value)
        FOptions->SetVisible(value->GetVisible());
}

void TSynCustomHighlighter::AssignAttribute(TSynHighlighterAttributes* own,
                                            const TSynHighlighterAttributes* value)
{
    if (value && value != own)
        own->AssignColorAndStyle(*value);
}

TSynHighlighterAttributes* TSynCustomHighlighter::FindAttribute(const QString& storageName) const
{
    for (const auto& attribute : FAttributes)
        if (attribute->Name() == storageName)
            return attribute.get();
    return nullptr;
}

void TSynCustomHighlighter::Assign(const TSynCustomHighlighter& source)
{
    if (&source == this)
        return;
    // Each changed attribute would otherwise forward its own HighlightChanged. Blocking this
    // object leaves just the one signal at the end; the attributes still emit their Changed.
    QSignalBlocker blocker(this);
    // Attributes without a namesake in the source keep their colours and style.
    for (int i = 0; i < source.AttrCount(); ++i)
        if (TSynHighlighterAttributes* own = FindAttribute(source.Attribute(i)->Name()))
            own->AssignColorAndStyle(*source.Attribute(i));
    FDefaultFilter = source.FDefaultFilter;
    FEnabled = source.FEnabled;
    FOptions->SetVisible(source.FOptions->GetVisible());
    blocker.unblock();
    emit HighlightChanged();
}

void TSynCustomHighlighter::SetLine(const QString& line, int lineNumber)
{
    FLine = line;
    // A null FBytes makes GetToken read from FLine, so it must be cleared before scanning starts.
    // The range is left alone, as it carries over from the previous line.
    FBytes = nullptr;
    FLineLength = int(line.size());
    FLineNumber = lineNumber;
    FRun = 0;
    FTokenPos = 0;
    Next();
}

void TSynCustomHighlighter::SetLineUtf8(const char* line, int length, int lineNumber)
{
    FLine.clear();
    FBytes = line;
    FLineLength = length;
    FLineNumber = lineNumber;
    FRun = 0;
    FTokenPos = 0;
    Next();
}

TSynHighlighterAttributes* TSynCustomHighlighter::AddAttribute(const QString& storageName,
                                                               const QString& displayName,
                                                               TSynHighlighterAttributes::TFontStyles style)
{
    auto attribute = std::make_unique<TSynHighlighterAttributes>(storageName, displayName);
    // The style is set before the signal is connected, so registering an attribute does not
    // announce a change.
    attribute->SetStyle(style);
    connect(attribute.get(), &TSynHighlighterAttributes::Changed, this,
            &TSynCustomHighlighter::HighlightChanged);
    FAttributes.push_back(std::move(attribute));
    // The vector owns the attribute through a pointer, so the returned address stays valid when
    // later additions make the vector grow.
    return FAttributes.back().get();
}
