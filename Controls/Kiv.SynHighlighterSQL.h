// The SQL highlighter: token kinds, the keyword table built from the dialect's word lists
// and the table and function names, and the scanner of SQLite's lexical forms. Only the
// SQLite dialect is ever selected; the others keep their names for stored schemes.
#pragma once

#include "SynEditHighlighter.h"

#include <QStringList>

#include <string>
#include <string_view>
#include <vector>

// Serves both as the scanner for a line and as a holder of colours and styles, which the
// properties expose to code that copies or stores them by name. To scan, call Next() until the
// kind is tkNull, reading the kind or attribute after each call, then carry GetRange() over to the
// next line. The dialect, table names and function names may change at any time; the keyword table
// follows at the next look-up.
class TKivSynSQLSyn : public TSynCustomHighlighter
{
    Q_OBJECT
    Q_PROPERTY(TSynHighlighterAttributes* CommentAttri READ GetCommentAttri WRITE SetCommentAttri)
    Q_PROPERTY(TSynHighlighterAttributes* ConditionalCommentAttri READ GetConditionalCommentAttri WRITE
                   SetConditionalCommentAttri)
    Q_PROPERTY(TSynHighlighterAttributes* DataTypeAttri READ GetDataTypeAttri WRITE SetDataTypeAttri)
    Q_PROPERTY(TSynHighlighterAttributes* DefaultPackageAttri READ GetDefaultPackageAttri WRITE
                   SetDefaultPackageAttri)
    Q_PROPERTY(TSynHighlighterAttributes* DelimitedIdentifierAttri READ GetDelimitedIdentifierAttri WRITE
                   SetDelimitedIdentifierAttri)
    Q_PROPERTY(TSynHighlighterAttributes* ExceptionAttri READ GetExceptionAttri WRITE SetExceptionAttri)
    Q_PROPERTY(TSynHighlighterAttributes* FunctionAttri READ GetFunctionAttri WRITE SetFunctionAttri)
    Q_PROPERTY(TSynHighlighterAttributes* IdentifierAttri READ GetIdentifierAttri WRITE SetIdentifierAttri)
    Q_PROPERTY(TSynHighlighterAttributes* KeyAttri READ GetKeyAttri WRITE SetKeyAttri)
    Q_PROPERTY(TSynHighlighterAttributes* NumberAttri READ GetNumberAttri WRITE SetNumberAttri)
    Q_PROPERTY(TSynHighlighterAttributes* PLSQLAttri READ GetPLSQLAttri WRITE SetPLSQLAttri)
    Q_PROPERTY(TSynHighlighterAttributes* SpaceAttri READ GetSpaceAttri WRITE SetSpaceAttri)
    Q_PROPERTY(TSynHighlighterAttributes* SQLPlusAttri READ GetSQLPlusAttri WRITE SetSQLPlusAttri)
    Q_PROPERTY(TSynHighlighterAttributes* StringAttri READ GetStringAttri WRITE SetStringAttri)
    Q_PROPERTY(TSynHighlighterAttributes* SymbolAttri READ GetSymbolAttri WRITE SetSymbolAttri)
    Q_PROPERTY(TSynHighlighterAttributes* TableNameAttri READ GetTableNameAttri WRITE SetTableNameAttri)
    Q_PROPERTY(TSynHighlighterAttributes* VariableAttri READ GetVariableAttri WRITE SetVariableAttri)
    Q_PROPERTY(QStringList TableNames READ GetTableNames WRITE SetTableNames)
    Q_PROPERTY(QStringList FunctionNames READ GetFunctionNames WRITE SetFunctionNames)
    Q_PROPERTY(TSQLDialect SQLDialect READ GetSQLDialect WRITE SetSQLDialect)

public:
    // The order matters: BuildKeywords() walks the kinds from tkComment to tkConditionalComment,
    // and a word found in two lists keeps the earlier kind. A new kind with a word list must lie
    // within those bounds, and each new kind needs a case in AttributeOfKind().
    enum TtkTokenKind : int
    {
        tkComment,
        tkDatatype,
        tkDefaultPackage,
        tkException,
        tkFunction,
        tkIdentifier,
        tkKey,
        // The end of the line; no text belongs to it and it has no attribute.
        tkNull,
        tkNumber,
        tkSpace,
        tkPLSQL,
        tkSQLPlus,
        tkString,
        tkSymbol,
        tkTableName,
        // A character that starts no other token, such as "#" or a letter outside ASCII. It is
        // painted like an identifier.
        tkUnknown,
        tkVariable,
        tkConditionalComment,
        tkDelimitedIdentifier
    };

