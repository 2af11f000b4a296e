// The compiler of a filter expression's conditions to typed closures over the record's
// fields.
#include "Kiv.Data.Expr_p.h"

#include "Kiv.Data.Like.h"

#include <QDate>
#include <QTime>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <optional>

using namespace ExprDetail;

// --- Compiled conditions -------------------------------------------------------------

namespace {

// One side of a compiled condition: a located field, a typed reader or a constant.
template <class T>
struct TOperand
{
    // Set for a field that lies in the record. Get tries it first, then Read, then the constant,
    // and the operand builders below fill just one of the three.
    std::optional<TFieldAt> At;
    std::function<bool(T&)> Read; // empty for a constant
    T Constant{};
    QString Text; // keeps a text constant that Constant views

    // Answers false for a Null value and may then leave value unset; a constant always counts as a
    // value.
    bool Get(T& value) const
    {
        if (At)
            return At->Get(value);
        if (Read)
            return Read(value);
        value = Constant;
        return true;
    }
};

int SignOf(std::int64_t x, std::int64_t y)
{
    return (x > y) - (x < y);
}

// A NaN on either side has no order, so the caller passes Unordered to Relate in place of a sign.
int SignOf(long double x, long double y)
{
    if (std::isnan(x) || std::isnan(y))
        return Unordered;
    return (x > y) - (x < y);
}

// compare may answer any positive or negative number; it is reduced to -1, 0 or 1 like the numeric
// overloads. The order is by UTF-16 units, with no locale.
int SignOf(QStringView x, QStringView y)
{
    const int c = x.compare(y, Qt::CaseSensitive);
    return (c > 0) - (c < 0);
}

// As CompareValues answers: Null equals only Null and orders against nothing; a NaN is
// unequal to everything.
template <class T>
class TFastCompare final : public TFastCondition
{
public:
    TFastCompare(TOp op, TOperand<T> a, TOperand<T> b) : FOp(op), FA(std::move(a)), FB(std::move(b)) {}

    // Truth answers 1 for True, 0 for False and -1 for Null in all these conditions.
    int Truth() const override
    {
        T x{};
        T y{};
        const bool hasX = FA.Get(x);
        const bool hasY = FB.Get(y);
        // A missing value gives a definite answer, not Null. With a Null on one side, = is 0, <>
        // is 1 and < is 0; with Null on both sides, = is 1 and the rest are 0. NOT (a < 5) is
        // therefore True for a Null a.
        if (!hasX || !hasY) {
            if (FOp == TOp::Eq)
                return !hasX && !hasY;
            return FOp == TOp::Ne && hasX != hasY;
        }
        return Relate(FOp, SignOf(x, y));
    }

private:
    TOp FOp;
    TOperand<T> FA;
    TOperand<T> FB;
};

// Serves fields reached through a reader function. With IsNull true and a value present, true !=
// true gives 0.
template <bool IsNull>
class TFastIsNull final : public TFastCondition
{
public:
    explicit TFastIsNull(std::function<bool()> hasValue) : FHasValue(std::move(hasValue)) {}
    int Truth() const override { return FHasValue() != IsNull; }

private:
    std::function<bool()> FHasValue;
};

template <bool IsNull>
class TFastIsNullAt final : public TFastCondition
{
public:
    explicit TFastIsNullAt(const TFieldAt& at) : FAt(at) {}
    int Truth() const override { return FAt.HasValue() != IsNull; }

private:
    TFieldAt FAt;
};

// LIKE over a text field (TFieldAt or TOperand) with a constant pattern; a Null text
// matches nothing.
template <class TText, bool Negated>
class TFastLike final : public TFastCondition
{
public:
    TFastLike(TText text, const QString& pattern) : FText(std::move(text)), FPattern(pattern, u'%', u'_') {}

    int Truth() const override
    {
        QStringView text;
        // A Null text skips the pattern and leaves matches false, so LIKE answers 0 and NOT LIKE
        // answers 1.
        const bool matches = FText.Get(text) && FPattern.Matches(text);
        return matches != Negated;
    }

private:
    TText FText;
    TLikePattern FPattern;
};

// LIKE decided by the owner's handler (a text field against a constant pattern): the
// handler sees the same two values the variant path hands it.
template <class TText, bool Negated>
class TFastCustomLike final : public TFastCondition
{
public:
    // owner is kept by reference and its handler is called through it at each test, so the owner
    // has to outlive the condition.
    TFastCustomLike(TText text, const TDLExpr& owner, TVariant pattern)
        : FText(std::move(text)), FOwner(owner), FPattern(std::move(pattern))
    {}

