// CREATE TABLE with its columns and constraints, the other CREATE statements and ALTER TABLE.
#include "Kiv.SQLite3.BaseParser.h"

#include "Kiv.SQLite3.BaseParser_p.h"

#include <utility>

namespace {

// Sets the TEMP and TEMPORARY flags on the statement kinds that carry them.
template <class T>
bool SetTempFlags(TSQLStmt* stmt, bool temp, bool temporary)
{
    auto* typed = dynamic_cast<T*>(stmt);
    if (!typed)
        return false;
    typed->Temp = temp;
    typed->Temporary = temporary;
    return true;
}

} // namespace

// "IF NOT EXISTS" when it follows.
bool TSQLiteBaseParser::IfNotExists()
{
    if (La() != Sym::IF)
        return false;
    Get();
    Expect(Sym::NOT);
    Expect(Sym::EXISTS);
    return true;
}

// One or more names separated by commas, appended to names. The column names of a view, a
// common table expression or a foreign key may take COLLATE and ASC or DESC as far as the
// syntax goes; the engine refuses them once read.
void TSQLiteBaseParser::NameList(TCompactTextList& names, bool sortable)
{
    using namespace Sym;
    for (;;) {
        names.append(Name());
        const qsizetype extra = FIndex;
        if (sortable && La() == COLLATE) {
            Get();
            (void)Name(TNameUse::Alias);
        }
        if (sortable && (La() == ASC || La() == DESC))
            Get();
        if (FIndex != extra)
            DeferError(extra, Err::ColumnConstraint);
        if (La() != Comma)
            return;
        Get();
    }
}

TOwned<TSQLStmt> TSQLiteBaseParser::CreateStmt()
{
    using namespace Sym;
    Get();
    switch (La()) {
    case UNIQUE:
    case INDEX:
        return CreateIndexStmt();
    case VIRTUAL:
        return CreateVirtualTableStmt();
    case TEMP:
    case TEMPORARY:
    case TABLE:
    case TRIGGER:
    case VIEW:
        break;
    default:
        SynErr(Err::CreateStmt2);
        return {};
    }
    const bool temp = La() == TEMP;
    const bool temporary = La() == TEMPORARY;
    if (temp || temporary)
        Get();
    TOwned<TSQLStmt> stmt;
    if (La() == TABLE)
        stmt = CreateTableStmt();
    else if (La() == TRIGGER)
        stmt = CreateTriggerStmt();
    else if (La() == VIEW)
        stmt = CreateViewStmt();
    else {
        SynErr(Err::CreateStmt);
        return {};
    }
    (void)(SetTempFlags<TCreateTableStmt>(stmt.get(), temp, temporary) ||
           SetTempFlags<TCreateTriggerStmt>(stmt.get(), temp, temporary) ||
           SetTempFlags<TCreateViewStmt>(stmt.get(), temp, temporary));
    // A temporary trigger's own name takes no schema: its DatabaseName is its table's.
    if (auto* trigger = dynamic_cast<TCreateTriggerStmt*>(stmt.get());
        trigger && (temp || temporary) && !trigger->TableSchema.isEmpty())
        trigger->DatabaseName = std::exchange(trigger->TableSchema, QString());
    return stmt;
}

