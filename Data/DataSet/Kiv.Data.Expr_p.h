// The parsed form of a filter expression, shared by its parser and evaluator
// (Kiv.Data.Expr.cpp) and the compiler of its typed conditions (Kiv.Data.Expr.Compile.cpp).
#pragma once

#include "Kiv.Data.Expr.h"
#include "Kiv.Data.Like.h"

#include <cstddef>
#include <cstring>
#include <memory>
#include <vector>

namespace ExprDetail {

// --- Parsed form ------------------------------------------------------------------

enum class TOp
{
    Const,
    Ident,
    Neg,
    Not,
    Add,
    Sub,
    Mul,
    Div,
    Eq, // the comparisons, Eq to Ge, stay together and in this order
    Ne,
    Lt,
    Le,
    Gt,
    Ge,
    And,
    Or,
    IsNull,
    IsNotNull,
    Like,
    NotLike,
    Between,
    In
};

struct TNode
{
    TOp Op = TOp::Const;
    int A = -1;
    int B = -1;
    int C = -1;
    TVariant Constant; // Const
    QString Pattern;   // Like, NotLike with a text constant as pattern: ready for LikeMatch
    bool ConstPattern = false;
    bool Boolean = false;  // always True, False or Null: evaluated as a condition
    QString Name;          // Ident: as written
    int Handle = -1;       // Ident: from OnResolveIdentifier, or -1
    int Field = -1;        // Ident: the typed reader from OnResolveField, or -1
    std::vector<int> List; // In: the candidates; And, Or: the operands, two or more
    int Depth = 1;         // levels of nodes down to the deepest leaf
};

// A condition compiled to typed closures: its three-valued truth (1, 0, -1 for Null)
// without variants. Children are other closures of the same program.
class TFastCondition
{
public:
    virtual ~TFastCondition() = default;
    [[nodiscard]] virtual int Truth() const = 0;
};

// Reads a located field (TDLExprField::Record) of the owner's current record.
class TFieldAt
{
public:
    explicit TFieldAt(const TDLExprField& field)
        : FRecord(reinterpret_cast<const std::byte* const*>(field.Record)), FKind(field.Kind),
          FOffset(field.Offset), FHasValueOffset(field.HasValueOffset)
    {}

    [[nodiscard]] bool HasValue() const { return HasValue(*FRecord); }

    bool Get(std::int64_t& value) const
    {
        const std::byte* record = *FRecord;
        if (!HasValue(record))
            return false;
        if (FKind == TDLExprField::TKind::Int32)
            value = Load<std::int32_t>(record);
        else if (FKind == TDLExprField::TKind::Boolean)
            value = Load<bool>(record);
        else
            value = Load<std::int64_t>(record);
        return true;
    }

    bool Get(long double& value) const
    {
        if (FKind == TDLExprField::TKind::Double) {
            const std::byte* record = *FRecord;
            if (!HasValue(record))
                return false;
            value = Load<double>(record);
            return true;
        }
        std::int64_t i = 0;
        if (!Get(i))
            return false;
        value = (long double)(i);
        return true;
    }

    bool Get(double& value) const
    {
        const std::byte* record = *FRecord;
        if (!HasValue(record))
            return false;
        value = Load<double>(record);
        return true;
    }

    bool Get(QStringView& value) const
    {
        const std::byte* record = *FRecord;
        if (!HasValue(record))
            return false;
        value = Load<QStringView>(record);
        return true;
    }

private:
    bool HasValue(const std::byte* record) const
    {
        return FHasValueOffset < 0 || Load<bool>(record, FHasValueOffset);
    }

    template <class T>
    T Load(const std::byte* record, std::ptrdiff_t offset) const
    {
        T value;
        std::memcpy(static_cast<void*>(&value), record + offset, sizeof value);
        return value;
    }
    template <class T>
    T Load(const std::byte* record) const
    {
        return Load<T>(record, FOffset);
    }

    const std::byte* const* FRecord;
    TDLExprField::TKind FKind;
    std::ptrdiff_t FOffset;
    std::ptrdiff_t FHasValueOffset;
};

// The sign of a comparison of two values that do not order (a NaN, or variants that
// answer only "not equal").
constexpr int Unordered = 2;

// What comparison op answers for the sign of its operands' comparison (negative, zero,
// positive, or Unordered): the one statement of the comparison operators' meaning, for
// the variant path and the compiled one alike.
constexpr bool Relate(TOp op, int sign)
{
    if (sign == Unordered)
        return op == TOp::Ne;
    switch (op) {
    case TOp::Eq:
        return sign == 0;
    case TOp::Ne:
        return sign != 0;
    case TOp::Lt:
        return sign < 0;
    case TOp::Le:
        return sign <= 0;
    case TOp::Gt:
        return sign > 0;
    case TOp::Ge:
        return sign >= 0;
    default:
        return false;
    }
}

// One test of a filter compiled to jumps: the test gives an outcome index, and bit
// index of Mask says whether the program goes on at Yes or at No. A target below zero
// ends the program: Accept or Reject. The whole condition then runs as one loop over
// these steps with no Null left to carry, since "the condition is True" is decided by
// the tests alone once NOT is pushed down to them.
struct TJumpStep
{
    static constexpr int Accept = -1;
    static constexpr int Reject = -2;

    enum class TKind : unsigned char
    {
        Int32Against, // index: the sign of field - Constant + 1, or 3 when the field is Null
        Int64Against, // the same for a 64-bit field
        Like,         // index: 1 when the field's text matches Pattern, else 0 (Null too)
        LikePrefix,   // as Like, for a pattern of a short prefix held in the step itself
        HasValue,     // index: 1 when the field is not Null
        Closure       // index: the closure's truth + 1
    };