    int Truth() const override
    {
        QStringView text;
        bool matches = false;
        // fromRawData wraps the characters without a copy: the handler may use the string during
        // the call but not keep it. A Null text never reaches the handler and counts as no match.
        if (FText.Get(text))
            FOwner.OnCustomLike(TVariant(QString::fromRawData(text.data(), text.size())), FPattern, matches);
        return matches != Negated;
    }

private:
    TText FText;
    const TDLExpr& FOwner;
    TVariant FPattern;
};

// The most common condition, a located field against a constant, with the operator
// fixed at compile time.
template <class T, TOp Op>
class TFastFieldAgainst final : public TFastCondition
{
public:
    // constant has to be a true constant operand: Truth reads its Constant member directly and
    // would ignore a field or reader in it.
    TFastFieldAgainst(const TFieldAt& at, TOperand<T> constant) : FAt(at), FConstant(std::move(constant)) {}

    int Truth() const override
    {
        T x{};
        // The constant is never Null here, so a Null field differs from it and only <> holds.
        if (!FAt.Get(x))
            return Op == TOp::Ne;
        return Relate(Op, SignOf(x, FConstant.Constant)); // folds: Op is a constant here
    }

private:
    TFieldAt FAt;
    TOperand<T> FConstant;
};

// AND or OR of two operands.
template <bool IsAnd>
class TFastPair final : public TFastCondition
{
public:
    TFastPair(const TFastCondition* a, const TFastCondition* b) : FA(a), FB(b) {}

    // The second operand is asked only if the first does not decide. Null AND False gives False,
    // as the decisive value is looked for before Null; Null AND True gives Null.
    int Truth() const override
    {
        constexpr int decisive = IsAnd ? 0 : 1;
        const int x = FA->Truth();
        if (x == decisive)
            return x;
        const int y = FB->Truth();
        if (y == decisive)
            return y;
        return x < 0 || y < 0 ? -1 : 1 - decisive;
    }

private:
    const TFastCondition* FA;
    const TFastCondition* FB;
};

// AND or OR in three-valued logic, left to right, stopping at the first decisive operand.
class TFastChain final : public TFastCondition
{
public:
    TFastChain(bool isAnd, std::vector<const TFastCondition*> operands)
        : FDecisive(isAnd ? 0 : 1), FOperands(std::move(operands))
    {}

    int Truth() const override
    {
        // Starts from the answer for no decisive operand, 1 for AND and 0 for OR. A Null changes
        // it to -1 but the loop goes on, since a later decisive operand still wins.
        int result = 1 - FDecisive;
        for (const TFastCondition* operand : FOperands) {
            const int x = operand->Truth();
            if (x == FDecisive)
                return x;
            if (x < 0)
                result = -1;
        }
        return result;
    }

private:
    int FDecisive;
    std::vector<const TFastCondition*> FOperands;
};

// BETWEEN (every part true) and IN (any candidate equal): true or false, never Null.
class TFastAllOrAny final : public TFastCondition
{
public:
    TFastAllOrAny(bool all, std::vector<const TFastCondition*> parts) : FAll(all), FParts(std::move(parts)) {}

    int Truth() const override
    {
        // A Null part counts as not true. IN over 3, 5, 7 with the value 5 stops at the second
        // part and answers 1; BETWEEN stops at the first part that is not 1. With no parts the
        // answer is FAll, so an empty IN is False.
        for (const TFastCondition* part : FParts) {
            if ((part->Truth() == 1) != FAll)
                return !FAll;
        }
        return FAll;
    }

private:
    bool FAll;
    std::vector<const TFastCondition*> FParts;
};

// Swaps 1 and 0 and passes Null on unchanged, as three-valued NOT does.
class TFastNot final : public TFastCondition
{
public:
    explicit TFastNot(const TFastCondition* operand) : FOperand(operand) {}
    int Truth() const override
    {
        const int x = FOperand->Truth();
        return x < 0 ? -1 : 1 - x;
    }

private:
    const TFastCondition* FOperand;
};

class TFastConstant final : public TFastCondition
{
public:
    explicit TFastConstant(int truth) : FTruth(truth) {}
    int Truth() const override { return FTruth; }

private:
    int FTruth;
};

// The operator that gives the same answer with its operands swapped.
TOp Mirrored(TOp op)
{
    // 5 < a becomes a > 5. Equality and inequality read the same both ways and fall to the
    // default.
    switch (op) {
    case TOp::Lt:
        return TOp::Gt;
    case TOp::Le:
        return TOp::Ge;
    case TOp::Gt:
        return TOp::Lt;
    case TOp::Ge:
        return TOp::Le;
    default:
        return op;
    }
}

// Turns the nodes whose values need no variant into closures, children first.
class TCompiler
{
public:
    // Whether a handler exists is read once here and decides which LIKE closures are built, so a
    // program compiled without a handler does not start to use one set later.
    TCompiler(TDLExpr::TProgram& program, const TDLExpr& owner)
        : FProgram(program), FOwner(owner), FCustomLike(bool(owner.OnCustomLike))
    {}

