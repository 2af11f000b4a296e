// Column definitions, type names, constraints and indexed columns.
#include "Kiv.SQLite3.SQLClasses.h"

#include "Kiv.SQLite3.SQLClasses_p.h"

#include "Kiv.SQLite3.BaseParser.h"
#include "Kiv.SQLite3.HelperParser.h"

#include <QRegularExpression>

#include "Kiv.Data.Identifier.h"

// Renders the parts of a table definition back to SQL: type names, column and table constraints,
// and the columns of an index or key. Mostly Text() only makes a TSQLBuilder and calls AppendTo(),
// which a parent can also call to have a child written straight into its own builder. TColumnDef
// drives the column side: it writes name and type, then its constraints in the recorded order,
// then those the order left out. Type names and CHECK expressions may also hold the text as
// written, stored beside the rendering it belonged to, so set the parts first and the written text
// after them.
QString TTypeName::Name() const
{
    return Names.join(u' ').trimmed();
}

// A type word as written: the engine keeps the declared type's text, quotes included. A
// bare word the engine would read as the start of a constraint or refuse ("OR", "NULL",
// "LEFT") is quoted.
QString TypeWordText(const QString& word)
{
    // A table's columns mostly repeat a few types: the answer for the word asked last is
    // kept, which spares a keyword look-up per column.
    thread_local QString lastWord;
    thread_local bool lastAsWritten = false;
    // A null QString compares equal to an empty one, so without the isNull() test an empty word on
    // a thread's first call would take the initial false for a real answer.
    if (lastWord.isNull() || word != lastWord) {
        // Unquoting changes a word only when it carries quotes; such a word goes out as it is and
        // is not quoted a second time.
        lastAsWritten = IsBareTypeWord(word) || UnquoteIdentifier(word) != word;
        lastWord = word;
    }
    return lastAsWritten ? word : QuoteIdentifier(word);
}

// Names, size and scale must be set before this call: the rendering taken here is stored with the
// text, and Text() later compares it with the current one.
void TTypeName::SetWrittenText(const QString& text)
{
    const QString rendering = PartsText();
    // A text written as it renders picks the same either way: most types hold none.
    if (text == rendering) {
        // An earlier written text has to go, but no parts block is made just to hold an empty one.
        if (FParts)
            FParts->Written.Set({}, {});
        return;
    }
    PartOf(FParts).Written.Set(text, rendering);
}

// Names made of blanks alone count as no name. TColumnDef::AppendTo() then leaves out the whole
// type, a size included.
bool TTypeName::HasName() const noexcept
{
    for (const TCompactText& name : Names)
        for (const QChar c : name.View())
            if (!c.isSpace())
                return true;
    return false;
}

// Without a parts block there is no written text to choose, so the plain rendering is the answer.
QString TTypeName::Text()
{
    return FParts ? FParts->Written.Pick(PartsText()) : PartsText();
}

void TTypeName::AppendTo(TSQLBuilder& builder)
{
    // The text as written is picked by comparing whole renderings.
    if (FParts && FParts->Written.IsSet()) {
        // The written text goes in as one string; only a type without one is laid out part by part
        // below.
        builder.Append(Text());
        return;
    }
    const TSQLBuilder::TNodeScope scope(builder);
    AppendParts(builder);
}

QString TTypeName::PartsText() const
{
    TSQLBuilder builder;
    AppendParts(builder);
    return builder.ToString();
}

// Names DECIMAL with size 10 and scale 2 give DECIMAL(10, 2); without a scale it is DECIMAL(10). A
// scale without a size is not written, as its test sits inside the one for the size.
void TTypeName::AppendParts(TSQLBuilder& builder) const
{
    for (qsizetype i = 0; i < Names.size(); ++i) {
        if (i > 0)
            builder.Append(QStringLiteral(" "));
        builder.Append(TypeWordText(Names[i]));
    }
    if (!Size().isEmpty()) {
        builder.Append(QStringLiteral("("));
        builder.Append(Size());
        if (!Scale().isEmpty()) {
            builder.Append(QStringLiteral(", "));
            builder.Append(Scale());
        }
        builder.Append(QStringLiteral(")"));
    }
}