TOwned<TSQLStmt> TSQLiteBaseParser::CreateTableStmt()
{
    using namespace Sym;
    auto stmt = MakeSQL<TCreateTableStmt>();
    Get();
    stmt->IfNotExists = IfNotExists();
    QualifiedName(stmt->DatabaseName, stmt->TableName);
    if (La() == LParen) {
        Get();
        const bool outer = std::exchange(FNoVariables, true);
        stmt->ColumnDefs.Add(ColumnDef());
        bool afterTableConstraint = false;
        while (La() == Comma) {
            Get();
            if (IsTableConstraintStart()) {
                // The comma after the columns keeps the name handed on; one between table
                // constraints drops it.
                if (std::exchange(afterTableConstraint, true))
                    FHandedName.clear();
                do
                    TableConstraint(*stmt);
                while (IsTableConstraintStart());
            } else {
                // Columns come before the table constraints only.
                if (afterTableConstraint)
                    SynErr(Err::TableConstraint);
                stmt->ColumnDefs.Add(ColumnDef());
            }
        }
        FNoVariables = outer;
        Expect(RParen);
        if (IsNameAt(FIndex) || La() == Comma) {
            // The first option may be empty: ", STRICT" is STRICT to the engine.
            if (La() == Comma)
                Get();
            // Any name may stand as an option; the engine refuses all but STRICT and
            // WITHOUT ROWID once read.
            for (;;) {
                const qsizetype option = FIndex;
                if (La() == STRICT) {
                    Get();
                    stmt->Strict = true;
                } else if (La() == WITHOUT) {
                    Get();
                    if (La() == ROWID) {
                        Get();
                        stmt->WithoutRowid = true;
                    } else if (IsNameAt(FIndex)) {
                        Get();
                        DeferError(option, Err::CreateTableStmt);
                    } else {
                        SynErr(ROWID);
                    }
                } else if (IsNameAt(FIndex)) {
                    Get();
                    DeferError(option, Err::CreateTableStmt);
                } else {
                    SynErr(Err::CreateTableStmt);
                }
                if (La() != Comma)
                    break;
                Get();
            }
        }
    } else if (La() == AS) {
        Get();
        stmt->SetAsSelectStmt(SelectOrWith());
    } else {
        SynErr(Err::CreateTableStmt2);
    }
    stmt->ConstraintOrder = SharedText(stmt->ConstraintOrder);
    return stmt;
}

TOwned<TColumnDef> TSQLiteBaseParser::ColumnDef()
{
    auto column = MakeSQL<TColumnDef>();
    FHandedName.clear();
    column->ColumnName = Name();
    const qsizetype typeStart = FIndex;
    if (IsTypeNameWord())
        TypeName(column->TypeName());
    TypeBeforeGenerated(column->TypeName(), typeStart);
    while (InSet(SymSet::ColumnConstraintStart))
        ColumnConstraint(*column);
    // Built a letter at a time; the same few orders repeat through a script.
    column->ConstraintOrder = SharedText(column->ConstraintOrder);
    return column;
}

void TSQLiteBaseParser::TypeName(TTypeName& typeName)
{
    const qsizetype first = FIndex;
    typeName.Names.append(Name(TNameUse::Alias));
    while (IsTypeNameWord())
        typeName.Names.append(Name(TNameUse::Alias));
    if (La() == Sym::LParen) {
        Get();
        typeName.SetSize(SignedNumber());
        typeName.SetPrecision(typeName.Size());
        if (La() == Sym::Comma) {
            Get();
            typeName.SetScale(SignedNumber());
        }
        Expect(Sym::RParen);
    }
    // The engine keeps the declared type's text as written, spacing and comments included.
    const TParserSymbol& start = FSymbols[std::size_t(first)];
    const TParserSymbol& end = FSymbols[std::size_t(FIndex - 1)];
    if (FIndex > first)
        typeName.SetWrittenText(
            SharedText(QStringView(FSource).mid(start.Pos, end.Pos + end.Len - start.Pos)));
}

// Before AS the engine reads GENERATED and ALWAYS as more type words, then drops a trailing
// "always" and "generated" from a declared type of 16 bytes or more, by its text. The
// rendering writes GENERATED ALWAYS AS after the type, which the engine drops whole, so
// the type must hold what the engine kept: "x ALWAYS" stays, a long "… ALWAYS" loses it, and
// "x GENERATED /*c*/ ALWAYS" keeps "GENERATED /*c*/".
void TSQLiteBaseParser::TypeBeforeGenerated(TTypeName& typeName, qsizetype typeStart)
{
    using namespace Sym;
    const bool withGenerated = La() == GENERATED && Peek(1) == ALWAYS && Peek(2) == AS;
    if (!withGenerated && La() != AS)
        return;
    const qsizetype last = withGenerated ? FIndex + 1 : FIndex - 1;
    if (last < typeStart)
        return;
    const TParserSymbol& start = FSymbols[std::size_t(typeStart)];
    const TParserSymbol& end = FSymbols[std::size_t(last)];
    QStringView type = QStringView(FSource).mid(start.Pos, end.Pos + end.Len - start.Pos);
    QStringList words = typeName.Names;
    if (withGenerated)
        words << QStringLiteral("GENERATED") << QStringLiteral("ALWAYS");
    // Only a whole word is dropped here: a cut inside one ("FULLGENERATED") would leave a
    // type the rendering cannot write back, so such a type stays as parsed.
    const auto chop = [&type, &words](QLatin1StringView word) {
        if (words.isEmpty() || words.constLast().compare(word, Qt::CaseInsensitive) != 0)
            return false;
        type.chop(word.size());
        words.removeLast();
        ChopEngineBlanks(type);
        return true;
    };
    const auto bytes = [](QStringView text) { return text.toUtf8().size(); };
    if (bytes(type) >= 16 && type.endsWith(QLatin1StringView("always"), Qt::CaseInsensitive)) {
        if (!chop(QLatin1StringView("always")))
            return;
        if (bytes(type) >= 9 && type.endsWith(QLatin1StringView("generated"), Qt::CaseInsensitive) &&
            !chop(QLatin1StringView("generated")))
            return;
    }
    if (type.isEmpty() && typeName.Names.isEmpty())
        return;
    typeName.Names = words;
    typeName.SetWrittenText(SharedText(type));
}