    void Compile()
    {
        // Fast runs parallel to Nodes, null where a node has no closure. The nodes are taken by
        // index and a logical node looks its operands up in Fast, so operands have to stand before
        // the nodes that use them.
        FProgram.Fast.assign(FProgram.Nodes.size(), nullptr);
        FProgram.CustomLike = FCustomLike;
        for (std::size_t i = 0; i < FProgram.Nodes.size(); ++i)
            FProgram.Fast[i] = Keep(CompileNode(FProgram.Nodes[i]));
        if (FProgram.Root >= 0)
            FProgram.FastRoot = FProgram.Fast[std::size_t(FProgram.Root)];
    }

private:
    enum class TDomain
    {
        None,
        Integer,
        Float,
        Text
    };

    // Closures owns the object, and the returned pointer stays valid as the list grows, because
    // only the unique_ptr moves and not the object behind it. Null passes through, so callers can
    // test the result.
    const TFastCondition* Keep(std::unique_ptr<TFastCondition> closure)
    {
        if (!closure)
            return nullptr;
        FProgram.Closures.push_back(std::move(closure));
        return FProgram.Closures.back().get();
    }

    // An identifier without a field index gives null as well, and DomainOf then answers None for
    // it.
    const TDLExprField* FieldOf(int index) const
    {
        const TNode& node = FProgram.Nodes[std::size_t(index)];
        return node.Op == TOp::Ident && node.Field >= 0 ? &FProgram.Fields[std::size_t(node.Field)] : nullptr;
    }

    TDomain DomainOf(int index) const
    {
        using K = TDLExprField::TKind;
        if (const TDLExprField* field = FieldOf(index)) {
            switch (field->Kind) {
            case K::Int32:
            case K::Int64:
                return TDomain::Integer;
            case K::Double:
                return TDomain::Float;
            case K::Text:
                return TDomain::Text;
            default:
                return TDomain::None;
            }
        }
        const TNode& node = FProgram.Nodes[std::size_t(index)];
        if (node.Op != TOp::Const)
            return TDomain::None;
        if (node.Constant.TryGet<std::int32_t>() || node.Constant.TryGet<std::int64_t>())
            return TDomain::Integer;
        if (node.Constant.TryGet<double>())
            return TDomain::Float;
        if (node.Constant.TryGet<QString>())
            return TDomain::Text;
        return TDomain::None;
    }

    // index has to be of the Integer domain. A 32-bit constant widens to 64 bits, so one instance
    // of each condition serves both widths.
    TOperand<std::int64_t> IntegerOperand(int index) const
    {
        TOperand<std::int64_t> operand;
        if (const TDLExprField* field = FieldOf(index); field && field->Record)
            operand.At.emplace(*field);
        else if (field)
            operand.Read = field->ReadInteger;
        else
            operand.Constant = FProgram.Nodes[std::size_t(index)].Constant.AsInt64();
        return operand;
    }

    // Serves mixed comparisons too: an integer field or constant is turned into long double, so an
    // integer field holding 3 is compared as 3.0 against 2.5.
    TOperand<long double> FloatOperand(int index) const
    {
        TOperand<long double> operand;
        const TDLExprField* field = FieldOf(index);
        if (field && field->Record) {
            operand.At.emplace(*field);
        } else if (!field) {
            const TVariant& constant = FProgram.Nodes[std::size_t(index)].Constant;
            if (const double* value = constant.TryGet<double>())
                operand.Constant = *value;
            else
                operand.Constant = (long double)(constant.AsInt64());
        } else if (field->Kind == TDLExprField::TKind::Double) {
            // The reader is copied into the closure, which therefore needs no pointer to the
            // field. A false answer, for a Null, leaves value as it was.
            operand.Read = [read = field->ReadDouble](long double& value) {
                double d = 0;
                if (!read(d))
                    return false;
                value = d;
                return true;
            };
        } else {
            operand.Read = [read = field->ReadInteger](long double& value) {
                std::int64_t i = 0;
                if (!read(i))
                    return false;
                value = (long double)(i);
                return true;
            };
        }
        return operand;
    }

    TOperand<QStringView> TextOperand(int index) const
    {
        TOperand<QStringView> operand;
        if (const TDLExprField* field = FieldOf(index); field && field->Record) {
            operand.At.emplace(*field);
        } else if (field) {
            operand.Read = field->ReadText;
        } else {
            // Constant views the characters of Text. Moving or copying the operand keeps that view
            // good, since QString shares its heap buffer, provided Text is not changed afterwards.
            operand.Text = *FProgram.Nodes[std::size_t(index)].Constant.TryGet<QString>();
            operand.Constant = operand.Text;
        }
        return operand;
    }

