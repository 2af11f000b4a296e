// The parser object, its run, error reporting and listing, the lookahead resolvers and
// the statement list with the short statements.
#include "Kiv.SQLite3.BaseParser.h"

#include "Kiv.SQLite3.BaseParser_p.h"

#include "Kiv.Parser.Keywords.h"

#include <QStringList>

#include <algorithm>

namespace {

constexpr std::array<const char*, MaxErrorNumber - ErrorSymbol> NonterminalNames{{
    "frame_limit_expr",
    "frame_limit_no_expr",
    "frame_limit_no_expr",
    "operand_inner",
    "expr_current_time",
    "operand",
    "operand",
    "operand",
    "window_defn",
    "select_core",
    "raise_function",
    "join_constraint",
    "join_op",
    "join_op",
    "deferrable_clause",
    "deferrable_clause",
    "foreign_key_rule",
    "foreign_key_rule",
    "foreign_key_rule",
    "foreign_key_rule",
    "upsert_clause",
    "ordering_term",
    "table_constraint",
    "create_trigger_stmt",
    "create_table_stmt",
    "create_table_stmt",
    "compound_operator",
    "literal_value",
    "signed_number",
    "column_constraint",
    "column_constraint",
    "conflict_clause",
    "expr",
    "expr",
    "with_stmt",
    "update_stmt",
    "insert_stmt",
    "insert_stmt",
    "explain_stmt",
    "drop_stmt",
    "create_stmt",
    "create_stmt",
    "commit_stmt",
    "attach_stmt",
    "alter_table_stmt",
    "sql_stmt",
}};

bool SameAscii(QStringView a, const char* b)
{
    return a.compare(QLatin1String(b), Qt::CaseInsensitive) == 0;
}

// Lines cut at CR LF, CR or LF; a text ending in a line break has an empty last line, so
// that an error at the very end has a line to stand under.
QStringList SourceLines(const QString& text)
{
    QStringList lines;
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c != u'\r' && c != u'\n')
            continue;
        lines.append(text.mid(start, i - start));
        if (c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n')
            ++i;
        start = i + 1;
    }
    lines.append(text.mid(start));
    return lines;
}

QString RightAligned(int number)
{
    return QString::number(number).rightJustified(5, u' ');
}

// The grammar as the fragment parser reaches it.
class TGrammarEngine : public ISQLParserEngine
{
public:
    TSQLParseOutcome Execute(const QString& source, TSQLStmtList& statements) override
    {
        FParser.SetSourceText(source);
        FParser.Execute();
        TSQLStmtList& parsed = FParser.SQLList();
        std::vector<TOwned<TSQLStmt>> taken;
        taken.reserve(std::size_t(parsed.Count()));
        // From the back, so that each extraction is cheap.
        for (qsizetype i = parsed.Count() - 1; i >= 0; --i)
            taken.push_back(parsed.Extract(i));
        for (auto it = taken.rbegin(); it != taken.rend(); ++it)
            statements.Add(std::move(*it));
        return {FParser.Successful(), FParser.ListStream()};
    }

private:
    TSQLiteBaseParser FParser;
};

} // namespace

const char* NonterminalName(int errorNumber)
{
    return NonterminalNames[std::size_t(errorNumber - ErrorSymbol - 1)];
}

bool IsUnreservedKeyword(int kind)
{
    static const std::array<bool, SymbolCount> unreserved = [] {
        std::array<bool, SymbolCount> table{};
        for (int k = 0; k < SymbolCount; ++k)
            table[std::size_t(k)] =
                IsKeywordSymbol(k) && !IsReservedSQLWord(QString::fromLatin1(TerminalTexts[std::size_t(k)]));
        return table;
    }();
    return kind >= 0 && kind < SymbolCount && unreserved[std::size_t(kind)];
}

void InitializeBaseParser()
{
    SetSQLParserFactory([] { return std::make_unique<TGrammarEngine>(); });
}

void FinalizeBaseParser()
{
    SetSQLParserFactory({});
}

// ---------------------------------------------------------------------------------------
// The run