    // What is still open where the scan stands. Only this state passes from one line to the next;
    // a delimited identifier or a line comment ends with its line and needs no value here.
    enum TRangeState : int
    {
        rsUnknown,
        rsComment,
        rsString,
        rsConditionalComment
    };

    // Only sqlSQLite has word lists and a sample text; for the other values GetKeyWords() and
    // GetSampleSource() give empty strings.
    enum TSQLDialect
    {
        sqlStandard,
        sqlInterbase6,
        sqlMSSQL7,
        sqlMySQL,
        sqlOracle,
        sqlSybase,
        sqlIngres,
        sqlMSSQL2K,
        sqlPostgres,
        sqlNexus,
        sqlSQLite
    };
    // Makes the enumerators' names known to Qt's meta-object system, so a dialect can be read and
    // written by name through its property. Renaming one changes that name.
    Q_ENUM(TSQLDialect)

    Q_INVOKABLE explicit TKivSynSQLSyn(QObject* owner = nullptr);
    ~TKivSynSQLSyn() override;

    void Assign(const TSynCustomHighlighter& source) override;

    [[nodiscard]] TSQLDialect GetSQLDialect() const noexcept { return FDialect; }
    // Has an effect only when the value differs; then the keyword table becomes stale and
    // HighlightChanged() is emitted.
    void SetSQLDialect(TSQLDialect value);
    // The list is returned by value, so changing the result has no effect on the highlighter until
    // it is passed to SetTableNames().
    [[nodiscard]] QStringList GetTableNames() const { return FTableNames; }
    // Letter case doesn't matter for matching, as the words are lower-cased on their way into the
    // table. Every call makes the table stale, so set the whole list at once rather than name by
    // name.
    void SetTableNames(const QStringList& value);
    [[nodiscard]] QStringList GetFunctionNames() const { return FFunctionNames; }
    void SetFunctionNames(const QStringList& value);

    // Reads the token at FRun and leaves FRun behind it; FTokenPos keeps its start.
    void Next() override;
    // Next() handles a line given as bytes through the unsigned char form of NextIn(), so both
    // forms must yield the same tokens for the same text.
    [[nodiscard]] bool ScansUtf8() const noexcept override { return true; }
    [[nodiscard]] TtkTokenKind GetTokenID() const noexcept { return FTokenID; }
    [[nodiscard]] int GetTokenKind() const override { return FTokenID; }
    [[nodiscard]] TSynHighlighterAttributes* GetTokenAttribute() const override;
    // The attribute a token kind paints with; null for tkNull.
    [[nodiscard]] TSynHighlighterAttributes* AttributeOfKind(TtkTokenKind kind) const;
    [[nodiscard]] TSynHighlighterAttributes* GetDefaultAttribute(TSynDefaultAttribute index) const override;
    // Read it after a line's last token: before that, a string or comment further on may still
    // change it.
    [[nodiscard]] int GetRange() const override { return FRange; }
    // The number is cast without a check, so pass only values that came from GetRange().
    void SetRange(int value) override { FRange = TRangeState(value); }
    // Call it before the first line of a text, otherwise a string or comment left open by an
    // earlier scan would swallow its start.
    void ResetRange() override { FRange = rsUnknown; }

    // True for ASCII letters, digits and the underscore only, the same set that ScanWord() gathers
    // into words.
    [[nodiscard]] static bool IsIdentChar(QChar c) noexcept;
    // Ignores letter case and may build the keyword table first. Table names give false, although
    // they are in the table.
    [[nodiscard]] bool IsKeyword(const QString& word) const;
    // The dialect's words of a kind, comma-separated and lower case; empty for kinds
    // without a list.
    [[nodiscard]] QString GetKeyWords(TtkTokenKind kind) const;
    [[nodiscard]] QString GetSampleSource() const override;
    [[nodiscard]] QString GetLanguageName() const override { return QStringLiteral("SQL"); }
    [[nodiscard]] QString GetFriendlyLanguageName() const override;