    // A comparison of two typed operands, or null when a variant rule is needed (text
    // against a number, Booleans, dates, computed values).
    std::unique_ptr<TFastCondition> Compare(TOp op, int a, int b) const
    {
        const TDomain x = DomainOf(a);
        const TDomain y = DomainOf(b);
        if (x == TDomain::None || y == TDomain::None)
            return nullptr;
        const TDLExprField* fieldA = FieldOf(a);
        const TDLExprField* fieldB = FieldOf(b);
        // Puts the located field on the left: 5 < a is compiled as a > 5. The swapped call has a
        // field first and none second, so it cannot swap again.
        if (fieldB && fieldB->Record && !fieldA)
            return Compare(Mirrored(op), b, a);
        // The quick form needs equal domains. An integer field against 2.5 falls through to the
        // long double comparison, and so does a float field against a float constant.
        if (fieldA && fieldA->Record && !fieldB && x == y) {
            if (x == TDomain::Integer)
                return FieldAgainst<std::int64_t>(op, TFieldAt(*fieldA), IntegerOperand(b));
            if (x == TDomain::Text)
                return FieldAgainst<QStringView>(op, TFieldAt(*fieldA), TextOperand(b));
        }
        if (x == TDomain::Integer && y == TDomain::Integer)
            return std::make_unique<TFastCompare<std::int64_t>>(op, IntegerOperand(a), IntegerOperand(b));
        if (x == TDomain::Text && y == TDomain::Text)
            return std::make_unique<TFastCompare<QStringView>>(op, TextOperand(a), TextOperand(b));
        if (x != TDomain::Text && y != TDomain::Text)
            return std::make_unique<TFastCompare<long double>>(op, FloatOperand(a), FloatOperand(b));
        return nullptr;
    }

    template <class T>
    static std::unique_ptr<TFastCondition> FieldAgainst(TOp op, const TFieldAt& at, TOperand<T> constant)
    {
        // The operator picks the class once, at compilation, so the test of a record does not
        // branch on it. Ge takes the default, so op has to be one of the six comparisons.
        switch (op) {
        case TOp::Eq:
            return std::make_unique<TFastFieldAgainst<T, TOp::Eq>>(at, std::move(constant));
        case TOp::Ne:
            return std::make_unique<TFastFieldAgainst<T, TOp::Ne>>(at, std::move(constant));
        case TOp::Lt:
            return std::make_unique<TFastFieldAgainst<T, TOp::Lt>>(at, std::move(constant));
        case TOp::Le:
            return std::make_unique<TFastFieldAgainst<T, TOp::Le>>(at, std::move(constant));
        case TOp::Gt:
            return std::make_unique<TFastFieldAgainst<T, TOp::Gt>>(at, std::move(constant));
        default:
            return std::make_unique<TFastFieldAgainst<T, TOp::Ge>>(at, std::move(constant));
        }
    }

    std::unique_ptr<TFastCondition> CompileNode(const TNode& node)
    {
        switch (node.Op) {
        case TOp::Const:
            // Only Null and Boolean literals are truths. A number or text literal gets no closure
            // of its own; Compare reads it from the node instead.
            if (node.Constant.IsNull())
                return std::make_unique<TFastConstant>(-1);
            if (const bool* value = node.Constant.TryGet<bool>())
                return std::make_unique<TFastConstant>(*value ? 1 : 0);
            return nullptr;
        case TOp::Eq:
        case TOp::Ne:
        case TOp::Lt:
        case TOp::Le:
        case TOp::Gt:
        case TOp::Ge:
            return Compare(node.Op, node.A, node.B);
        case TOp::Between: {
            // a BETWEEN 2 AND 5 becomes a >= 2 and a <= 5, joined as an all-of list. Both parts
            // have to compile; one typed bound alone does not help.
            const TFastCondition* low = Keep(Compare(TOp::Ge, node.A, node.B));
            const TFastCondition* high = Keep(Compare(TOp::Le, node.A, node.C));
            if (!low || !high)
                return nullptr;
            return std::make_unique<TFastAllOrAny>(true, std::vector<const TFastCondition*>{low, high});
        }
        case TOp::In: {
            std::vector<const TFastCondition*> candidates;
            // Each candidate becomes an equality test, and one that cannot be typed, such as a
            // text in the list for an integer field, sends the whole IN to the variant path.
            for (const int candidate : node.List) {
                const TFastCondition* equal = Keep(Compare(TOp::Eq, node.A, candidate));
                if (!equal)
                    return nullptr;
                candidates.push_back(equal);
            }
            return std::make_unique<TFastAllOrAny>(false, std::move(candidates));
        }
        case TOp::IsNull:
        case TOp::IsNotNull:
            if (const TDLExprField* field = FieldOf(node.A))
                return IsNullOf(*field, node.Op == TOp::IsNull);
            return nullptr;
        case TOp::Like:
        case TOp::NotLike: {
            const TDLExprField* field = FieldOf(node.A);
            if (!field || field->Kind != TDLExprField::TKind::Text)
                return nullptr;
            const bool negated = node.Op == TOp::NotLike;
            // The handler goes before the built-in matching and before the ConstPattern test, as
            // CustomLike makes its own check of the pattern node.
            if (FCustomLike)
                return CustomLike(node, *field, negated);
            if (!node.ConstPattern)
                return nullptr;
            if (field->Record && negated)
                return std::make_unique<TFastLike<TFieldAt, true>>(TFieldAt(*field), node.Pattern);
            if (field->Record)
                return std::make_unique<TFastLike<TFieldAt, false>>(TFieldAt(*field), node.Pattern);
            if (negated)
                return std::make_unique<TFastLike<TOperand<QStringView>, true>>(TextOperand(node.A),
                                                                                node.Pattern);
            return std::make_unique<TFastLike<TOperand<QStringView>, false>>(TextOperand(node.A),
                                                                             node.Pattern);
        }
        case TOp::And:
        case TOp::Or: {
            std::vector<const TFastCondition*> operands;
            for (const int operand : node.List) {
                // One operand without a closure leaves the whole node without one, so a closure
                // never has to call variant evaluation for an operand.
                if (!FProgram.Fast[std::size_t(operand)])
                    return nullptr;
                operands.push_back(FProgram.Fast[std::size_t(operand)]);
            }
            // Two operands take TFastPair, which holds two pointers in place of a vector and a
            // loop; other counts take the chain.
            if (operands.size() == 2 && node.Op == TOp::And)
                return std::make_unique<TFastPair<true>>(operands[0], operands[1]);
            if (operands.size() == 2)
                return std::make_unique<TFastPair<false>>(operands[0], operands[1]);
            return std::make_unique<TFastChain>(node.Op == TOp::And, std::move(operands));
        }
        case TOp::Not:
            // The operand has to be compiled, and the node marked Boolean, for 1 - x makes sense
            // only with truth values.
            if (node.Boolean && FProgram.Fast[std::size_t(node.A)])
                return std::make_unique<TFastNot>(FProgram.Fast[std::size_t(node.A)]);
            return nullptr;
        default:
            return nullptr;
        }
    }