TSQLiteBaseParser::TSQLiteBaseParser()
{
    FScanner.SetOwner(this);
    FSymbols.push_back({});
}

TSQLiteBaseParser::~TSQLiteBaseParser() = default;

void TSQLiteBaseParser::Execute()
{
    FErrorList.clear();
    FListStream.clear();
    FSQLList.Clear();
    FAcceptCollation = true;
    FBetweenCount = 0;
    FSource = FSourceText;
    Parse();
    if (!FErrorList.empty())
        GenerateListing();
    FSourceText.clear();
    if (FErrorList.empty()) {
        if (OnSuccess)
            OnSuccess(*this);
    } else if (OnFailure) {
        OnFailure(*this, int(FErrorList.size()));
    }
}

void TSQLiteBaseParser::Parse()
{
    FErrDist = 2;
    FDepth = 0;
    FAborted = false;
    FSymbols.clear();
    FScanner.SetSource(FSource);
    for (;;) {
        const int kind = FScanner.Get();
        FSymbols.push_back({kind, FScanner.NextSymbol()});
        if (kind == Sym::Eof)
            break;
    }
    FScanner.LastCommentList().clear();
    FIndex = 0;
    SqlScript();
}

void TSQLiteBaseParser::Get()
{
    if (FIndex + 1 < qsizetype(FSymbols.size()))
        ++FIndex;
    ++FErrDist;
}

int TSQLiteBaseParser::Peek(int ahead) const noexcept
{
    const qsizetype index = std::min(FIndex + ahead, qsizetype(FSymbols.size()) - 1);
    return FSymbols[std::size_t(index)].Kind;
}

void TSQLiteBaseParser::SynErr(int errorNumber)
{
    if (FAborted)
        return;
    if (FErrDist >= 2) {
        const TSymbolPosition& at = FSymbols[std::size_t(FIndex)].Position;
        FErrorList.push_back({0, errorNumber, at.Line, at.Col, {}});
    }
    FErrDist = 0;
}

void TSQLiteBaseParser::Expect(int kind)
{
    if (La() == kind)
        Get();
    else
        SynErr(kind);
}

bool TSQLiteBaseParser::EnterNesting()
{
    ++FDepth;
    if (FAborted)
        return false;
    if (FDepth <= MaxNestingDepth)
        return true;
    // Give up on the rest of the text: every production then meets the end of input.
    const TSymbolPosition& at = FSymbols[std::size_t(FIndex)].Position;
    FErrorList.push_back({0, NestingErrorNumber, at.Line, at.Col, {}});
    FAborted = true;
    FIndex = qsizetype(FSymbols.size()) - 1;
    return false;
}

QString TSQLiteBaseParser::TokenString(qsizetype index) const
{
    if (index < 0)
        return {};
    const TSymbolPosition& at = FSymbols[std::size_t(index)].Position;
    return FSource.mid(at.Pos, at.Len);
}

bool TSQLiteBaseParser::LookAheadIs(const char* word) const
{
    const TSymbolPosition& at = FSymbols[std::size_t(FIndex)].Position;
    return SameAscii(QStringView(FSource).mid(at.Pos, at.Len), word);
}

// A token that can stand as a name: any identifier token (quoted ones included), a
// keyword that is no reserved word, or a string literal that is a valid quoted name.
bool TSQLiteBaseParser::IsNameAt(qsizetype index) const
{
    index = std::min(index, qsizetype(FSymbols.size()) - 1);
    const int kind = FSymbols[std::size_t(index)].Kind;
    if (kind == Sym::Ident)
        return true;
    if (kind == Sym::String)
        return IsValidSQLName(TokenString(index));
    return IsUnreservedKeyword(kind);
}

bool TSQLiteBaseParser::IsBareNameAhead(int ahead) const
{
    return IsNameAt(FIndex + ahead);
}

bool TSQLiteBaseParser::IsNameNotIn(std::initializer_list<int> kinds) const
{
    return IsNameAt(FIndex) && std::find(kinds.begin(), kinds.end(), La()) == kinds.end();
}