namespace {

// A sign and a number, apart as the engine allows (blanks and comments between): written
// as is, as it keeps the text.
bool IsSignedNumberText(const QString& value)
{
    // The sign is required and tested by hand: "-5" and "+1.5e3" pass, while a plain "5" fails
    // here and takes the caller's other path.
    if (value.size() < 2 || (value[0] != u'-' && value[0] != u'+'))
        return false;
    // Static, so the pattern is compiled once. The dot has to match line breaks too, or a block
    // comment running over two lines between sign and number would not be accepted.
    static const QRegularExpression number(
        QStringLiteral("^(?:\\s|/\\*.*?\\*/|--[^\\n]*\\n)*"
                       "(?:0[xX][0-9a-fA-F]+|(?:[0-9]+\\.?[0-9]*|\\.[0-9]+)(?:[eE][+-]?[0-9]+)?)$"),
        QRegularExpression::DotMatchesEverythingOption);
    // The sign is cut off first, since the pattern covers only what follows it. Both ends are
    // anchored, so "-5+1" is no number but an expression.
    return number.match(QStringView(value).mid(1)).hasMatch();
}

// "CHECK(…)" and its conflict clause.
void AppendCheckBody(TSQLBuilder& builder, const TCheckConstraint& check)
{
    // An expression tree wins over ExprText, which is used, trimmed, only when there is no tree.
    // The name is left to the caller, because a column sometimes has to leave it out.
    builder.AppendKeyword(QStringLiteral("CHECK("));
    if (check.Expr())
        AppendAtColumn(builder, check.ExprRendering());
    else
        builder.Append(check.ExprText.View().trimmed().toString());
    builder.Append(QStringLiteral(")"));
    AppendConflict(builder, check.ConflictClause);
}

} // namespace

// The type name exists from the start, so AppendTo() can ask it for HasName() without a null test.
TColumnDef::TColumnDef() : FTypeName(MakeSQL<TTypeName>()) {}

const TColumnDef::TConstraintParts& TColumnDef::Constraints() const noexcept
{
    // One empty set shared by all columns that have no constraint parts: readers need no null
    // test, and such a column allocates nothing.
    static const TConstraintParts none;
    return FConstraints ? *FConstraints : none;
}

QString TColumnDef::Text()
{
    TSQLBuilder builder;
    AppendTo(builder);
    return builder.ToString();
}

void TColumnDef::AppendTo(TSQLBuilder& builder)
{
    const TSQLBuilder::TNodeScope scope(builder);
    builder.AppendIdentifier(ColumnName);
    if (FTypeName->HasName()) {
        builder.Append(QStringLiteral(" "));
        FTypeName->AppendTo(builder);
    }
    // Constraints go in the order written (the engine numbers a column's indexes and hands
    // a constraint's name on in that order), then any not written in that order. A CHECK
    // named as the name the engine hands on to it here needs no name of its own.
    qsizetype foreignKey = 0;
    // Both counters live outside the lambda so that the loops at the end go on where the recorded
    // order stopped.
    qsizetype check = 0;
    // With the order "NP", bits 13 and 15 are set after the first pass, so the later pass over the
    // fixed list skips N and P and tries the rest.
    std::uint32_t done = 0; // a bit per letter of the kinds written
    // The last name written. A NOT NULL named c followed by a CHECK named c gives CONSTRAINT c
    // once, in front of NOT NULL. A constraint without a name leaves it unchanged.
    QString handed;
    const auto append = [&](QChar kind) {
        // A column can have several foreign keys and checks, so these two kinds are counted
        // through their lists and not marked in the bits. A letter with no entry left writes
        // nothing.
        if (kind == u'F') {
            if (foreignKey < ForeignKeys.Count()) {
                TForeignKeyColumnConstraint* key = ForeignKeys[foreignKey++];
                builder.Append(QStringLiteral(" "));
                key->AppendTo(builder);
                if (!key->ConstraintName.isEmpty())
                    handed = key->ConstraintName;
            }
            return;
        }
        if (kind == u'C') {
            if (check < CheckConstraints.Count()) {
                TCheckConstraint& constraint = *CheckConstraints[check++];
                builder.Append(QStringLiteral(" "));
                if (constraint.ConstraintName.isEmpty() || constraint.ConstraintName != handed) {
                    constraint.AppendTo(builder);
                } else {
                    // AppendTo() is bypassed here to drop the name, so the node scope it would
                    // have opened is opened by hand.
                    const TSQLBuilder::TNodeScope body(builder);
                    AppendCheckBody(builder, constraint);
                }
                if (!constraint.ConstraintName.isEmpty())
                    handed = constraint.ConstraintName;
            }
            return;
        }
        // No other kind writes anything.
        const char16_t letter = kind.unicode();
        // Keeps the shift below between 0 and 25. A lower-case "a" would give 32, which is too far
        // for a 32-bit value.
        if (letter < u'A' || letter > u'Z')
            return;
        const std::uint32_t bit = std::uint32_t(1) << (letter - u'A');
        if (done & bit)
            return;
        // Marked before the constraint is tried, so a kind the column turns out not to have is not
        // asked for again.
        done |= bit;
        if (const QString name = AppendColumnConstraint(builder, kind); !name.isEmpty())
            handed = name;
    };
    for (const QChar kind : ConstraintOrder)
        append(kind);
    // F and C are not in this list, as the two loops below use up their lists.
    for (const QChar kind : QStringView(u"PNUDLGE")) // a view: a QString here would be copied
        append(kind);
    // Each call moves the counter on by one, which is what ends this loop and the next.
    while (foreignKey < ForeignKeys.Count())
        append(u'F');
    while (check < CheckConstraints.Count())
        append(u'C');
}