    std::unique_ptr<TFastCondition> CustomLike(const TNode& node, const TDLExprField& field,
                                               bool negated) const
    {
        const TNode& pattern = FProgram.Nodes[std::size_t(node.B)];
        if (pattern.Op != TOp::Const)
            return nullptr;
        if (field.Record && negated)
            return std::make_unique<TFastCustomLike<TFieldAt, true>>(TFieldAt(field), FOwner,
                                                                     pattern.Constant);
        if (field.Record)
            return std::make_unique<TFastCustomLike<TFieldAt, false>>(TFieldAt(field), FOwner,
                                                                      pattern.Constant);
        if (negated)
            return std::make_unique<TFastCustomLike<TOperand<QStringView>, true>>(TextOperand(node.A), FOwner,
                                                                                  pattern.Constant);
        return std::make_unique<TFastCustomLike<TOperand<QStringView>, false>>(TextOperand(node.A), FOwner,
                                                                               pattern.Constant);
    }

    static std::unique_ptr<TFastCondition> IsNullOf(const TDLExprField& field, bool isNull)
    {
        if (field.Record) {
            if (isNull)
                return std::make_unique<TFastIsNullAt<true>>(TFieldAt(field));
            return std::make_unique<TFastIsNullAt<false>>(TFieldAt(field));
        }
        if (isNull)
            return std::make_unique<TFastIsNull<true>>(HasValue(field));
        return std::make_unique<TFastIsNull<false>>(HasValue(field));
    }

    // Calls the field's reader and drops the value, keeping only its answer whether there was one.
    static std::function<bool()> HasValue(const TDLExprField& field)
    {
        switch (field.Kind) {
        case TDLExprField::TKind::Double:
            return [read = field.ReadDouble] {
                double value = 0;
                return read(value);
            };
        case TDLExprField::TKind::Text:
            return [read = field.ReadText] {
                QStringView value;
                return read(value);
            };
        default:
            return [read = field.ReadInteger] {
                std::int64_t value = 0;
                return read(value);
            };
        }
    }

    TDLExpr::TProgram& FProgram;
    const TDLExpr& FOwner;
    bool FCustomLike;
};

// Lays a compiled root out as jump steps: AND, OR and NOT become jumps between the tests
// of their leaves, which read located fields straight from the record where they can.
// Whether a node is True (or False) follows from its operands being True or False alone,
// in the three-valued logic the closures keep: AND is True when every operand is, False
// when one is; OR the other way round; NOT swaps the two.
class TJumpCompiler
{
public:
    explicit TJumpCompiler(TDLExpr::TProgram& program) : FProgram(program) {}