bool TSQLiteBaseParser::InSet(int set) const noexcept
{
    using namespace Sym;
    switch (set) {
    case SymSet::OperandContinuation:
        switch (La()) {
        case NOT:
        case NULL_:
        case TRUE_:
        case FALSE_:
        case Star:
        case Equal:
        case MATCH:
        case DISTINCT:
        case ISNULL:
        case NOTNULL:
        case IS:
        case EqualEqual:
        case NotEqual:
        case LessGreater:
        case LIKE:
        case GLOB:
        case REGEXP:
        case BETWEEN:
        case IN:
        case Less:
        case LessEqual:
        case Greater:
        case GreaterEqual:
        case ShiftLeft:
        case ShiftRight:
        case Ampersand:
        case Bar:
        case Slash:
        case Percent:
        case Concat:
        case Arrow:
        case Arrow2:
            return true;
        default:
            return false;
        }
    case SymSet::JoinOperator:
    case SymSet::JoinLoop:
        switch (La()) {
        case NATURAL:
        case CROSS:
        case INNER:
        case LEFT:
        case RIGHT:
        case FULL:
        case OUTER:
        case JOIN:
            return true;
        case Comma:
            return set == SymSet::JoinLoop;
        default:
            return false;
        }
    case SymSet::TriggerBody:
        switch (La()) {
        case REPLACE:
        case WITH:
        case DELETE:
        case INSERT:
        case UPDATE:
        case VALUES:
        case SELECT:
            return true;
        default:
            return false;
        }
    case SymSet::ColumnConstraintStart:
        switch (La()) {
        case CONSTRAINT:
        case CHECK:
        case AS:
        case PRIMARY:
        case NOT:
        case NULL_:
        case UNIQUE:
        case DEFAULT:
        case COLLATE:
        case GENERATED:
        case REFERENCES:
            return true;
        default:
            return false;
        }
    case SymSet::StatementStart:
        switch (La()) {
        case EXPLAIN:
        case ALTER:
        case DROP:
        case ANALYZE:
        case ATTACH:
        case BEGIN:
        case COMMIT:
        case END:
        case ROLLBACK:
        case REPLACE:
        case CREATE:
        case WITH:
        case DELETE:
        case INSERT:
        case UPDATE:
        case VALUES:
        case DETACH:
        case PRAGMA:
        case REINDEX:
        case RELEASE:
        case SAVEPOINT:
        case SELECT:
        case VACUUM:
            return true;
        default:
            return false;
        }
    default:
        return false;
    }
}

QString TSQLiteBaseParser::ErrorStr(int errorCode, const QString& data) const
{
    if (errorCode >= 0 && errorCode < SymbolCount) {
        const QString name = QString::fromLatin1(TerminalTexts[std::size_t(errorCode)]);
        if (errorCode <= Sym::BindParam)
            return name + QStringLiteral(" expected");
        return u'"' + name + QStringLiteral("\" expected");
    }
    if (errorCode == ErrorSymbol)
        return QStringLiteral("not expected");
    if (errorCode > ErrorSymbol && errorCode <= MaxErrorNumber)
        return QStringLiteral("invalid ") + QString::fromLatin1(NonterminalName(errorCode));
    if (errorCode == NestingErrorNumber)
        return QStringLiteral("nesting deeper than %1 levels").arg(MaxNestingDepth);
    if (OnCustomError)
        return OnCustomError(const_cast<TSQLiteBaseParser&>(*this), errorCode, data);
    QString text = QStringLiteral("Error: ") + QString::number(errorCode);
    if (!data.trimmed().isEmpty())
        text += QStringLiteral(" (") + data + u')';
    return text;
}

