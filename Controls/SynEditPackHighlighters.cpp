/*
 * Builds the attribute sets of the JSON, Pascal and Lua schemes and the one-token scan they share.
 * The constructors register each attribute under a fixed name and a translated caption and keep
 * the returned pointers, which GetDefaultAttribute then offers by role.
 */
#include "SynEditPackHighlighters.h"

// With FLineLength 10 and FRun 0, the first call makes the token 0 to 10; the next sets FTokenPos
// to 10 and FRun to 11, past the end. An empty line goes straight from 0 to 1.
void TSynSchemeHolder::Next()
{
    FTokenPos = FRun;
    FRun = FRun < FLineLength ? FLineLength : FRun + 1;
}

TSynJSONSyn::TSynJSONSyn(QObject* owner) : TSynSchemeHolder(owner)
{
    FKeyAttri = AddAttribute(QStringLiteral("Key"), tr("Key"));
    FStringAttri = AddAttribute(QStringLiteral("String"), tr("String"));
    FNumberAttri = AddAttribute(QStringLiteral("Number"), tr("Number"));
    FReservedAttri = AddAttribute(QStringLiteral("Reserved"), tr("Reserved Word"));
    FEscapeAttri = AddAttribute(QStringLiteral("Escape"), tr("Escape"));
    FIllegalCharAttri = AddAttribute(QStringLiteral("IllegalChar"), tr("Illegal Char"));
    FSymbolAttri = AddAttribute(QStringLiteral("Symbol"), tr("Symbol"));
    FSpaceAttri = AddAttribute(QStringLiteral("Space"), tr("Space"));
    SetDefaultFilter(tr("JSON Files (*.json)|*.json"));
}

// The entries follow the order comment, identifier, key, string, space, symbol; this class has no
// attribute for the first two.
TSynHighlighterAttributes* TSynJSONSyn::GetDefaultAttribute(TSynDefaultAttribute index) const
{
    return PickDefaultAttribute(index,
                                {nullptr, nullptr, FKeyAttri, FStringAttri, FSpaceAttri, FSymbolAttri});
}

TSynCodeSchemeHolder::TSynCodeSchemeHolder(QObject* owner, const QString& defaultFilter)
    : TSynSchemeHolder(owner)
{
    FCommentAttri = AddAttribute(QStringLiteral("Comment"), tr("Comment"));
    FIdentifierAttri = AddAttribute(QStringLiteral("Identifier"), tr("Identifier"));
    FKeyAttri = AddAttribute(QStringLiteral("ReservedWord"), tr("Reserved Word"));
    FNumberAttri = AddAttribute(QStringLiteral("Number"), tr("Number"));
    FSpaceAttri = AddAttribute(QStringLiteral("Space"), tr("Space"));
    FStringAttri = AddAttribute(QStringLiteral("String"), tr("String"));
    FSymbolAttri = AddAttribute(QStringLiteral("Symbol"), tr("Symbol"));
    SetDefaultFilter(defaultFilter);
}

TSynHighlighterAttributes* TSynCodeSchemeHolder::GetDefaultAttribute(TSynDefaultAttribute index) const
{
    return PickDefaultAttribute(
        index, {FCommentAttri, FIdentifierAttri, FKeyAttri, FStringAttri, FSpaceAttri, FSymbolAttri});
}

// tr is static, so it can be called here before the base class is constructed.
TSynPasSyn::TSynPasSyn(QObject* owner)
    : TSynCodeSchemeHolder(owner, tr("Pascal Files (*.pas;*.dpr;*.dpk;*.inc)|*.pas;*.dpr;*.dpk;*.inc"))
{}

TSynLuaSyn::TSynLuaSyn(QObject* owner) : TSynCodeSchemeHolder(owner, tr("Lua Files (*.lua)|*.lua")) {}