    void Compile()
    {
        // A LIKE the owner's handler decides may raise, so a program with one keeps to the
        // closures, which ask every operand they would ask; without one, the handler is
        // never asked and the jumps serve an owner that has one as well.
        if (!FProgram.FastRoot || (FProgram.CustomLike && HasLike()) || !Flattens(FProgram.Root))
            return;
        // The expression as a whole is accepted only when the root is True; False and Null both
        // end at Reject.
        Emit(FProgram.Root, true, TJumpStep::Accept, TJumpStep::Reject);
        // Labels turn into step indices first, and Follows is worked out while they still are
        // indices; after ByteOffset a comparison with i + 1 would mean nothing. Step 0 with its
        // Yes at index 1 gets YesFollows, and its Yes becomes one sizeof(TJumpStep).
        for (std::size_t i = 0; i < FSteps.size(); ++i) {
            TJumpStep& step = FSteps[i];
            step.Yes = Resolve(step.Yes);
            step.No = Resolve(step.No);
            const int following = int(i + 1);
            step.Follows = (unsigned char)((step.Yes == following ? TJumpStep::YesFollows : 0) |
                                           (step.No == following ? TJumpStep::NoFollows : 0));
            step.Yes = ByteOffset(step.Yes);
            step.No = ByteOffset(step.No);
        }
        FProgram.Jumps = std::move(FSteps);
        FProgram.SharedRecord = SharedRecord(FProgram.Jumps);
        // Points into the Jumps vector, so a later change to that vector's storage would leave it
        // dangling.
        if (FProgram.SharedRecord)
            FProgram.LeanJumps = FProgram.Jumps.data();
    }

private:
    // Targets are labels while steps are laid out: Accept, Reject, or a label number
    // (from zero) whose step is known once it is placed.
    int NewLabel()
    {
        FLabels.push_back(-1);
        return int(FLabels.size() - 1);
    }
    // The label gets the index of the next step to be added, so it has to be placed just before
    // that step is emitted.
    void Place(int label) { FLabels[std::size_t(label)] = int(FSteps.size()); }
    // Accept and Reject are negative, which sets them apart from label numbers, and pass through
    // this and ByteOffset unchanged.
    int Resolve(int target) const { return target < 0 ? target : FLabels[std::size_t(target)]; }
    static int ByteOffset(int target) { return target < 0 ? target : target * int(sizeof(TJumpStep)); }

    const TNode& Node(int index) const { return FProgram.Nodes[std::size_t(index)]; }
    const TFastCondition* Fast(int index) const { return FProgram.Fast[std::size_t(index)]; }

    bool Structural(const TNode& node, int index) const
    {
        return (node.Op == TOp::And || node.Op == TOp::Or || node.Op == TOp::Not) && Fast(index);
    }

    // A located field, or null.
    const TDLExprField* LocatedAt(int index) const
    {
        const TNode& node = Node(index);
        if (node.Op != TOp::Ident || node.Field < 0)
            return nullptr;
        const TDLExprField& field = FProgram.Fields[std::size_t(node.Field)];
        return field.Record ? &field : nullptr;
    }

    // Whether every leaf under index is compiled and reads nothing but constants and
    // located fields, which never raise: the steps may then skip what the closures read.
    bool Flattens(int index) const
    {
        const TNode& node = Node(index);
        if (!Fast(index))
            return false;
        if (Structural(node, index)) {
            if (node.Op == TOp::Not)
                return Flattens(node.A);
            return std::all_of(node.List.begin(), node.List.end(),
                               [this](int operand) { return Flattens(operand); });
        }
        const auto readsSafely = [this](int operand) {
            // A negative index stands for an operand the node does not have.
            return operand < 0 || Node(operand).Op == TOp::Const || LocatedAt(operand);
        };
        return readsSafely(node.A) && readsSafely(node.B) && readsSafely(node.C) &&
               std::all_of(node.List.begin(), node.List.end(), readsSafely);
    }

    // Steps that go on at yes when the node is True (wantTrue) or False (otherwise),
    // and at no else.
    void Emit(int index, bool wantTrue, int yes, int no)
    {
        const TNode& node = Node(index);
        if (!Structural(node, index)) {
            EmitLeaf(index, wantTrue, yes, no);
            return;
        }
        if (node.Op == TOp::Not) {
            // NOT emits no step itself: it is True exactly when its operand is False. A Null
            // operand is neither, so it goes to no whichever truth is wanted.
            Emit(node.A, !wantTrue, yes, no);
            return;
        }
        // All operands must hold (AND True, OR False) or any one settles it (AND False,
        // OR True).
        const bool all = (node.Op == TOp::And) == wantTrue;
        // For a AND b wanted True, a failing goes to no and a holding goes on to the label at b,
        // which then decides. For a OR b wanted True, a holding goes to yes and a failing goes on
        // to b.
        for (std::size_t i = 0; i + 1 < node.List.size(); ++i) {
            const int next = NewLabel();
            Emit(node.List[i], wantTrue, all ? next : yes, all ? no : next);
            Place(next);
        }
        // The last operand takes the caller's own targets and needs no label. The list has to hold
        // at least one operand.
        Emit(node.List.back(), wantTrue, yes, no);
    }