void TSQLiteBaseParser::GenerateListing()
{
    const QString lineBreak = QStringLiteral("\r\n");
    const QStringList lines = SourceLines(FSource);
    QString listing;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QString& line = lines[i];
        listing += RightAligned(int(i + 1)) + QStringLiteral("  ") + line + lineBreak;
        for (const TCocoError& error : FErrorList) {
            if (error.Line != i + 1)
                continue;
            QString filler;
            for (int c = 0; c < error.Col - 1; ++c)
                filler += (c < line.size() && line[c] == u'\t') ? u'\t' : u' ';
            listing += QStringLiteral("*****  ") + filler + QStringLiteral("^ ") +
                       ErrorStr(error.ErrorCode, error.Data) + lineBreak;
        }
    }
    const int count = int(FErrorList.size());
    listing += lineBreak + RightAligned(count) + QStringLiteral(" error") +
               (count == 1 ? QString() : QStringLiteral("s")) + lineBreak;
    FListStream = listing;
}

// ---------------------------------------------------------------------------------------
// Resolvers

bool TSQLiteBaseParser::IsFunctionCall() const
{
    return IsNameAt(FIndex) && Peek(1) == Sym::LParen;
}

bool TSQLiteBaseParser::IsQualifiedFunctionCall() const
{
    return IsNameAt(FIndex) && Peek(1) == Sym::Dot && IsNameAt(FIndex + 2) && Peek(3) == Sym::LParen;
}

bool TSQLiteBaseParser::IsTypeNameWord() const
{
    using namespace Sym;
    return IsNameNotIn({CONSTRAINT, REFERENCES, UNIQUE, NOT, NULL_, PRIMARY, CHECK, DEFAULT, COLLATE, TRUE_,
                        FALSE_, GENERATED, AS});
}

bool TSQLiteBaseParser::IsOperandName() const
{
    using namespace Sym;
    return IsNameNotIn(
        {SELECT, WITH, VALUES, ALL, CAST, CASE, DISTINCT, EXISTS, NOT, NULL_, RAISE, TRUE_, FALSE_});
}

bool TSQLiteBaseParser::IsSelectStart() const
{
    return La() == Sym::SELECT || La() == Sym::VALUES || La() == Sym::WITH;
}

bool TSQLiteBaseParser::IsTableConstraintStart() const
{
    using namespace Sym;
    const int kind = La();
    return kind == CONSTRAINT || kind == PRIMARY || kind == UNIQUE || kind == CHECK || kind == FOREIGN;
}

bool TSQLiteBaseParser::IsPlainIndexedColumn() const
{
    using namespace Sym;
    if (IsFunctionCall() || !IsNameAt(FIndex))
        return false;
    const int next = Peek(1);
    return next == COLLATE || next == ASC || next == DESC || next == AUTOINCREMENT || next == RParen ||
           next == Comma;
}

// ---------------------------------------------------------------------------------------
// Names

QString TSQLiteBaseParser::Name()
{
    if (La() == Sym::Eof) {
        SynErr(Sym::Ident);
        return {};
    }
    Get();
    const QString text = LexString();
    if (!IsNameAt(FIndex - 1))
        SynErr(Sym::Ident);
    return text;
}

void TSQLiteBaseParser::QualifiedName(QString& schema, QString& name)
{
    name = Name();
    if (La() == Sym::Dot) {
        Get();
        schema = name;
        name = Name();
    }
}

// A pragma value: one token, or a sign joined to the token after it. Only a name, a
// literal or a keyword counts, so "PRAGMA x = ;" is an error rather than the value ";".
QString TSQLiteBaseParser::SignedPragmaValue()
{
    QString value;
    if (La() == Sym::Plus || La() == Sym::Minus) {
        Get();
        value = LexString();
    }
    const int kind = La();
    if ((kind >= Sym::Ident && kind <= Sym::Blob) || IsKeywordSymbol(kind)) {
        Get();
        value += LexString();
    } else {
        SynErr(Sym::Ident);
    }
    return value;
}

QString TSQLiteBaseParser::ExprText(TOwned<TExpr> expr)
{
    return expr->Text();
}

// ---------------------------------------------------------------------------------------
// The statement list

void TSQLiteBaseParser::SqlScript()
{
    SqlStmtList();
    if (La() != Sym::Eof)
        SynErr(Sym::Eof);
}