// Returns the name written, or an empty one when there was nothing to write or no name. Each case
// tests that its constraint exists before it writes the name; the other way round, a CONSTRAINT
// with nothing behind it could be left in the SQL.
QString TColumnDef::AppendColumnConstraint(TSQLBuilder& builder, QChar kind) const
{
    const auto named = [&builder](const QString& name) {
        AppendColumnConstraintName(builder, name);
        return name;
    };
    const TConstraintParts& parts = Constraints();
    QString name;
    switch (kind.unicode()) {
    case u'P':
        if (!PrimaryKey)
            return {};
        name = named(parts.PrimaryKeyConstraintName);
        builder.AppendKeyword(QStringLiteral(" PRIMARY KEY"));
        if (!parts.PrimaryKeyOrderDir.isEmpty())
            builder.Append(QStringLiteral(" ") + parts.PrimaryKeyOrderDir);
        AppendConflict(builder, parts.PrimaryKeyConflictClause);
        // The grammar of a column's primary key takes AUTOINCREMENT last, after the direction and
        // the conflict clause.
        if (PrimaryKeyAutoincrement)
            builder.AppendKeyword(QStringLiteral(" AUTOINCREMENT"));
        return name;
    case u'N':
        if (!Null && !NotNull)
            return {};
        name = named(parts.NotNullConstraintName);
        // With both flags set, Null wins and NULL is written.
        builder.AppendKeyword(Null ? QStringLiteral(" NULL") : QStringLiteral(" NOT NULL"));
        AppendConflict(builder, parts.NotNullConflictClause);
        return name;
    case u'U':
        if (!Unique)
            return {};
        name = named(parts.UniqueConstraintName);
        builder.AppendKeyword(QStringLiteral(" UNIQUE"));
        AppendConflict(builder, parts.UniqueConflictClause);
        return name;
    case u'D': {
        if (parts.DefaultValue.IsEmpty())
            return {};
        // A default can be set and still have no text; it is then left out, name and all.
        const QString value = VarToStr(parts.DefaultValue);
        if (value.isEmpty())
            return {};
        name = named(parts.DefaultConstraintName);
        builder.AppendKeyword(QStringLiteral(" DEFAULT "));
        // A Boolean goes out as a keyword and a signed number such as -5 as it stands; other
        // values pass through ParenthesizeValue().
        if (parts.DefaultValue.VarType() == varBoolean)
            builder.AppendKeyword(value);
        else
            builder.Append(IsSignedNumberText(value) ? value : ParenthesizeValue(value));
        return name;
    }
    case u'L':
        if (parts.CollateValue.isEmpty())
            return {};
        name = named(parts.CollateConstraintName);
        builder.AppendKeyword(QStringLiteral(" COLLATE "));
        builder.Append(parts.CollateValue);
        return name;
    case u'G':
        if (parts.GeneratedExpr.isEmpty())
            return {};
        name = named(parts.GeneratedConstraintName);
        builder.AppendKeyword(QStringLiteral(" GENERATED ALWAYS AS ("));
        builder.Append(parts.GeneratedExpr + QStringLiteral(")"));
        if (!parts.GeneratedStorage.isEmpty())
            builder.AppendKeyword(QStringLiteral(" ") + parts.GeneratedStorage);
        return name;
    // These words belong to a foreign key and have no name of their own. The empty result leaves
    // the name handed on as it was.
    case u'E':
        if (!parts.Deferrable.isEmpty())
            builder.AppendKeyword(QStringLiteral(" ") + parts.Deferrable);
        if (!parts.DeferrableInitially.isEmpty())
            builder.AppendKeyword(QStringLiteral(" INITIALLY ") + parts.DeferrableInitially);
        return {};
    default:
        return {};
    }
}