    void EmitLeaf(int index, bool wantTrue, int yes, int no)
    {
        const int wanted = wantTrue ? 1 : 0;
        TJumpStep step;
        step.Yes = yes;
        step.No = no;
        step.Closure = Fast(index);
        const TNode& node = Node(index);
        bool invert = false; // yes when the test fails
        // The outcomes (from zero) whose truth is the one wanted, as bits.
        const auto mask = [](auto truthOf, int outcomes, int wantedTruth) {
            unsigned char bits = 0;
            for (int outcome = 0; outcome < outcomes; ++outcome)
                if (int(truthOf(outcome)) == wantedTruth)
                    bits = (unsigned char)(bits | (1u << outcome));
            return bits;
        };
        if (const TDLExprField* field = IntegerField(node)) {
            // As TFastFieldAgainst: a Null field is unequal to the constant, nothing else.
            // Outcomes: the field below, at and above the constant, and Null.
            const bool fieldFirst = LocatedAt(node.A) != nullptr;
            // The range is described from the field's side, so 5 < a is read here as a > 5.
            const TOp op = fieldFirst ? node.Op : Mirrored(node.Op);
            step.Kind = field->Kind == TDLExprField::TKind::Int32 ? TJumpStep::TKind::Int32Range
                                                                  : TJumpStep::TKind::Int64Range;
            Locate(step, *field);
            // Outcomes 0, 1 and 2 less one are the signs Relate expects. For a <> 5 wanted True,
            // below, above and Null hold, so the bits are 1 + 4 + 8 = 13.
            const unsigned char bits =
                mask([op](int outcome) { return outcome == 3 ? op == TOp::Ne : Relate(op, outcome - 1); }, 4,
                     wanted);
            invert = SetRange(step, Node(fieldFirst ? node.B : node.A).Constant.AsInt64(), bits);
        } else if (const TDLExprField* text = LikeField(node)) {
            // As TFastLike: a Null text matches nothing.
            const bool negated = node.Op == TOp::NotLike;
            step.Kind = TJumpStep::TKind::Like;
            Locate(step, *text);
            // The program owns the pattern behind a unique_ptr, so step.Pattern stays valid while
            // Patterns grows.
            FProgram.Patterns.push_back(std::make_unique<TLikePattern>(node.Pattern, u'%', u'_'));
            step.Pattern = FProgram.Patterns.back().get();
            // The prefix must not be empty, since SetPrefix would then shift by 64 bits, and it
            // must fit the units a step has room for.
            if (const QString& prefix = step.Pattern->UpperPrefix();
                step.Pattern->PrefixOnly() && !prefix.isEmpty() && prefix.size() <= TJumpStep::PrefixUnits) {
                // "x%", the usual filter by a first letter, tested with no look into the pattern.
                step.Kind = TJumpStep::TKind::LikePrefix;
                SetPrefix(step, prefix);
            }
            // The bit of value 2 is the outcome of a match. When a match is not the wanted result
            // the targets are swapped: NOT LIKE wanted True goes to yes on no match.
            invert = !(mask([negated](int outcome) { return (outcome == 1) != negated; }, 2, wanted) & 2);
        } else if (const TDLExprField* tested = NullTestField(node); tested && tested->HasValueOffset >= 0) {
            const bool isNull = node.Op == TOp::IsNull;
            step.Kind = TJumpStep::TKind::HasValue;
            Locate(step, *tested);
            invert = !(mask([isNull](int outcome) { return (outcome == 1) != isNull; }, 2, wanted) & 2);
        } else {
            // The closure answers -1, 0 or 1, taken as outcomes 0, 1 and 2. Wanted True gives the
            // mask 4, wanted False gives 2, and Null is in neither.
            step.Mask = mask([](int outcome) { return outcome - 1; }, 3, wanted);
        }
        if (invert)
            std::swap(step.Yes, step.No);
        FSteps.push_back(std::move(step));
    }

    // The range test of an integer field against constant whose yes outcomes are bits:
    // 1 below the constant, 2 at it, 4 above it, 8 Null. Each set of the first three is
    // a range or all but a range: answers whether yes is outside the range.
    static bool SetRange(TJumpStep& step, std::int64_t constant, unsigned char bits)
    {
        bool invert = false;
        constexpr std::int64_t least = std::numeric_limits<std::int64_t>::min();
        constexpr std::int64_t most = std::numeric_limits<std::int64_t>::max();
        std::int64_t low = least;
        std::int64_t high = most;
        // With the constant 5, a < 5 wanted True gives 1 and the range up to 4; a <> 5 gives 5 and
        // the range from 5 to 5, inverted.
        switch (bits & 7) {
        case 0: // nothing: all but everything
            invert = true;
            break;
        case 1:
            // Nothing lies below the least value, and constant - 1 would overflow; the full range,
            // inverted, is a test no value passes.
            if (constant == least)
                invert = true;
            else
                high = constant - 1;
            break;
        case 2:
            low = high = constant;
            break;
        case 3:
            high = constant;
            break;
        case 4:
            if (constant == most)
                invert = true;
            else
                low = constant + 1;
            break;
        case 5: // all but the constant
            low = high = constant;
            invert = true;
            break;
        case 6:
            low = constant;
            break;
        default: // everything
            break;
        }
        step.Constant = low;
        // Unsigned arithmetic holds the full range too: from least to most the span is 2^64 - 1,
        // which a signed difference could not hold.
        step.Span = std::uint64_t(high) - std::uint64_t(low);
        // Says whether Null counts as inside the range, so it flips with invert. For a <> 5 Null
        // is a yes, but the range is inverted, so NullHolds is false: the test fails and the
        // swapped targets lead to yes.
        step.NullHolds = ((bits & 8) != 0) != invert;
        return invert;
    }