void TSQLiteBaseParser::ColumnConstraint(TColumnDef& column)
{
    using namespace Sym;
    QString name;
    if (La() == CONSTRAINT) {
        Get();
        name = Name();
        FHandedName = name;
        // A name may stand alone, or before another name: the engine keeps the latest.
        if (La() == CONSTRAINT || IsConstraintListEnd())
            return;
    }
    // A constraint of a kind written before keeps its first place and name; a later name
    // is handed on all the same (to the CHECKs, which hold it).
    using TParts = TColumnDef::TConstraintParts;
    const auto place = [&column, &name](QChar kind, TCompactText TParts::*slotName) {
        if (column.ConstraintOrder.View().contains(kind))
            return;
        column.ConstraintOrder += kind;
        if (!name.isEmpty())
            column.EditConstraints().*slotName = name;
    };
    switch (La()) {
    case CHECK: {
        Get();
        auto check = MakeSQL<TCheckConstraint>(FHandedName);
        CheckExpr(*check);
        column.CheckConstraints.Add(std::move(check));
        column.ConstraintOrder += u'C';
        break;
    }
    case GENERATED:
    case AS:
        if (La() == GENERATED) {
            Get();
            Expect(ALWAYS);
        }
        Expect(AS);
        Expect(LParen);
        place(u'G', &TParts::GeneratedConstraintName);
        column.EditConstraints().GeneratedExpr = ExprText(Expr());
        Expect(RParen);
        // Any word may stand here; the engine refuses all but STORED and VIRTUAL once read.
        if (La() == STORED || La() == VIRTUAL) {
            Get();
            column.EditConstraints().GeneratedStorage = LexString();
        } else if (IsNameAt(FIndex) && La() != String && La() != AS) {
            const qsizetype word = FIndex;
            Get();
            DeferError(word, Err::ColumnConstraint);
        }
        break;
    case PRIMARY:
        Get();
        Expect(KEY);
        column.PrimaryKey = true;
        place(u'P', &TParts::PrimaryKeyConstraintName);
        if (La() == ASC || La() == DESC) {
            Get();
            column.EditConstraints().PrimaryKeyOrderDir = LexString();
        }
        if (La() == ON)
            column.EditConstraints().PrimaryKeyConflictClause = ConflictClause();
        if (La() == AUTOINCREMENT) {
            Get();
            column.PrimaryKeyAutoincrement = true;
        }
        break;
    case DEFERRABLE:
        LoneDeferrableClause(column);
        break;
    case NOT:
        if (Peek(1) == DEFERRABLE) {
            LoneDeferrableClause(column);
            break;
        }
        [[fallthrough]];
    case NULL_: {
        const bool notNull = La() == NOT;
        if (notNull) {
            Get();
            Expect(NULL_);
        } else {
            Get();
        }
        // A name before NULL names nothing of its own, yet the engine hands it on to the
        // constraints after it, so it is kept where written.
        place(u'N', &TParts::NotNullConstraintName);
        const QString conflict = La() == ON ? ConflictClause() : QString();
        // The engine ignores a plain NULL and its conflict clause; each NOT NULL sets the
        // column's conflict action anew, to the default when it names none.
        if (notNull) {
            column.NotNull = true;
            if (!conflict.isEmpty() || !column.Constraints().NotNullConflictClause.isEmpty())
                column.EditConstraints().NotNullConflictClause = conflict;
        }
        column.Null = !column.NotNull;
        break;
    }
    case UNIQUE:
        Get();
        column.Unique = true;
        place(u'U', &TParts::UniqueConstraintName);
        if (La() == ON)
            column.EditConstraints().UniqueConflictClause = ConflictClause();
        break;
    case DEFAULT:
        Get();
        place(u'D', &TParts::DefaultConstraintName);
        switch (La()) {
        case Ident:
            Get();
            column.EditConstraints().DefaultValue = TVariant(LexString());
            break;
        case Integer:
        case Float:
        case Plus:
        case Minus: {
            // The engine's default text is the number as written, "- 1" too. A sign may
            // also stand before any other literal term ("- NULL", "+ 'a'").
            const qsizetype first = FIndex;
            const int afterSign = Peek(1);
            if ((La() == Plus || La() == Minus) &&
                (afterSign == String || afterSign == Blob || afterSign == NULL_ ||
                 afterSign == CURRENT_TIME || afterSign == CURRENT_DATE || afterSign == CURRENT_TIMESTAMP)) {
                Get();
                Get();
            } else {
                (void)SignedNumber();
            }
            const TParserSymbol& start = FSymbols[std::size_t(first)];
            const TParserSymbol& end = FSymbols[std::size_t(FIndex - 1)];
            column.EditConstraints().DefaultValue =
                TVariant(FSource.mid(start.Pos, end.Pos + end.Len - start.Pos));
            break;
        }
        case String:
        case Blob:
        case NULL_:
        case CURRENT_TIME:
        case CURRENT_DATE:
        case CURRENT_TIMESTAMP: {
            TSQLList literal;
            LiteralValue(literal);
            column.EditConstraints().DefaultValue = TVariant(literal.Text());
            break;
        }
        case LParen: {
            // The engine keeps the text between the parentheses as written, line breaks
            // and comments included, only trimmed: that is the column's default text.
            const qsizetype open = FIndex;
            Get();
            const bool outer = std::exchange(FNoVariables, true);
            (void)Expr();
            FNoVariables = outer;
            const qsizetype close = FIndex;
            Expect(RParen);
            const qsizetype start = FSymbols[std::size_t(open)].Pos + 1;
            column.EditConstraints().DefaultValue = TVariant(
                u'(' + FSource.mid(start, FSymbols[std::size_t(close)].Pos - start).trimmed() + u')');
            break;
        }
        case TRUE_:
            Get();
            column.EditConstraints().DefaultValue = TVariant(true);
            break;
        case FALSE_:
            Get();
            column.EditConstraints().DefaultValue = TVariant(false);
            break;
        default:
            // Any keyword that may stand for a name is taken as one here, INDEXED too.
            if (IsNameAt(FIndex, TNameUse::Alias) || La() == INDEXED) {
                Get();
                column.EditConstraints().DefaultValue = TVariant(LexString());
                break;
            }
            SynErr(Err::ColumnConstraint);
            break;
        }
        break;
    case COLLATE:
        Get();
        place(u'L', &TParts::CollateConstraintName);
        column.EditConstraints().CollateValue = Name(TNameUse::Alias);
        break;
    case REFERENCES: {
        auto foreignKey = MakeSQL<TForeignKeyColumnConstraint>(name);
        foreignKey->SetForeignKeyClause(ForeignKeyClause());
        column.ForeignKeys.Add(std::move(foreignKey));
        column.ConstraintOrder += u'F';
        break;
    }
    default:
        SynErr(Err::ColumnConstraint2);
        break;
    }
}