// Ends with a blank so that the body can follow directly. Without a name it writes nothing, so
// callers need no test.
void TConstraint::AppendNamePart(TSQLBuilder& builder) const
{
    if (ConstraintName.isEmpty())
        return;
    builder.AppendKeyword(QStringLiteral("CONSTRAINT "));
    builder.AppendIdentifier(ConstraintName);
    builder.Append(QStringLiteral(" "));
}

// The bare constraint has no body, so this is the name part without the closing blank.
QString TConstraint::Text()
{
    if (ConstraintName.isEmpty())
        return {};
    TSQLBuilder builder;
    builder.AppendKeyword(QStringLiteral("CONSTRAINT "));
    builder.AppendIdentifier(ConstraintName);
    return builder.ToString();
}

// Set the expression first: its rendering at this moment is stored with the text. Without an
// expression the text is paired with an empty rendering.
void TCheckConstraint::SetWrittenText(const QString& text)
{
    FWritten.Set(text, FExpr ? FExpr->Text() : QString());
}

QString TCheckConstraint::ExprRendering() const
{
    return FExpr ? FWritten.Pick(FExpr->Text()) : QString();
}

QString TCheckConstraint::Text()
{
    TSQLBuilder builder;
    AppendTo(builder);
    return builder.ToString();
}

void TCheckConstraint::AppendTo(TSQLBuilder& builder)
{
    const TSQLBuilder::TNodeScope scope(builder);
    AppendNamePart(builder);
    AppendCheckBody(builder, *this);
}

QString TForeignKeyColumnConstraint::Text()
{
    TSQLBuilder builder;
    AppendTo(builder);
    return builder.ToString();
}

// The table form further down differs only in naming its own columns before the same clause.
void TForeignKeyColumnConstraint::AppendTo(TSQLBuilder& builder)
{
    const TSQLBuilder::TNodeScope scope(builder);
    AppendNamePart(builder);
    AppendClause(builder);
}

QString TForeignKeyTableConstraint::Text()
{
    TSQLBuilder builder;
    AppendTo(builder);
    return builder.ToString();
}

void TForeignKeyTableConstraint::AppendTo(TSQLBuilder& builder)
{
    const TSQLBuilder::TNodeScope scope(builder);
    AppendNamePart(builder);
    builder.AppendKeyword(QStringLiteral("FOREIGN KEY"));
    AppendParenIdentifiers(builder, Columns);
    builder.Append(QStringLiteral(" "));
    AppendClause(builder);
}

QString TUniqueTableConstraint::Text()
{
    TSQLBuilder builder;
    AppendTo(builder);
    return builder.ToString();
}