    // A prefix of up to PrefixUnits units, upper-cased, as LikePrefix compares it.
    static void SetPrefix(TJumpStep& step, const QString& prefix)
    {
        step.PrefixSize = (unsigned char)(prefix.size());
        std::uint64_t units = 0;
        std::uint64_t caseBits = 0;
        for (qsizetype i = 0; i < prefix.size(); ++i) {
            std::uint64_t unit = prefix[i].unicode();
            // Letters are stored in lower case, with their bit 0x20 noted in caseBits. "A1" gives
            // the units 0x00310061 and the case bits 0x20; the digit adds none.
            if (unit >= u'A' && unit <= u'Z') {
                unit |= 0x20;
                caseBits |= std::uint64_t(0x20) << (16 * i);
            }
            units |= unit << (16 * i);
        }
        step.Constant = std::int64_t(units);
        step.Span = caseBits;
        // Cuts the mask to the units used: one unit gives 0xFF80, the bits of a UTF-16 unit that
        // are set only beyond ASCII.
        step.Wide = 0xFF80FF80FF80FF80u >> (64 - 16 * prefix.size());
    }

    bool HasLike() const
    {
        return std::any_of(FProgram.Nodes.begin(), FProgram.Nodes.end(),
                           [](const TNode& node) { return node.Op == TOp::Like || node.Op == TOp::NotLike; });
    }

    // The record address of every located step, when they share one; else null.
    static const std::byte* const* SharedRecord(const std::vector<TJumpStep>& steps)
    {
        const std::byte* const* shared = nullptr;
        for (const TJumpStep& step : steps) {
            // Closure steps have no record address and do not count. With nothing but closures the
            // answer is null, as it is for two different records.
            if (step.Kind == TJumpStep::TKind::Closure)
                continue;
            if (shared && step.Record != shared)
                return nullptr;
            shared = step.Record;
        }
        return shared;
    }

    static void Locate(TJumpStep& step, const TDLExprField& field)
    {
        // Holds the address of the record pointer, not of the record, so the steps follow when
        // that pointer moves to another record.
        step.Record = reinterpret_cast<const std::byte* const*>(field.Record);
        step.Offset = field.Offset;
        step.HasValueOffset = field.HasValueOffset;
    }

    // The located integer field of a comparison against an integer constant, or null.
    const TDLExprField* IntegerField(const TNode& node) const
    {
        // Relies on the six comparison operators standing together in TOp, from Eq to Ge.
        if (node.Op < TOp::Eq || node.Op > TOp::Ge)
            return nullptr;
        const auto integer = [](const TDLExprField* field) {
            return field &&
                   (field->Kind == TDLExprField::TKind::Int32 || field->Kind == TDLExprField::TKind::Int64);
        };
        const auto integerConstant = [this](int index) {
            const TNode& constant = Node(index);
            return constant.Op == TOp::Const &&
                   (constant.Constant.TryGet<std::int32_t>() || constant.Constant.TryGet<std::int64_t>());
        };
        if (const TDLExprField* field = LocatedAt(node.A); integer(field) && integerConstant(node.B))
            return field;
        // The field may stand on the right, as in 5 < a; EmitLeaf finds the side again with
        // LocatedAt and mirrors the operator.
        if (const TDLExprField* field = LocatedAt(node.B); integer(field) && integerConstant(node.A))
            return field;
        return nullptr;
    }

    const TDLExprField* LikeField(const TNode& node) const
    {
        if ((node.Op != TOp::Like && node.Op != TOp::NotLike) || !node.ConstPattern)
            return nullptr;
        const TDLExprField* field = LocatedAt(node.A);
        return field && field->Kind == TDLExprField::TKind::Text ? field : nullptr;
    }

    const TDLExprField* NullTestField(const TNode& node) const
    {
        return node.Op == TOp::IsNull || node.Op == TOp::IsNotNull ? LocatedAt(node.A) : nullptr;
    }

    TDLExpr::TProgram& FProgram;
    std::vector<TJumpStep> FSteps;
    std::vector<int> FLabels;
};

} // namespace

bool ExprDetail::RunOtherJumps(const TJumpStep* steps, const TJumpStep* step)
{
    return RunJumps<false>(steps, step, nullptr);
}

void CompileConditions(TDLExpr::TProgram& program, const TDLExpr& owner)
{
    // The order matters: the jump compiler reads Fast, FastRoot and CustomLike, which the first
    // pass fills. Where it lays out no jumps, the closures stay in place.
    TCompiler(program, owner).Compile();
    TJumpCompiler(program).Compile();
}
