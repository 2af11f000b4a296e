// The evaluator of a dataset's text filter: one expression over field values with the
// usual operator precedence, LIKE, IS NULL, BETWEEN and IN, evaluated against one record
// at a time. Field values come from the owner through OnGetIdentifier.
#pragma once

#include "Kiv.System.SysUtils.h"
#include "Kiv.System.Variants.h"

#include <QString>
#include <QStringView>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

// One syntax error of the last Execute: the ErrorStr code, the 1-based line and column
// (UTF-16 code units) of the symbol where it was found, and its message.
struct TDLExprError
{
    int Code = 0;
    int Line = 0;
    int Col = 0;
    QString Data;
    QString Message;
};

// A field's typed reader, chosen by the owner when a name is resolved, so that a filter
// reads the field without building a variant. Each reader answers false for NULL and
// may raise; a text view stays valid until the evaluation returns. Kind None, or a kind
// whose reader is missing, leaves the name to the variant events.
struct TDLExprField
{
    enum class TKind
    {
        None,
        Int32,
        Int64,
        Double,
        Boolean,
        Text
    };
    TKind Kind = TKind::None;
    std::function<bool(std::int64_t& value)> ReadInteger; // Int32, Int64, Boolean (0 or 1)
    std::function<bool(double& value)> ReadDouble;        // Double
    std::function<bool(QStringView& value)> ReadText;     // Text
    // Instead of a reader, the fastest form: where the value lies. *Record is the address
    // of the owner's current record (it may change between evaluations); the value, an
    // object of the kind's type (std::int32_t, std::int64_t, double, bool, QStringView),
    // lies Offset bytes into it, and the field is NULL when the bool HasValueOffset
    // bytes into it is false (never NULL when HasValueOffset is negative).
    const void* const* Record = nullptr;
    std::ptrdiff_t Offset = 0;
    std::ptrdiff_t HasValueOffset = -1;
};

class TDLExpr : public TObject
{
public:
    // ident is the name exactly as written (brackets or quotes included); value arrives
    // Null and holds the field's value on return.
    using TGetIdentifierEvent = std::function<void(const QString& ident, TVariant& value)>;
    // result arrives False; the handler answers whether source matches pattern.
    using TCustomLikeEvent =
        std::function<void(const TVariant& source, const TVariant& pattern, bool& result)>;
    // The message of an error code ErrorStr does not know itself.
    using TCustomErrorEvent = std::function<QString(int code, const QString& data)>;
    // For an owner that numbers its fields: the handle of an identifier (as written), or
    // -1 to leave that identifier to OnGetIdentifier.
    using TResolveIdentifierEvent = std::function<int(const QString& ident)>;
    // value arrives Null and holds the value of the field with that handle on return.
    using TGetFieldValueEvent = std::function<void(int handle, TVariant& value)>;

    TDLExpr();
    ~TDLExpr() override;

    [[nodiscard]] const QString& Expression() const { return FExpression; }
    void SetExpression(const QString& value);

    // The result of the last Execute; Null when it found a syntax error.
    [[nodiscard]] const TVariant& Value() const { return FValue; }

    [[nodiscard]] bool CaseInsensitive() const { return FCaseInsensitive; }
    void SetCaseInsensitive(bool value) { FCaseInsensitive = value; }

    // The formats a date-time value's text operand is read with; both must be set for
    // any conversion. The separator is the format's first character that is not a
    // lower-case ASCII letter.
    [[nodiscard]] const QString& DateFormat() const { return FDateFormat; }
    void SetDateFormat(const QString& value);
    [[nodiscard]] const QString& TimeFormat() const { return FTimeFormat; }
    void SetTimeFormat(const QString& value);
    [[nodiscard]] QChar DecimalSeparator() const { return FDecimalSeparator; }
    void SetDecimalSeparator(QChar value) { FDecimalSeparator = value; }
    [[nodiscard]] QChar DateSeparator() const { return FDateSeparator; }
    [[nodiscard]] QChar TimeSeparator() const { return FTimeSeparator; }