// A deferrable clause standing alone among a column's constraints belongs to the table's
// latest foreign key: one of this column's own when it has one already, else one written
// earlier (or none), so it stays ahead of this column's foreign keys.
// What may follow a table's or a column's last constraint.
bool TSQLiteBaseParser::IsConstraintListEnd() const
{
    using namespace Sym;
    const int kind = La();
    return kind == Comma || kind == RParen || kind == Semicolon || kind == Eof;
}

// "(expr)" of a CHECK. The engine names an unnamed check by the text between the
// parentheses as written (trimmed, quotes taken off a leading name): it is kept.
void TSQLiteBaseParser::CheckExpr(TCheckConstraint& check)
{
    using namespace Sym;
    const qsizetype open = FIndex;
    Expect(LParen);
    check.SetExpr(Expr());
    const qsizetype close = FIndex;
    Expect(RParen);
    if (check.ConstraintName.isEmpty() && FSymbols[std::size_t(open)].Kind == LParen &&
        FSymbols[std::size_t(close)].Kind == RParen) {
        const qsizetype start = FSymbols[std::size_t(open)].Pos + 1;
        check.SetWrittenText(FSource.mid(start, FSymbols[std::size_t(close)].Pos - start).trimmed());
    }
}

void TSQLiteBaseParser::LoneDeferrableClause(TColumnDef& column)
{
    if (!column.ForeignKeys.IsEmpty()) {
        if (TForeignKeyClause* clause =
                column.ForeignKeys[column.ForeignKeys.Count() - 1]->ForeignKeyClause()) {
            DeferrableClause(clause->Deferrable, clause->Initially);
            return;
        }
    }
    TColumnDef::TConstraintParts& parts = column.EditConstraints();
    DeferrableClause(parts.Deferrable, parts.DeferrableInitially);
    column.ConstraintOrder += u'E';
}

