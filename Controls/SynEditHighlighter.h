// The highlighter base the editors colour text with: named attributes (colours and font
// style) and a line scanner that hands out tokens one by one, carrying a range state
// from line to line. The scanning itself is pure text work, so it runs without an editor.
#pragma once

#include "Kiv.System.SysUtils.h"
#include "Kiv.UI.ColorTools.h"

#include <QObject>
#include <QString>

#include <array>
#include <memory>
#include <vector>

// "No colour": the attribute paints with the editor's own colour.
inline constexpr TColor clNone = TColor(0x1FFFFFFF);

// Colours and font style of one token class. Storage names match attributes between
// highlighters and in stored schemes; display names are shown to the user.
class TSynHighlighterAttributes : public QObject, public TObject
{
    Q_OBJECT
    Q_PROPERTY(TColor Background READ GetBackground WRITE SetBackground)
    Q_PROPERTY(TColor Foreground READ GetForeground WRITE SetForeground)
    Q_PROPERTY(TFontStyles Style READ GetStyle WRITE SetStyle)

public:
    enum TFontStyle
    {
        fsBold = 1,
        fsItalic = 2,
        fsUnderline = 4,
        fsStrikeOut = 8
    };
    Q_DECLARE_FLAGS(TFontStyles, TFontStyle)
    Q_FLAG(TFontStyles)

    Q_INVOKABLE TSynHighlighterAttributes();
    TSynHighlighterAttributes(const QString& storageName, const QString& displayName);

    [[nodiscard]] const QString& Name() const noexcept { return FName; }
    [[nodiscard]] const QString& FriendlyName() const noexcept { return FFriendlyName; }

    [[nodiscard]] TColor GetBackground() const noexcept { return FBackground; }
    void SetBackground(TColor value);
    [[nodiscard]] TColor GetForeground() const noexcept { return FForeground; }
    void SetForeground(TColor value);
    [[nodiscard]] TFontStyles GetStyle() const noexcept { return FStyle; }
    void SetStyle(TFontStyles value);

    // Colours and style of source; the names stay.
    void AssignColorAndStyle(const TSynHighlighterAttributes& source);

signals:
    void Changed();

private:
    QString FName;
    QString FFriendlyName;
    TColor FBackground = clNone;
    TColor FForeground = clNone;
    TFontStyles FStyle;
};

Q_DECLARE_OPERATORS_FOR_FLAGS(TSynHighlighterAttributes::TFontStyles)

// Settings of a highlighter that only the option pages read.
class TSynHighlighterOptions : public QObject, public TObject
{
    Q_OBJECT
    Q_PROPERTY(bool Visible READ GetVisible WRITE SetVisible)

public:
    Q_INVOKABLE TSynHighlighterOptions() = default;

    [[nodiscard]] bool GetVisible() const noexcept { return FVisible; }
    void SetVisible(bool value) noexcept { FVisible = value; }

private:
    bool FVisible = true;
};

// The standard attribute indexes every highlighter answers for.
enum class TSynDefaultAttribute
{
    Comment,
    Identifier,
    Keyword,
    String,
    Whitespace,
    Symbol
};

// A highlighter: attributes in registration order, and the scanner over one line at a
// time. Main thread.
class TSynCustomHighlighter : public QObject, public TObject
{
    Q_OBJECT
    Q_PROPERTY(QString DefaultFilter READ GetDefaultFilter WRITE SetDefaultFilter)
    Q_PROPERTY(bool Enabled READ GetEnabled WRITE SetEnabled)
    Q_PROPERTY(TSynHighlighterOptions* Options READ GetOptions WRITE SetOptions)

public:
    explicit TSynCustomHighlighter(QObject* owner = nullptr);
    ~TSynCustomHighlighter() override;

    [[nodiscard]] QString GetDefaultFilter() const { return FDefaultFilter; }
    void SetDefaultFilter(const QString& value) { FDefaultFilter = value; }
    [[nodiscard]] bool GetEnabled() const noexcept { return FEnabled; }
    void SetEnabled(bool value);
    [[nodiscard]] TSynHighlighterOptions* GetOptions() const noexcept { return FOptions.get(); }
    void SetOptions(TSynHighlighterOptions* value);