void TSQLiteBaseParser::SqlStmtList()
{
    for (;;) {
        TOwned<TSQLStmt> stmt = SqlStmt(false);
        if (stmt)
            FSQLList.Add(std::move(stmt));
        FAcceptCollation = true;
        if (La() != Sym::Semicolon)
            return;
        Get();
        if (!InSet(SymSet::StatementStart))
            return;
    }
}

TOwned<TSQLStmt> TSQLiteBaseParser::SqlStmt(bool inExplain)
{
    using namespace Sym;
    switch (La()) {
    case EXPLAIN:
        if (inExplain)
            break;
        return ExplainStmt();
    case ALTER:
        return AlterTableStmt();
    case DROP:
        return DropStmt();
    case ANALYZE:
        return AnalyzeStmt();
    case ATTACH:
        return AttachStmt();
    case BEGIN:
        return BeginStmt();
    case COMMIT:
    case END:
        return CommitStmt();
    case ROLLBACK:
        return RollbackStmt();
    case REPLACE:
    case INSERT:
        return InsertStmt();
    case CREATE:
        return CreateStmt();
    case WITH:
        return WithStmt();
    case DELETE:
        return DeleteStmt();
    case UPDATE:
        return UpdateStmt();
    case VALUES:
    case SELECT:
        return SelectStmt();
    case DETACH:
        return DetachStmt();
    case PRAGMA:
        return PragmaStmt();
    case REINDEX:
        return ReindexStmt();
    case RELEASE:
        return ReleaseStmt();
    case SAVEPOINT:
        return SavepointStmt();
    case VACUUM:
        return VacuumStmt();
    default:
        break;
    }
    SynErr(inExplain ? Err::ExplainStmt : Err::SqlStmt);
    return {};
}

TOwned<TSQLStmt> TSQLiteBaseParser::ExplainStmt()
{
    auto stmt = MakeSQL<TExplainStmt>();
    Get();
    if (La() == Sym::QUERY) {
        Get();
        Expect(Sym::PLAN);
        stmt->SetQueryPlan(true);
    }
    stmt->SetStatement(SqlStmt(true));
    return stmt;
}

TOwned<TSQLStmt> TSQLiteBaseParser::BeginStmt()
{
    auto stmt = MakeSQL<TBeginStmt>();
    Get();
    if (La() == Sym::DEFERRED || La() == Sym::IMMEDIATE || La() == Sym::EXCLUSIVE) {
        Get();
        stmt->TransactionKind = LexString();
    }
    if (La() == Sym::TRANSACTION) {
        Get();
        stmt->FullForm = true;
    }
    return stmt;
}

TOwned<TSQLStmt> TSQLiteBaseParser::CommitStmt()
{
    auto stmt = MakeSQL<TCommitStmt>();
    stmt->SQLCommand = La() == Sym::END ? scEnd : scCommit;
    Get();
    if (La() == Sym::TRANSACTION) {
        Get();
        stmt->FullForm = true;
    }
    return stmt;
}

TOwned<TSQLStmt> TSQLiteBaseParser::RollbackStmt()
{
    auto stmt = MakeSQL<TRollbackStmt>();
    Get();
    if (La() == Sym::TRANSACTION) {
        Get();
        stmt->FullForm = true;
    }
    if (La() == Sym::TO) {
        Get();
        if (La() == Sym::SAVEPOINT) {
            Get();
            stmt->FullSavepoint = true;
        }
        stmt->SavepointName = Name();
    }
    return stmt;
}

TOwned<TSQLStmt> TSQLiteBaseParser::SavepointStmt()
{
    auto stmt = MakeSQL<TSavepointStmt>();
    Get();
    stmt->SavepointName = Name();
    return stmt;
}

TOwned<TSQLStmt> TSQLiteBaseParser::ReleaseStmt()
{
    auto stmt = MakeSQL<TReleaseStmt>();
    Get();
    if (La() == Sym::SAVEPOINT) {
        Get();
        stmt->FullForm = true;
    }
    stmt->SavepointName = Name();
    return stmt;
}