QString TSQLiteBaseParser::ConflictClause()
{
    using namespace Sym;
    Expect(ON);
    Expect(CONFLICT);
    const int kind = La();
    if (kind == ROLLBACK || kind == ABORT || kind == FAIL || kind == IGNORE || kind == REPLACE) {
        Get();
        return LexString();
    }
    SynErr(Err::ConflictClause);
    return {};
}

void TSQLiteBaseParser::TableConstraint(TCreateTableStmt& table)
{
    using namespace Sym;
    QString name;
    if (La() == CONSTRAINT) {
        Get();
        name = Name();
        FHandedName = name;
        // A name may stand alone, or before another name: the engine keeps the latest.
        if (La() == CONSTRAINT || IsConstraintListEnd())
            return;
    }
    qsizetype nullsAt = -1;
    auto indexedColumns = [this, &nullsAt](TSQLObjectList<TIndexColumn>& columns) {
        Expect(LParen);
        columns.Add(IndexedColumn(nullsAt));
        while (La() == Comma) {
            Get();
            columns.Add(IndexedColumn(nullsAt));
        }
    };
    // The engine refuses NULLS here once the constraint is complete.
    auto refuseNulls = [this, &nullsAt] {
        if (nullsAt >= 0)
            DeferError(nullsAt, Err::TableConstraint);
    };
    switch (La()) {
    case PRIMARY:
        Get();
        Expect(KEY);
        table.PrimaryKeyConstraintName = name;
        table.ConstraintOrder += u'P';
        indexedColumns(table.PrimaryKeyColumns);
        if (La() == AUTOINCREMENT) {
            Get();
            table.PrimaryKeyAutoincrement = true;
        }
        Expect(RParen);
        if (La() == ON)
            table.PrimaryKeyConflictClause = ConflictClause();
        refuseNulls();
        break;
    case UNIQUE: {
        Get();
        auto unique = MakeSQL<TUniqueTableConstraint>(name);
        indexedColumns(unique->Columns);
        Expect(RParen);
        if (La() == ON)
            unique->ConflictClause = ConflictClause();
        refuseNulls();
        table.UniqueConstraints.Add(std::move(unique));
        table.ConstraintOrder += u'U';
        break;
    }
    case CHECK: {
        Get();
        auto check = MakeSQL<TCheckConstraint>(FHandedName);
        CheckExpr(*check);
        if (La() == ON)
            check->ConflictClause = ConflictClause();
        table.CheckConstraints.Add(std::move(check));
        table.ConstraintOrder += u'C';
        break;
    }
    case FOREIGN: {
        Get();
        Expect(KEY);
        auto foreignKey = MakeSQL<TForeignKeyTableConstraint>(name);
        Expect(LParen);
        NameList(foreignKey->Columns, true);
        Expect(RParen);
        foreignKey->SetForeignKeyClause(ForeignKeyClause());
        // NOT after a table's foreign key can only begin NOT DEFERRABLE, and only while it has
        // none yet: after one, the NOT itself is the error.
        if (La() == NOT) {
            TForeignKeyClause* clause = foreignKey->ForeignKeyClause();
            if (clause && clause->Deferrable.isEmpty())
                DeferrableClause(clause->Deferrable, clause->Initially);
        }
        table.ForeignKeys.Add(std::move(foreignKey));
        table.ConstraintOrder += u'F';
        break;
    }
    default:
        SynErr(Err::TableConstraint);
        break;
    }
}