    // The getters return the highlighter's own attribute objects, not copies, so a change made
    // through the pointer changes this highlighter.
    TSynHighlighterAttributes* GetCommentAttri() const noexcept { return FCommentAttri; }
    TSynHighlighterAttributes* GetConditionalCommentAttri() const noexcept
    {
        return FConditionalCommentAttri;
    }
    TSynHighlighterAttributes* GetDataTypeAttri() const noexcept { return FDataTypeAttri; }
    TSynHighlighterAttributes* GetDefaultPackageAttri() const noexcept { return FDefaultPackageAttri; }
    TSynHighlighterAttributes* GetDelimitedIdentifierAttri() const noexcept
    {
        return FDelimitedIdentifierAttri;
    }
    TSynHighlighterAttributes* GetExceptionAttri() const noexcept { return FExceptionAttri; }
    TSynHighlighterAttributes* GetFunctionAttri() const noexcept { return FFunctionAttri; }
    TSynHighlighterAttributes* GetIdentifierAttri() const noexcept { return FIdentifierAttri; }
    TSynHighlighterAttributes* GetKeyAttri() const noexcept { return FKeyAttri; }
    TSynHighlighterAttributes* GetNumberAttri() const noexcept { return FNumberAttri; }
    TSynHighlighterAttributes* GetPLSQLAttri() const noexcept { return FPLSQLAttri; }
    TSynHighlighterAttributes* GetSpaceAttri() const noexcept { return FSpaceAttri; }
    TSynHighlighterAttributes* GetSQLPlusAttri() const noexcept { return FSQLPlusAttri; }
    TSynHighlighterAttributes* GetStringAttri() const noexcept { return FStringAttri; }
    TSynHighlighterAttributes* GetSymbolAttri() const noexcept { return FSymbolAttri; }
    TSynHighlighterAttributes* GetTableNameAttri() const noexcept { return FTableNameAttri; }
    TSynHighlighterAttributes* GetVariableAttri() const noexcept { return FVariableAttri; }

    // Writing an attribute takes over its colours and style.
    void SetCommentAttri(TSynHighlighterAttributes* value) { AssignAttribute(FCommentAttri, value); }
    void SetConditionalCommentAttri(TSynHighlighterAttributes* value)
    {
        AssignAttribute(FConditionalCommentAttri, value);
    }
    void SetDataTypeAttri(TSynHighlighterAttributes* value) { AssignAttribute(FDataTypeAttri, value); }
    void SetDefaultPackageAttri(TSynHighlighterAttributes* value)
    {
        AssignAttribute(FDefaultPackageAttri, value);
    }
    void SetDelimitedIdentifierAttri(TSynHighlighterAttributes* value)
    {
        AssignAttribute(FDelimitedIdentifierAttri, value);
    }
    void SetExceptionAttri(TSynHighlighterAttributes* value) { AssignAttribute(FExceptionAttri, value); }
    void SetFunctionAttri(TSynHighlighterAttributes* value) { AssignAttribute(FFunctionAttri, value); }
    void SetIdentifierAttri(TSynHighlighterAttributes* value) { AssignAttribute(FIdentifierAttri, value); }
    void SetKeyAttri(TSynHighlighterAttributes* value) { AssignAttribute(FKeyAttri, value); }
    void SetNumberAttri(TSynHighlighterAttributes* value) { AssignAttribute(FNumberAttri, value); }
    void SetPLSQLAttri(TSynHighlighterAttributes* value) { AssignAttribute(FPLSQLAttri, value); }
    void SetSpaceAttri(TSynHighlighterAttributes* value) { AssignAttribute(FSpaceAttri, value); }
    void SetSQLPlusAttri(TSynHighlighterAttributes* value) { AssignAttribute(FSQLPlusAttri, value); }
    void SetStringAttri(TSynHighlighterAttributes* value) { AssignAttribute(FStringAttri, value); }
    void SetSymbolAttri(TSynHighlighterAttributes* value) { AssignAttribute(FSymbolAttri, value); }
    void SetTableNameAttri(TSynHighlighterAttributes* value) { AssignAttribute(FTableNameAttri, value); }
    void SetVariableAttri(TSynHighlighterAttributes* value) { AssignAttribute(FVariableAttri, value); }

protected:
    // Only marks the table stale and emits HighlightChanged(), so it costs little however often
    // the setters are called.
    void InitializeKeywords();

private:
    // A lower-case word and its kind; an empty word marks a free slot.
    struct TKeywordSlot
    {
        std::string Word;
        // Has no meaning while Word is empty.
        TtkTokenKind Kind = tkNull;
    };
    // FNV-1a over the bytes of a word, also computed while a word is scanned.
    static constexpr std::size_t WordHashSeed = 14695981039346656037ULL;
    // Unsigned arithmetic wraps on overflow, which the hash relies on.
    static constexpr std::size_t WordHashStep(std::size_t hash, char c) noexcept
    {
        // The cast keeps a byte from 0x80 up from being sign-extended where char is signed, which
        // would alter the upper bits of the hash.
        return (hash ^ static_cast<unsigned char>(c)) * 1099511628211ULL;
    }
    // Call EnsureKeywords() first, and build the hash from WordHashSeed with one WordHashStep()
    // per byte of the lower-case word. Null means that the word is not in the table; the pointer
    // is valid only until the next build.
    [[nodiscard]] const TKeywordSlot* FindKeyword(std::string_view word, std::size_t hash) const noexcept;
    void AddKeyword(const QString& word, TtkTokenKind kind) const;
    // Replaces the whole table, so slots found earlier are gone afterwards.
    void BuildKeywords() const;
    // Every look-up from outside the build must be preceded by this call. Since it lets const
    // methods write the mutable members, one highlighter must not be used by two threads at once
    // without a lock.
    void EnsureKeywords() const
    {
        if (FKeywordsStale)
            BuildKeywords();
    }
    // The scan over the current line's code units: UTF-16 units of a QString, or UTF-8 bytes.
    template <typename TUnit>
    void NextIn(const TUnit* line);
    // FRun must be on an identifier character that is not a digit; a digit goes to ScanNumber().
    template <typename TUnit>
    void ScanWord(const TUnit* line);
    template <typename TUnit>
    void ScanNumber(const TUnit* line);
    // Relies on FRange to know whether FRun is on an opening quote or inside a literal from the
    // line before, so FRange must be right before the call.
    template <typename TUnit>
    void ScanString(const TUnit* line);
    // FRun must be past the opening pair, or at the start of a line that continues the comment.
    template <typename TUnit>
    void ScanBlockComment(const TUnit* line);
    // FRun must be on the opening mark. The closing one is "]" for "[", and the same character for
    // double quotes and backticks.
    template <typename TUnit>
    void ScanDelimited(const TUnit* line, char32_t closing);