    // A field's text may be a QString::fromRawData view of the owner's record buffer,
    // valid until Execute returns: the evaluator keeps none of it (a text result in
    // Value is a copy of its own).
    TGetIdentifierEvent OnGetIdentifier;
    // The fast way to the same values: when both are assigned, OnResolveIdentifier is
    // asked once per identifier while the expression is parsed (the first Execute after
    // the text changes), and each evaluation then asks OnGetFieldValue by handle instead
    // of OnGetIdentifier by name.
    TResolveIdentifierEvent OnResolveIdentifier;
    TGetFieldValueEvent OnGetFieldValue;
    // The fastest way: asked first, once per identifier while the expression is parsed;
    // a field it answers with a reader is read through that reader.
    using TResolveFieldEvent = std::function<TDLExprField(const QString& ident)>;
    TResolveFieldEvent OnResolveField;
    TCustomLikeEvent OnCustomLike;
    TCustomErrorEvent OnCustomError;

    // Evaluates Expression. A syntax error is recorded in ErrorList (Successful turns
    // false) and leaves Value Null, so a malformed filter accepts no record; it does not
    // raise. A text that is no valid date raises EConvertError, other impossible variant
    // operations raise EVariantError; exceptions of the events pass through. The thread
    // that owns the evaluator only.
    void Execute();
    // Whether Expression is True for the current record: Execute's rules, without keeping
    // the result in Value. A syntax error answers false; conditions over typed fields,
    // constants, comparisons, IS NULL, LIKE with a text pattern, BETWEEN, IN, AND, OR
    // and NOT are answered without variants.
    [[nodiscard]] bool Matches();
    // Whether Expression's value equals True under variant comparison (so an integer -1
    // or the text "True" counts as well as True itself): Execute's rules, without keeping
    // the result in Value. A compiled condition answers without variants.
    [[nodiscard]] bool EqualsTrue();
    // Drops the parsed form, so that the next evaluation parses Expression again and asks
    // the resolve events anew: for an owner whose fields changed.
    void Unprepare();

    [[nodiscard]] bool Successful() const { return FErrors.empty(); }
    [[nodiscard]] const std::vector<TDLExprError>& ErrorList() const { return FErrors; }

    // The message of an error code: 0 "EOF expected", 1-27 the symbol expected, 28 "not
    // expected", 29 "invalid Factor", 30 "invalid Term", 233 "nesting deeper than 1000
    // levels" (parentheses, NOT, signs or operator chains nested past that stop the
    // parse); others from OnCustomError or "Error: <code>" with " (<data>)" when data is
    // not blank.
    [[nodiscard]] QString ErrorStr(int errorCode, const QString& data) const;

    struct TProgram; // the parsed form of an expression, kept until the text changes

private:
    // The parsed form of Expression, parsed again when the text or the LIKE handler changed.
    const TProgram& Prepared();
    // Matches (value is True) or EqualsTrue (value equals True as variants).
    bool Accepts(bool byVariantEquality);
    // Keeps a program (or none) and the two things a record's test starts from.
    void SetProgram(std::unique_ptr<TProgram> program);

    QString FExpression;
    TVariant FValue;
    bool FCaseInsensitive = false;
    QString FDateFormat;
    QString FTimeFormat;
    QChar FDateSeparator = QChar(0);
    QChar FTimeSeparator = QChar(0);
    QChar FDecimalSeparator = QChar(0);
    std::vector<TDLExprError> FErrors;
    std::unique_ptr<TProgram> FProgram; // parsed from FExpression; null until Execute
    // The program's jump steps that read one record, and where that record's address is:
    // kept here, so that a record's test starts one load nearer to its data. Null unless
    // the program has such steps.
    const void* FLeanJumps = nullptr;
    const void* const* FLeanRecord = nullptr;
    bool FLeanCustomLike = false; // whether a LIKE handler was set when they were laid out
};