TOwned<TIndexColumn> TSQLiteBaseParser::IndexedColumn(qsizetype& nullsAt)
{
    TOwned<TExpr> expr;
    QString columnName;
    if (IsPlainIndexedColumn())
        columnName = Name();
    else
        expr = Expr();
    QString collation;
    QString orderDir;
    if (La() == Sym::COLLATE) {
        Get();
        collation = Name(TNameUse::Alias);
    }
    if (La() == Sym::ASC || La() == Sym::DESC) {
        Get();
        orderDir = LexString();
    }
    if (La() == Sym::NULLS) {
        if (nullsAt < 0)
            nullsAt = FIndex;
        Get();
        if (La() == Sym::FIRST || La() == Sym::LAST)
            Get();
        else
            SynErr(Err::OrderingTerm);
    }
    return MakeSQL<TIndexColumn>(std::move(expr), columnName, collation, orderDir);
}

TOwned<TForeignKeyClause> TSQLiteBaseParser::ForeignKeyClause()
{
    using namespace Sym;
    auto clause = MakeSQL<TForeignKeyClause>();
    Expect(REFERENCES);
    clause->ParentTable = Name();
    if (La() == LParen) {
        Get();
        NameList(clause->ParentColumns, true);
        Expect(RParen);
    }
    while (La() == ON || La() == MATCH)
        clause->ProcessRule(ForeignKeyRule());
    clause->Deferrable.clear();
    clause->Initially.clear();
    if (La() == DEFERRABLE || (La() == NOT && Peek(1) == DEFERRABLE))
        DeferrableClause(clause->Deferrable, clause->Initially);
    return clause;
}

TForeignKeyRule TSQLiteBaseParser::ForeignKeyRule()
{
    using namespace Sym;
    TForeignKeyRule rule;
    if (La() == MATCH) {
        Get();
        rule.MatchIdentifier = Name();
        return rule;
    }
    if (La() != ON) {
        SynErr(Err::ForeignKeyRule4);
        return rule;
    }
    Get();
    if (La() == DELETE) {
        Get();
        rule.When = fkwOnDelete;
    } else if (La() == UPDATE) {
        Get();
        rule.When = fkwOnUpdate;
    } else if (La() == INSERT) {
        // The engine reads ON INSERT and its action, and keeps nothing of them.
        Get();
    } else {
        SynErr(Err::ForeignKeyRule);
    }
    switch (La()) {
    case SET:
        Get();
        if (La() == NULL_) {
            Get();
            rule.Action = QStringLiteral("SET NULL");
        } else if (La() == DEFAULT) {
            Get();
            rule.Action = QStringLiteral("SET DEFAULT");
        } else {
            SynErr(Err::ForeignKeyRule2);
        }
        break;
    case CASCADE:
        Get();
        rule.Action = QStringLiteral("CASCADE");
        break;
    case RESTRICT:
        Get();
        rule.Action = QStringLiteral("RESTRICT");
        break;
    case NO:
        Get();
        Expect(ACTION);
        rule.Action = QStringLiteral("NO ACTION");
        break;
    default:
        SynErr(Err::ForeignKeyRule3);
        break;
    }
    return rule;
}

void TSQLiteBaseParser::DeferrableClause(TCompactText& deferrable, TCompactText& initially)
{
    using namespace Sym;
    initially.clear();
    if (La() == NOT) {
        Get();
        Expect(DEFERRABLE);
        deferrable = QStringLiteral("NOT DEFERRABLE");
    } else if (La() == DEFERRABLE) {
        Get();
        deferrable = QStringLiteral("DEFERRABLE");
    } else {
        SynErr(Err::DeferrableClause);
    }
    if (La() != INITIALLY)
        return;
    Get();
    if (La() == DEFERRED) {
        Get();
        initially = QStringLiteral("DEFERRED");
    } else if (La() == IMMEDIATE) {
        Get();
        initially = QStringLiteral("IMMEDIATE");
    } else {
        SynErr(Err::DeferrableClause2);
    }
}

QString TSQLiteBaseParser::SignedNumber()
{
    QString text;
    if (La() == Sym::Plus || La() == Sym::Minus) {
        Get();
        text = LexString();
    }
    if (La() == Sym::Integer || La() == Sym::Float) {
        Get();
        text += LexString();
    } else {
        SynErr(Err::SignedNumber);
    }
    return SharedText(text);
}

