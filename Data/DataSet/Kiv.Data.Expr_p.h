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

// One test of a filter compiled to jumps: the program goes on at Yes where the test
// holds and at No where it does not (a test that must fail has its targets swapped, so
// that the branch follows the test itself). A target below zero ends the program:
// Accept or Reject. The whole condition then runs as one loop over these steps with no
// Null left to carry, since "the condition is True" is decided by the tests alone once
// NOT is pushed down to them.
struct TJumpStep
{
    static constexpr int Accept = -1;
    static constexpr int Reject = -2;

    enum class TKind : unsigned char
    {
        Int32Range, // holds: the field lies in Constant .. Constant + Span, or is Null and NullHolds
        Int64Range, // the same for a 64-bit field
        Like,       // holds: the field's text matches Pattern (a Null never does)
        LikePrefix, // as Like, for a pattern of a short prefix held in the step itself
        HasValue,   // holds: the field (one that may be Null) is not Null
        Closure     // holds: bit (the closure's truth + 1) of Mask is set
    };

    static constexpr unsigned char YesFollows = 1;
    static constexpr unsigned char NoFollows = 2;
    // The most units of a prefix a LikePrefix step holds, in Constant.
    static constexpr int PrefixUnits = 4;

    TKind Kind = TKind::Closure;
    bool NullHolds = false;
    unsigned char Mask = 0;       // Closure
    unsigned char PrefixSize = 0; // LikePrefix: the units of the prefix in Constant
    unsigned char Follows = 0;    // YesFollows, NoFollows: that target is the step laid out next
    // Where the program goes on: the step at that byte offset from the first, or Accept
    // or Reject.
    int Yes = Reject;
    int No = Reject;
    // A located field: where the current record's address is, the value's offset in it,
    // and the offset of its has-value flag (negative: never Null).
    const std::byte* const* Record = nullptr;
    std::ptrdiff_t Offset = 0;
    std::ptrdiff_t HasValueOffset = -1;
    // Ranges: the low end. LikePrefix: the prefix's units, 16 bits each from the lowest,
    // its ASCII letters in lower case.
    std::int64_t Constant = 0;
    // Ranges: the high end less the low end. LikePrefix: bit 5 of each of its letters'
    // units, which a text's unit may differ in.
    std::uint64_t Span = 0;
    // LikePrefix: the bits of its units past ASCII, set in a text's unit that only the
    // pattern's own comparison folds.
    std::uint64_t Wide = 0;
    const TLikePattern* Pattern = nullptr; // Like, LikePrefix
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
    template <class T>
    [[nodiscard]] bool InRange(const std::byte* record) const
    {
        if (!HasValue(record))
            return NullHolds;
        const std::int64_t value = Load<T>(record);
        return std::uint64_t(value) - std::uint64_t(Constant) <= Span;
    }
    // With AsciiOnly, NotAscii when the text's prefix holds a unit past ASCII.
    static constexpr unsigned NotAscii = 2;
    template <bool AsciiOnly>
    [[nodiscard]] unsigned PrefixMatches(const std::byte* record) const
    {
        if (!HasValue(record))
            return 0;
        const QStringView text = Load<QStringView>(record);
        if (text.size() < PrefixSize)
            return 0;
        const char16_t* units = text.utf16();
        std::uint64_t word = units[0];
        for (int i = 1; i < PrefixSize; ++i)
            word |= std::uint64_t(units[i]) << (16 * i);
        if (word & Wide)
            return AsciiOnly ? NotAscii : unsigned(Pattern->Matches(text));
        // An ASCII unit matches an upper-case letter in either case, anything else only itself.
        return (word | Span) == std::uint64_t(Constant);
    }
};

// RunJumps from step on, each step reading its own record: for a step of the other kinds
// (Like, Int64Range, Closure) or a prefix to compare past ASCII, apart from the loop of
// the common cases, which then needs no frame and keeps its few values in registers.
[[nodiscard]] bool RunOtherJumps(const TJumpStep* steps, const TJumpStep* step);

// Whether the root is True for the current record, by the jump steps (at least one), from
// step on. With Lean, only the kinds met most are tested here, and record is the record
// every located step reads (read once for them all).
template <bool Lean = true>
[[nodiscard]] inline bool RunJumps(const TJumpStep* steps, const TJumpStep* step, const std::byte* record)
{
    for (;;) {
        // Tested in turn rather than through a jump table: the kinds follow each other by
        // the data, and one shared indirect jump predicts that worse than these branches.
        bool yes = false;
        const TJumpStep::TKind kind = step->Kind;
        if (!Lean)
            record = step->Record ? *step->Record : nullptr;
        if (kind == TJumpStep::TKind::Int32Range) {
            yes = step->InRange<std::int32_t>(record);
        } else if (kind == TJumpStep::TKind::HasValue) {
            yes = *reinterpret_cast<const bool*>(record + step->HasValueOffset);
        } else if (kind == TJumpStep::TKind::LikePrefix) {
            const unsigned matches = step->PrefixMatches<Lean>(record);
            if (Lean && matches == TJumpStep::NotAscii)
                return RunOtherJumps(steps, step);
            yes = matches != 0;
        } else if (Lean) {
            return RunOtherJumps(steps, step);
        } else if (kind == TJumpStep::TKind::Like) {
            yes = step->HasValue(record) && step->Pattern->Matches(step->Load<QStringView>(record));
        } else if (kind == TJumpStep::TKind::Int64Range) {
            yes = step->InRange<std::int64_t>(record);
        } else {
            yes = (step->Mask >> unsigned(step->Closure->Truth() + 1)) & 1u;
        }
        // The step laid out next is reached without waiting for the target's index to load.
        if (step->Follows & (yes ? TJumpStep::YesFollows : TJumpStep::NoFollows)) {
            ++step;
            continue;
        }
        const int next = yes ? step->Yes : step->No;
        if (next < 0)
            return next == TJumpStep::Accept;
        step = reinterpret_cast<const TJumpStep*>(reinterpret_cast<const std::byte*>(steps) + next);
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
    // The record address every located step reads, when they share one (as an owner's
    // fields do): the jumps then read the record's address once.
    const std::byte* const* SharedRecord = nullptr;
    const ExprDetail::TJumpStep* LeanJumps = nullptr;    // Jumps, when they share one record
    std::vector<std::unique_ptr<TLikePattern>> Patterns; // what the LIKE steps test
};

// Compiles the program's conditions to typed closures where its fields allow (Fast,
// FastRoot); the rest stay with the variant evaluation.
void CompileConditions(TDLExpr::TProgram& program, const TDLExpr& owner);