void TUniqueTableConstraint::AppendTo(TSQLBuilder& builder)
{
    const TSQLBuilder::TNodeScope scope(builder);
    AppendNamePart(builder);
    builder.AppendKeyword(QStringLiteral("UNIQUE"));
    // With no columns the brackets are left out too, not written empty.
    if (!Columns.IsEmpty()) {
        builder.Append(QStringLiteral("("));
        AppendNodes(builder, Columns, QStringLiteral(", "));
        builder.Append(QStringLiteral(")"));
    }
    AppendConflict(builder, ConflictClause);
}

// Takes one rule at a time and changes only what that rule speaks of: ON DELETE CASCADE leaves
// OnUpdateAction alone. A later rule for the same event replaces the earlier one, and a rule
// without a MATCH name keeps the one already held.
void TForeignKeyClause::ProcessRule(const TForeignKeyRule& rule)
{
    if (rule.When == fkwOnDelete)
        OnDeleteAction = rule.Action;
    else if (rule.When == fkwOnUpdate)
        OnUpdateAction = rule.Action;
    if (!rule.MatchIdentifier.isEmpty())
        MatchIdentifier = rule.MatchIdentifier;
}

QString TForeignKeyClause::Text()
{
    TSQLBuilder builder;
    AppendTo(builder);
    return builder.ToString();
}

// The actions and MATCH have to come before DEFERRABLE, as the grammar takes the deferral only at
// the end of the clause.
void TForeignKeyClause::AppendTo(TSQLBuilder& builder)
{
    const TSQLBuilder::TNodeScope scope(builder);
    builder.AppendKeyword(QStringLiteral("REFERENCES "));
    builder.AppendIdentifier(ParentTable);
    AppendParenIdentifiers(builder, ParentColumns);
    if (!OnDeleteAction.isEmpty())
        builder.AppendKeyword(QStringLiteral(" ON DELETE ") + OnDeleteAction);
    if (!OnUpdateAction.isEmpty())
        builder.AppendKeyword(QStringLiteral(" ON UPDATE ") + OnUpdateAction);
    if (!MatchIdentifier.isEmpty())
        builder.AppendKeyword(QStringLiteral(" MATCH ") + MatchIdentifier);
    if (!Deferrable.isEmpty())
        builder.AppendKeyword(QStringLiteral(" ") + Deferrable);
    if (!Initially.isEmpty())
        builder.AppendKeyword(QStringLiteral(" INITIALLY ") + Initially);
}

TIndexColumn::TIndexColumn(TOwned<TExpr> expr, const QString& columnName, const QString& collation,
                           const QString& orderDir)
    : Collation(collation), OrderDir(orderDir), ColumnName(columnName), FExpr(std::move(expr))
{}

// The copy gets a new expression made from the other's text, so the two objects share no tree and
// can be changed separately.
TIndexColumn::TIndexColumn(TIndexColumn& other)
    : Collation(other.Collation), OrderDir(other.OrderDir), ColumnName(other.ColumnName)
{
    if (other.FExpr)
        FExpr = MakeSQL<TExpr>(other.FExpr->Text());
}

QString TIndexColumn::ExprText() const
{
    return FExpr ? FExpr->Text() : QString();
}

// The same text keeps the present expression object, and pointers to it stay good; any other text
// destroys it. An empty text leaves none, and AppendTo() falls back to ColumnName.
void TIndexColumn::SetExprText(const QString& value)
{
    if (value == ExprText())
        return;
    FExpr.reset();
    if (!value.isEmpty())
        FExpr = MakeSQL<TExpr>(value);
}

QString TIndexColumn::Text()
{
    TSQLBuilder builder;
    AppendTo(builder);
    return builder.ToString();
}

void TIndexColumn::AppendTo(TSQLBuilder& builder)
{
    const TSQLBuilder::TNodeScope scope(builder);
    // An expression wins over ColumnName. Expression lower(a) with collation NOCASE and direction
    // DESC is written in just that order, which the grammar requires.
    if (FExpr)
        AppendAtColumn(builder, FExpr->Text());
    else
        builder.AppendIdentifier(ColumnName);
    if (!Collation.isEmpty()) {
        builder.AppendKeyword(QStringLiteral(" COLLATE "));
        builder.AppendIdentifier(Collation);
    }
    if (!OrderDir.isEmpty())
        builder.AppendKeyword(QStringLiteral(" ") + OrderDir);
}