TOwned<TSQLStmt> TSQLiteBaseParser::CreateIndexStmt()
{
    using namespace Sym;
    auto stmt = MakeSQL<TCreateIndexStmt>();
    if (La() == UNIQUE) {
        Get();
        stmt->Unique = true;
    }
    Expect(INDEX);
    stmt->IfNotExists = IfNotExists();
    QualifiedName(stmt->DatabaseName, stmt->IndexName);
    Expect(ON);
    stmt->TableName = Name();
    const bool outer = std::exchange(FNoVariables, true);
    Expect(LParen);
    qsizetype nullsAt = -1;
    stmt->Columns.Add(IndexedColumn(nullsAt));
    while (La() == Comma) {
        Get();
        stmt->Columns.Add(IndexedColumn(nullsAt));
    }
    Expect(RParen);
    if (La() == WHERE) {
        Get();
        stmt->SetWhere(Expr());
    }
    FNoVariables = outer;
    // The engine refuses NULLS in an index once the statement is read whole.
    if (nullsAt >= 0)
        DeferError(nullsAt, Err::CreateStmt, true);
    return stmt;
}

TOwned<TSQLStmt> TSQLiteBaseParser::CreateViewStmt()
{
    using namespace Sym;
    auto stmt = MakeSQL<TCreateViewStmt>();
    Get();
    stmt->IfNotExists = IfNotExists();
    QualifiedName(stmt->DatabaseName, stmt->ViewName);
    if (La() == LParen) {
        Get();
        NameList(stmt->Columns, true);
        Expect(RParen);
    }
    Expect(AS);
    const bool outer = std::exchange(FNoVariables, true);
    const bool outerCounts = std::exchange(FCountsVariables, true);
    stmt->SetSelectStmt(SelectOrWith());
    FNoVariables = outer;
    FCountsVariables = outerCounts;
    return stmt;
}

TOwned<TSQLStmt> TSQLiteBaseParser::CreateVirtualTableStmt()
{
    using namespace Sym;
    auto stmt = MakeSQL<TCreateVirtualTableStmt>();
    Get();
    Expect(TABLE);
    stmt->IfNotExists = IfNotExists();
    QualifiedName(stmt->DatabaseName, stmt->TableName);
    Expect(USING);
    stmt->ModuleName = Name();
    if (La() == LParen) {
        Get();
        ModuleArguments(stmt->Arguments);
        Expect(RParen);
    }
    return stmt;
}

// Each argument is its text as written, from its first token to its last, the way the
// engine hands it to the module ("+aux1" must not become "+ aux1"); commas inside nested
// parentheses stay inside their argument.
void TSQLiteBaseParser::ModuleArguments(TCompactTextList& arguments)
{
    qsizetype first = -1;
    qsizetype last = -1;
    const auto take = [&] {
        if (first < 0) {
            arguments.append(QString());
            return;
        }
        const TParserSymbol& from = FSymbols[std::size_t(first)];
        const TParserSymbol& to = FSymbols[std::size_t(last)];
        arguments.append(FSource.mid(from.Pos, to.Pos + to.Len - from.Pos));
        first = -1;
    };
    int depth = 0;
    for (;;) {
        const int kind = La();
        if (kind == Sym::Eof || (kind == Sym::RParen && depth == 0))
            break;
        // The arguments are tokens: an unknown one is refused as anywhere else.
        if (kind == Sym::Error) {
            SynErr(Sym::Error);
            Get();
            continue;
        }
        if (kind == Sym::Comma && depth == 0) {
            take();
            Get();
            continue;
        }
        if (first < 0)
            first = FIndex;
        last = FIndex;
        Get();
        if (kind == Sym::LParen)
            ++depth;
        else if (kind == Sym::RParen)
            --depth;
    }
    take();
}

