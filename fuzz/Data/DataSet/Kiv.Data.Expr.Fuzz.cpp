// Fuzzes filter expressions: any text parses without a crash (nesting stops at the
// limit), and the compiled path over typed fields, read through readers or in place,
// answers exactly as the variant path: the same value, the same exception, and Matches()
// true exactly when the value is True.
#include "Kiv.Data.Expr.h"

#include <QString>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <map>

namespace {

// One fixed record is offered to three evaluators of the same expression: as variants by name,
// through reader callbacks, and in place by member offset. Variants, Reader and Located must
// therefore describe the same five names with the same values. Outcome turns each evaluation into
// one comparable string, and the variant result is the reference the two typed ones are held to.
struct TRow
{
    std::int32_t A = 7;
    QStringView B = u"xylophone";
    std::int64_t C = 0;
    bool HasC = false;
    double D = 2.5;
    bool F = true;
};

const TRow Row;
// Located hands out the address of this pointer, not of the row, because a field's Record is a
// pointer to a record pointer. It needs static storage to stay valid in every field.
const TRow* const RowAddress = &Row;

// These values repeat TRow's defaults, so change both together. "c" is left out on purpose: its
// lookup fails and the handler leaves the value untouched, matching HasC = false.
const std::map<QString, TVariant>& Variants()
{
    static const std::map<QString, TVariant> values = {
        {QStringLiteral("a"), TVariant(std::int32_t(7))},
        {QStringLiteral("b"), TVariant(QStringLiteral("xylophone"))},
        {QStringLiteral("d"), TVariant(2.5)},
        {QStringLiteral("f"), TVariant(true)}};
    return values;
}

// An unknown name keeps the default field, just as Reader returns it, so both typed paths start
// from the same answer.
TDLExprField Located(const QString& name)
{
    using K = TDLExprField::TKind;
    TDLExprField field;
    field.Record = reinterpret_cast<const void* const*>(&RowAddress);
    if (name == u"a") {
        field.Kind = K::Int32;
        field.Offset = offsetof(TRow, A);
    } else if (name == u"b") {
        field.Kind = K::Text;
        field.Offset = offsetof(TRow, B);
    } else if (name == u"c") {
        field.Kind = K::Int64;
        field.Offset = offsetof(TRow, C);
        field.HasValueOffset = offsetof(TRow, HasC);
    } else if (name == u"d") {
        field.Kind = K::Double;
        field.Offset = offsetof(TRow, D);
    } else if (name == u"f") {
        field.Kind = K::Boolean;
        field.Offset = offsetof(TRow, F);
    }
    return field;
}

TDLExprField Reader(const QString& name)
{
    using K = TDLExprField::TKind;
    TDLExprField field;
    const auto it = Variants().find(name);
    // Tested before the failed lookup is handled, since "c" is missing from Variants and would
    // otherwise be returned as an unknown name. Its reader returns false to report no value.
    if (name == u"c") {
        field.Kind = K::Int64;
        field.ReadInteger = [](std::int64_t&) { return false; };
    } else if (it == Variants().end()) {
        return field;
    } else if (name == u"b") {
        field.Kind = K::Text;
        field.ReadText = [](QStringView& value) {
            // Only a view is handed out; it stays valid because Row.B refers to a string literal.
            value = Row.B;
            return true;
        };
    } else if (name == u"d") {
        field.Kind = K::Double;
        field.ReadDouble = [](double& value) {
            value = Row.D;
            return true;
        };
    } else {
        field.Kind = name == u"a" ? K::Int32 : K::Boolean;
        field.ReadInteger = [v = it->second](std::int64_t& value) {
            value = v.AsInt64();
            return true;
        };
    }
    return field;
}

// The value's type and text, or the exception's.
QString Outcome(TDLExpr& expr, bool& isTrue)
{
    isTrue = false;
    try {
        expr.Execute();
        const TVariant& v = expr.Value();
        const bool* b = v.TryGet<bool>();
        isTrue = b && *b;
        // The type number keeps equal texts of different types apart. It also makes a value's
        // outcome start with a number, so only exception outcomes start with "E".
        return QString::number(v.VarType()) + u' ' + (v.IsNull() ? QStringLiteral("NULL") : VarToStr(v));
    } catch (const EVariantError& e) {
        return QStringLiteral("EVariantError ") + e.Message();
    } catch (const EConvertError& e) {
        return QStringLiteral("EConvertError ") + e.Message();
    } catch (const Exception& e) {
        return QStringLiteral("Exception ") + e.Message();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    TDLExpr variants;
    variants.OnGetIdentifier = [](const QString& ident, TVariant& value) {
        if (const auto it = Variants().find(ident); it != Variants().end())
            value = it->second;
    };
    TDLExpr readers;
    readers.OnResolveField = Reader;
    TDLExpr located;
    located.OnResolveField = Located;
    bool expectedTrue = false;
    variants.SetExpression(text);
    const QString expected = Outcome(variants, expectedTrue);
    for (TDLExpr* typed : {&readers, &located}) {
        typed->SetExpression(text);
        bool isTrue = false;
        if (Outcome(*typed, isTrue) != expected || typed->ErrorList().size() != variants.ErrorList().size())
            std::abort();
        // Matches() is compared only when the reference produced a value; expectedTrue stays false
        // after an exception.
        if (!expected.startsWith(u'E') && typed->Matches() != expectedTrue)
            std::abort();
    }
    return 0;
}