TOwned<TSQLStmt> TSQLiteBaseParser::AttachStmt()
{
    auto stmt = MakeSQL<TAttachStmt>();
    Get();
    if (La() == Sym::DATABASE) {
        Get();
        stmt->FullForm = true;
    }
    stmt->FileName = ExprText(Expr());
    Expect(Sym::AS);
    stmt->DatabaseName = Name();
    if (La() == Sym::KEY) {
        Get();
        if (La() == Sym::String || La() == Sym::Blob) {
            Get();
            // A blob with an odd number of digits is no key; the parser never raises.
            try {
                stmt->SetEncryptionKey(LexString());
            } catch (const EConvertError&) {
                --FIndex;
                SynErr(Err::AttachStmt);
                ++FIndex;
            }
        } else {
            SynErr(Err::AttachStmt);
        }
    }
    return stmt;
}

TOwned<TSQLStmt> TSQLiteBaseParser::DetachStmt()
{
    auto stmt = MakeSQL<TDetachStmt>();
    Get();
    if (La() == Sym::DATABASE) {
        Get();
        stmt->FullForm = true;
    }
    stmt->DatabaseName = Name();
    return stmt;
}

TOwned<TSQLStmt> TSQLiteBaseParser::PragmaStmt()
{
    auto stmt = MakeSQL<TPragmaStmt>();
    Get();
    QualifiedName(stmt->DatabaseName, stmt->PragmaName);
    if (La() == Sym::Equal) {
        Get();
        stmt->Value = SignedPragmaValue();
    } else if (La() == Sym::LParen) {
        Get();
        stmt->Value = SignedPragmaValue();
        stmt->UseParen = true;
        Expect(Sym::RParen);
    }
    return stmt;
}

TOwned<TSQLStmt> TSQLiteBaseParser::VacuumStmt()
{
    auto stmt = MakeSQL<TVacuumStmt>();
    Get();
    if (IsNameAt(FIndex) && La() != Sym::INTO)
        stmt->SchemaName = Name();
    if (La() == Sym::INTO) {
        Get();
        stmt->FileName = ExprText(Expr());
    }
    return stmt;
}

TOwned<TSQLStmt> TSQLiteBaseParser::AnalyzeStmt()
{
    auto stmt = MakeSQL<TAnalyzeStmt>();
    Get();
    if (IsNameAt(FIndex)) {
        stmt->DatabaseName = Name();
        if (La() == Sym::Dot) {
            Get();
            stmt->TableName = Name();
        }
    }
    return stmt;
}

TOwned<TSQLStmt> TSQLiteBaseParser::ReindexStmt()
{
    auto stmt = MakeSQL<TReindexStmt>();
    Get();
    if (La() == Sym::Ident && LookAheadIs("EXPRESSIONS")) {
        Get();
        stmt->Expressions = true;
    } else if (IsNameAt(FIndex)) {
        QualifiedName(stmt->DatabaseName, stmt->ObjectName);
    }
    return stmt;
}

TOwned<TSQLStmt> TSQLiteBaseParser::DropStmt()
{
    Get();
    TOwned<TDropStmt> stmt;
    QString* name = nullptr;
    switch (La()) {
    case Sym::INDEX: {
        auto drop = MakeSQL<TDropIndexStmt>();
        name = &drop->IndexName;
        stmt.reset(drop.release());
        break;
    }
    case Sym::TABLE: {
        auto drop = MakeSQL<TDropTableStmt>();
        name = &drop->TableName;
        stmt.reset(drop.release());
        break;
    }
    case Sym::TRIGGER: {
        auto drop = MakeSQL<TDropTriggerStmt>();
        name = &drop->TriggerName;
        stmt.reset(drop.release());
        break;
    }
    case Sym::VIEW: {
        auto drop = MakeSQL<TDropViewStmt>();
        name = &drop->ViewName;
        stmt.reset(drop.release());
        break;
    }
    default:
        SynErr(Err::DropStmt);
        return {};
    }
    Get();
    if (La() == Sym::IF) {
        Get();
        Expect(Sym::EXISTS);
        stmt->IfExists = true;
    }
    QualifiedName(stmt->DatabaseName, *name);
    return TOwned<TSQLStmt>(stmt.release());
}