TOwned<TSQLStmt> TSQLiteBaseParser::CreateTriggerStmt()
{
    using namespace Sym;
    auto stmt = MakeSQL<TCreateTriggerStmt>();
    Get();
    stmt->WhenClause.clear();
    stmt->IfNotExists = IfNotExists();
    QualifiedName(stmt->DatabaseName, stmt->TriggerName);
    // Appends the look-ahead word with one blank when it is the expected one.
    auto appendWord = [this](TCompactText& text, int kind) {
        if (La() != kind) {
            SynErr(kind);
            return;
        }
        Get();
        text += u' ' + LexString();
    };
    if (La() == BEFORE || La() == AFTER) {
        Get();
        stmt->WhenClause = LexString();
    } else if (La() == INSTEAD) {
        Get();
        stmt->WhenClause = LexString();
        appendWord(stmt->WhenClause, OF);
    }
    if (La() == DELETE || La() == INSERT) {
        Get();
        stmt->DatabaseEvent = LexString();
    } else if (La() == UPDATE) {
        Get();
        stmt->DatabaseEvent = LexString();
        if (La() == OF) {
            appendWord(stmt->DatabaseEvent, OF);
            NameList(stmt->Columns);
        }
    } else {
        // The timing may go, the event may not.
        SynErr(Err::CreateTriggerStmt);
    }
    Expect(ON);
    QualifiedName(stmt->TableSchema, stmt->TableName);
    if (La() == FOR) {
        Get();
        stmt->TriggerAction = LexString();
        appendWord(stmt->TriggerAction, EACH);
        // The engine has no FOR EACH STATEMENT.
        if (La() == ROW) {
            Get();
            stmt->TriggerAction += u' ' + LexString();
        } else {
            SynErr(Err::CreateTriggerStmt);
        }
    }
    const bool outerVariables = std::exchange(FNoVariables, true);
    if (La() == WHEN) {
        Get();
        stmt->SetWhenExpression(Expr());
    }
    Expect(BEGIN);
    // The engine wants at least one statement in the body.
    if (!InSet(SymSet::TriggerBody))
        SynErr(Err::CreateTriggerStmt);
    const bool outerBody = std::exchange(FInTriggerBody, true);
    while (InSet(SymSet::TriggerBody)) {
        TOwned<TSQLStmt> body;
        switch (La()) {
        case UPDATE:
            body = UpdateStmt();
            break;
        case REPLACE:
        case INSERT:
            body = InsertStmt();
            break;
        case DELETE:
            body = DeleteStmt();
            break;
        case WITH:
            body = WithStmt();
            break;
        default:
            body = SelectStmt();
            break;
        }
        stmt->Statements().Add(std::move(body));
        Expect(Semicolon);
    }
    FInTriggerBody = outerBody;
    Expect(END);
    FNoVariables = outerVariables;
    return stmt;
}

TOwned<TSQLStmt> TSQLiteBaseParser::AlterTableStmt()
{
    using namespace Sym;
    auto stmt = MakeSQL<TAlterTableStmt>();
    Get();
    Expect(TABLE);
    QualifiedName(stmt->DatabaseName, stmt->TableName);
    auto optionalColumn = [this, &stmt] {
        if (La() == COLUMN) {
            Get();
            stmt->UseColumn = true;
        }
    };
    switch (La()) {
    case RENAME:
        Get();
        stmt->IsRename = true;
        if (La() == TO) {
            Get();
            stmt->NewTableName = Name();
        } else {
            optionalColumn();
            stmt->OldColumnName = Name();
            Expect(TO);
            stmt->NewColumnName = Name();
            stmt->NewColumnNameAsWritten = true;
        }
        break;
    case ADD:
        Get();
        if (La() == CHECK || La() == CONSTRAINT) {
            stmt->IsAddConstraint = true;
            stmt->IsAddColumn = false;
            QString name;
            if (La() == CONSTRAINT) {
                Get();
                name = Name();
            }
            Expect(CHECK);
            auto check = MakeSQL<TCheckConstraint>(name);
            Expect(LParen);
            check->SetExpr(Expr());
            Expect(RParen);
            if (La() == ON)
                check->ConflictClause = ConflictClause();
            stmt->SetAddCheckConstraint(std::move(check));
        } else {
            stmt->IsAddColumn = true;
            optionalColumn();
            stmt->SetColumnDef(ColumnDef());
        }
        break;
    case DROP:
        Get();
        if (La() == CONSTRAINT) {
            Get();
            stmt->IsDropConstraint = true;
            stmt->ConstraintName = Name();
        } else {
            stmt->IsDropColumn = true;
            optionalColumn();
            stmt->ColumnName = Name();
        }
        break;
    case ALTER:
        Get();
        optionalColumn();
        stmt->ColumnName = Name();
        if (La() == SET) {
            Get();
            Expect(NOT);
            Expect(NULL_);
            stmt->IsSetNotNull = true;
            if (La() == ON)
                stmt->NotNullConflictClause = ConflictClause();
        } else {
            Expect(DROP);
            Expect(NOT);
            Expect(NULL_);
            stmt->IsDropNotNull = true;
        }
        break;
    default:
        SynErr(Err::AlterTableStmt);
        break;
    }
    return stmt;
}