    [[nodiscard]] int AttrCount() const noexcept { return int(FAttributes.size()); }
    [[nodiscard]] TSynHighlighterAttributes* Attribute(int index) const
    {
        return FAttributes.at(index).get();
    }
    // The attribute of that storage name, or null.
    [[nodiscard]] TSynHighlighterAttributes* FindAttribute(const QString& storageName) const;
    [[nodiscard]] virtual TSynHighlighterAttributes*
    GetDefaultAttribute(TSynDefaultAttribute index) const = 0;

    // A fixed name that schemes are found by.
    [[nodiscard]] virtual QString GetLanguageName() const = 0;
    [[nodiscard]] virtual QString GetFriendlyLanguageName() const { return GetLanguageName(); }
    [[nodiscard]] virtual QString GetSampleSource() const { return {}; }

    // Takes over the attributes matched by storage name (colours and style), DefaultFilter
    // and Enabled; descendants add what else they keep.
    virtual void Assign(const TSynCustomHighlighter& source);

    // The scanner. SetLine starts a line at its first token; the range carried in from
    // the previous line is set before. Positions count UTF-16 units from 0.
    virtual void SetLine(const QString& line, int lineNumber);
    // Whether the scanner also reads UTF-8 text as it stands (SetLineUtf8), so that an editor
    // holding UTF-8 styles without decoding each line.
    [[nodiscard]] virtual bool ScansUtf8() const noexcept { return false; }
    // Starts a line given as UTF-8 bytes, for a highlighter whose ScansUtf8() is true: the
    // same tokens as SetLine on the decoded line, positions and lengths counting bytes. The
    // bytes are not copied; they stay unchanged until the next line starts.
    void SetLineUtf8(const char* line, int length, int lineNumber);
    virtual void Next() = 0;
    // True once the scan has passed the line's end: the end-of-line token is never handed out.
    [[nodiscard]] bool GetEol() const noexcept { return FRun > FLineLength; }
    [[nodiscard]] virtual int GetRange() const = 0;
    virtual void SetRange(int value) = 0;
    virtual void ResetRange() = 0;
    [[nodiscard]] virtual int GetTokenKind() const = 0;
    [[nodiscard]] virtual TSynHighlighterAttributes* GetTokenAttribute() const = 0;
    [[nodiscard]] int GetTokenPos() const noexcept { return FTokenPos; }
    [[nodiscard]] int GetTokenLen() const noexcept { return FRun - FTokenPos; }
    [[nodiscard]] QString GetToken() const
    {
        return FBytes ? QString::fromUtf8(FBytes + FTokenPos, FRun - FTokenPos)
                      : FLine.mid(FTokenPos, FRun - FTokenPos);
    }

signals:
    // A colour, a style or the word lists changed: editors repaint.
    void HighlightChanged();

protected:
    // The attributes of the default kinds in TSynDefaultAttribute's order, null for a kind
    // the language lacks; what GetDefaultAttribute answers from.
    using TDefaultAttributes = std::array<TSynHighlighterAttributes*, 6>;
    [[nodiscard]] static TSynHighlighterAttributes* PickDefaultAttribute(TSynDefaultAttribute index,
                                                                         const TDefaultAttributes& attributes)
    {
        const auto at = static_cast<std::size_t>(index);
        return at < attributes.size() ? attributes[at] : nullptr;
    }
    // Takes over value's colours and style into own (a null value changes nothing).
    static void AssignAttribute(TSynHighlighterAttributes* own, const TSynHighlighterAttributes* value);
    TSynHighlighterAttributes* AddAttribute(const QString& storageName, const QString& displayName,
                                            TSynHighlighterAttributes::TFontStyles style = {});
    QString FLine;                // the line SetLine started
    const char* FBytes = nullptr; // the line SetLineUtf8 started, not owned; null for FLine
    int FLineLength = 0;          // in UTF-16 units of FLine, or in bytes
    int FLineNumber = 0;
    int FRun = 0;      // scan position
    int FTokenPos = 0; // start of the current token

private:
    std::vector<std::unique_ptr<TSynHighlighterAttributes>> FAttributes; // owned, in registration order
    std::unique_ptr<TSynHighlighterOptions> FOptions;                    // owned
    QString FDefaultFilter;
    bool FEnabled = true;
};