    static constexpr unsigned char YesFollows = 1;
    static constexpr unsigned char NoFollows = 2;
    // The most units of a prefix a LikePrefix step holds, in Constant.
    static constexpr int PrefixUnits = 4;

    TKind Kind = TKind::Closure;
    unsigned char Mask = 0;
    unsigned char PrefixSize = 0; // LikePrefix: the units of the upper-cased prefix in Constant
    unsigned char Follows = 0;    // YesFollows, NoFollows: that target is the step laid out next
    int Yes = Reject;
    int No = Reject;
    // A located field: where the current record's address is, the value's offset in it,
    // and the offset of its has-value flag (negative: never Null).
    const std::byte* const* Record = nullptr;
    std::ptrdiff_t Offset = 0;
    std::ptrdiff_t HasValueOffset = -1;
    std::int64_t Constant = 0;
    const TLikePattern* Pattern = nullptr;
    const TFastCondition* Closure = nullptr;

    [[nodiscard]] bool HasValue(const std::byte* record) const
    {
        return HasValueOffset < 0 || *reinterpret_cast<const bool*>(record + HasValueOffset);
    }
    template <class T>
    [[nodiscard]] T Load(const std::byte* record) const
    {
        T value;
        std::memcpy(static_cast<void*>(&value), record + Offset, sizeof value);
        return value;
    }
    // With AsciiOnly, NotAscii when the text's prefix holds a character past ASCII.
    static constexpr unsigned NotAscii = 2;
    template <bool AsciiOnly>
    [[nodiscard]] unsigned PrefixMatches(const std::byte* record) const
    {
        if (!HasValue(record))
            return 0;
        const QStringView text = Load<QStringView>(record);
        if (text.size() < PrefixSize)
            return 0;
        for (int i = 0; i < PrefixSize; ++i) {
            const char16_t c = text[i].unicode();
            if (AsciiOnly && c >= 128)
                return NotAscii;
            if (TLikePattern::Upper(c) != char16_t(std::uint64_t(Constant) >> (16 * i)))
                return 0;
        }
        return 1;
    }
    template <class T>
    [[nodiscard]] unsigned Against(const std::byte* record) const
    {
        if (!HasValue(record))
            return 3;
        const std::int64_t value = Load<T>(record);
        return unsigned((value > Constant) - (value < Constant) + 1);
    }
};

// RunJumps from step on, for a step of the other kinds (Like, Int64Against, Closure) or
// a prefix to compare past ASCII: apart from the loop of the common cases, which then
// needs no frame and keeps its few values in registers.
[[nodiscard]] bool RunOtherJumps(const TJumpStep* steps, const TJumpStep* step);

// Whether the root is True for the current record, by the jump steps (at least one), from
// step on; with Lean, only the kinds met most are tested here.
template <bool Lean = true>
[[nodiscard]] inline bool RunJumps(const TJumpStep* steps, const TJumpStep* step = nullptr)
{
    if (!step)
        step = steps;
    for (;;) {
        // Tested in turn rather than through a jump table: the kinds follow each other by
        // the data, and one shared indirect jump predicts that worse than these branches.
        unsigned outcome = 0;
        const TJumpStep::TKind kind = step->Kind;
        if (kind == TJumpStep::TKind::Int32Against) {
            outcome = step->Against<std::int32_t>(*step->Record);
        } else if (kind == TJumpStep::TKind::HasValue) {
            outcome = step->HasValue(*step->Record);
        } else if (kind == TJumpStep::TKind::LikePrefix) {
            outcome = step->PrefixMatches<Lean>(*step->Record);
            if (Lean && outcome == TJumpStep::NotAscii)
                return RunOtherJumps(steps, step);
        } else if (Lean) {
            return RunOtherJumps(steps, step);
        } else if (kind == TJumpStep::TKind::Like) {
            const std::byte* record = *step->Record;
            outcome = step->HasValue(record) && step->Pattern->Matches(step->Load<QStringView>(record));
        } else if (kind == TJumpStep::TKind::Int64Against) {
            outcome = step->Against<std::int64_t>(*step->Record);
        } else {
            outcome = unsigned(step->Closure->Truth() + 1);
        }
        // The step laid out next is reached without waiting for the target's index to load.
        const bool yes = (step->Mask >> outcome) & 1u;
        if (step->Follows & (yes ? TJumpStep::YesFollows : TJumpStep::NoFollows)) {
            ++step;
            continue;
        }
        const int next = yes ? step->Yes : step->No;
        if (next < 0)
            return next == TJumpStep::Accept;
        step = steps + next;
    }
}

} // namespace ExprDetail

struct TDLExpr::TProgram
{
    std::vector<ExprDetail::TNode> Nodes;
    int Root = -1;
    std::vector<TDLExprError> Errors;
    std::vector<TDLExprField> Fields;                                  // the typed readers of Field
    std::vector<std::unique_ptr<ExprDetail::TFastCondition>> Closures; // owns every compiled condition
    std::vector<const ExprDetail::TFastCondition*> Fast;               // per node: its closure, or null
    const ExprDetail::TFastCondition* FastRoot = nullptr;              // the root's closure, or null
    bool CustomLike = false;                                           // OnCustomLike was set when compiled
    // The root as jumps, when every field it reads is located (nothing it reads can raise,
    // so the tests may stop earlier than the closures would); empty otherwise.
    std::vector<ExprDetail::TJumpStep> Jumps;
    std::vector<std::unique_ptr<TLikePattern>> Patterns; // what the LIKE steps test
};

// Compiles the program's conditions to typed closures where its fields allow (Fast,
// FastRoot); the rest stay with the variant evaluation.
void CompileConditions(TDLExpr::TProgram& program, const TDLExpr& owner);