    // Kept from line to line, and set by ScanString() and ScanBlockComment() as they close a token
    // or reach the line's end.
    TRangeState FRange = rsUnknown;
    TtkTokenKind FTokenID = tkNull;
    // Lower-case words, first kind wins, open-addressed in a power of two of slots at most
    // half used: a scanned word costs a probe or two. Only runs of ASCII identifier
    // characters are looked up, so the keys are their bytes.
    mutable std::vector<TKeywordSlot> FKeywords;
    // Counted in bytes and reset with each build; ScanWord() uses it to skip the look-up for
    // longer words.
    mutable std::size_t FLongestKeyword = 0;
    // Starts true because FKeywords has no slots yet, and FindKeyword() can't work on an empty
    // table.
    mutable bool FKeywordsStale = true;
    bool FKeyListReady = false; // the keyword list existed when the words were last set
    std::string FWordBuffer;    // reused for each look-up
    // Kept as given, letter case included; only the copies in the keyword table are lower-cased.
    QStringList FTableNames;
    QStringList FFunctionNames;
    // With this starting value no dialect words are known until another dialect is set.
    TSQLDialect FDialect = sqlStandard;

    // These pointers are set only in the constructor's body. A further attribute needs a line
    // there, a case in AttributeOfKind(), and a property if it is to be copied or stored with the
    // scheme.
    TSynHighlighterAttributes* FCommentAttri;
    TSynHighlighterAttributes* FConditionalCommentAttri;
    TSynHighlighterAttributes* FDataTypeAttri;
    TSynHighlighterAttributes* FDefaultPackageAttri;
    TSynHighlighterAttributes* FDelimitedIdentifierAttri;
    TSynHighlighterAttributes* FExceptionAttri;
    TSynHighlighterAttributes* FFunctionAttri;
    TSynHighlighterAttributes* FIdentifierAttri;
    TSynHighlighterAttributes* FKeyAttri;
    TSynHighlighterAttributes* FNumberAttri;
    TSynHighlighterAttributes* FPLSQLAttri;
    TSynHighlighterAttributes* FSpaceAttri;
    TSynHighlighterAttributes* FSQLPlusAttri;
    TSynHighlighterAttributes* FStringAttri;
    TSynHighlighterAttributes* FSymbolAttri;
    TSynHighlighterAttributes* FTableNameAttri;
    TSynHighlighterAttributes* FVariableAttri;
};

// The built-in SQLite function names, comma-separated, in the order the highlighter lists
// them.
[[nodiscard]] QString SQLiteBuiltInFunctions();
