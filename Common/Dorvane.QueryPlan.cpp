/*
 * Splits a script into statements, asks the engine for the plan of each one and turns the answer
 * into a tree, findings and plain text. Build drives the work: BuildTree makes a node from each
 * row and has Classify read its detail text, then CollectFindings walks the finished tree and adds
 * to the plan's single list of findings. Judge sees just the Kind, ObjectName and Note that
 * Classify left, so a change to those values must be made on both sides. A statement that fails
 * with an Exception keeps its message and the loop goes on with the next.
 */
#include "Dorvane.QueryPlan.h"

#include "Kiv.Data.Identifier.h"
#include "Kiv.Parser.ScriptSplitter.h"
#include "Kiv.Parser.Tokenizer.h"
#include "Kiv.SQLite3.Database.h"
#include "Kiv.SQLite3.RecordSet.h"
#include "Kiv.SQLite3.SQLClasses.Ddl.h"
#include "Kiv.SQLite3.SQLClasses.h"
#include "Kiv.System.SysUtils.h"

#include <QHash>

#include <utility>

namespace {

// Shared by Classify, which stores the text as a note, and Judge, which recognises a full scan by
// comparing that note. The two must use the same string.
QString FullScanNote()
{
    return QStringLiteral("full scan");
}

// A name the proposal may use unquoted: a letter or "_", then letters, digits, "_" or "$".
bool IsSuggestableName(const QString& name)
{
    if (name.isEmpty())
        return false;
    for (qsizetype i = 0; i < name.size(); ++i) {
        const char16_t c = name[i].unicode();
        const bool letter = (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || c == u'_';
        const bool further = (c >= u'0' && c <= u'9') || c == u'$';
        // A digit or "$" is refused in first place: "t1" passes, "1t" does not. Letters outside
        // ASCII and blanks fail at any place.
        if (!letter && (i == 0 || !further))
            return false;
    }
    return true;
}

bool IsBlankOrLineBreak(QChar c)
{
    return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n';
}

// The statement's first word, comments skipped, is PRAGMA.
bool IsPragmaStatement(const QString& sql)
{
    TTokenStream stream(sql);
    TToken token;
    return stream.Next(token) && !token.IsIdent() && token.IsWord(QLatin1StringView("PRAGMA"));
}

// The columns a temporary index would hold for the condition "(a=? AND b>?)": equality
// columns in order, then at most one range column; empty when a term is not of that form.
QStringList IndexColumnsOfCondition(const QString& detail)
{
    const QString trimmed = detail.trimmed();
    // The last group in parentheses is the condition. "SEARCH t USING AUTOMATIC COVERING INDEX
    // (a=? AND b>?)" gives "a=? AND b>?", and the size minus 2 drops both parentheses.
    const qsizetype open = trimmed.lastIndexOf(u'(');
    if (!trimmed.endsWith(u')') || open < 0)
        return {};
    const QString condition = trimmed.mid(open + 1, trimmed.size() - open - 2);
    QStringList equality;
    QString range;
    for (const QString& rawTerm :
         condition.split(QStringLiteral(" AND "), Qt::KeepEmptyParts, Qt::CaseInsensitive)) {
        const QString term = rawTerm.trimmed();
        qsizetype op = -1;
        // Stops at the first operator character, so "b>=?" is cut at ">" and counts as a range,
        // not as an equality.
        for (qsizetype i = 0; i < term.size() && op < 0; ++i)
            if (term[i] == u'<' || term[i] == u'=' || term[i] == u'>')
                op = i;
        // One term that cannot be read discards the whole list, since an index on part of the
        // condition would not match the engine's temporary one.
        if (op < 0)
            return {};
        const QString column = term.left(op).trimmed();
        if (!IsSuggestableName(column))
            return {};
        if (term[op] == u'=') {
            if (!equality.contains(column, Qt::CaseInsensitive))
                equality.append(column);
        } else if (range.isEmpty()) {
            // Later range columns are dropped, because an index search can use a range on just one
            // column after the equalities. "a=? AND b>? AND c<?" gives a, b.
            range = column;
        }
    }
    // The range column goes last wherever it stood: "b>? AND a=?" gives a, b. Placed first it
    // would keep the equality on a from narrowing the search.
    if (!range.isEmpty() && !equality.contains(range, Qt::CaseInsensitive))
        equality.append(range);
    return equality;
}

// A CREATE INDEX that would make the engine's temporary index on table permanent, or
// empty when any step does not hold.
QString SuggestIndex(TDLSQLiteDatabase& database, const QString& table, const QString& detail)
{
    // Also turns away an object name that carries an alias: "t AS x" holds blanks, so no index is
    // proposed for it.
    if (!IsSuggestableName(table))
        return {};
    const QStringList columns = IndexColumnsOfCondition(detail);
    if (columns.isEmpty())
        return {};
    QStringList schemas;
    database.GetDatabaseNames(schemas);
    if (schemas.isEmpty())
        schemas.append(QStringLiteral("main"));
    QStringList holders;
    for (const QString& schema : std::as_const(schemas))
        if (database.TableExists(JoinSchemaAndName(schema, table)))
            holders.append(schema);
    // The proposal names the table without a schema, so the table must exist in main and nowhere
    // else. With t in both main and an attached database, holders has two entries and nothing is
    // proposed.
    if (holders.size() != 1 || holders.front().compare(QLatin1StringView("main"), Qt::CaseInsensitive) != 0)
        return {};
    QStringList tableColumns;
    database.GetFieldNamesFromTable(table, tableColumns);
    // The columns were read from plan text, so each must be a real column of the table. One that
    // is not listed drops the proposal.
    for (const QString& column : columns)
        if (!tableColumns.contains(column, Qt::CaseInsensitive))
            return {};
    const QString baseName = QStringLiteral("idx_") + table + u'_' + columns.join(u'_');
    QStringList indexes;
    database.GetIndexNames(indexes, true);
    // Table orders with columns a and b gives idx_orders_a_b; if that is taken, idx_orders_a_b_2,
    // then idx_orders_a_b_3. Case is ignored, as SQLite does for index names.
    QString name = baseName;
    for (int suffix = 2; indexes.contains(name, Qt::CaseInsensitive); ++suffix)
        name = baseName + u'_' + QString::number(suffix);
    TCreateIndexStmt stmt;
    stmt.IndexName = name;
    stmt.TableName = table;
    stmt.Unique = false;
    stmt.IfNotExists = false;
    for (const QString& column : columns)
        stmt.Columns.Add(MakeSQL<TIndexColumn>(TOwned<TExpr>(), column));
    // The statement is handed back as text for the finding; it is not run here.
    return stmt.Text();
}

int IntegerOrZero(const QString& text)
{
    // Text that is no integer counts as 0. As a parent, 0 is what SQLite gives its top rows, so
    // such a row normally becomes a root.
    bool ok = false;
    const int value = text.toInt(&ok);
    return ok ? value : 0;
}

int ColumnIndex(const QStringList& names, const QString& name, int fallback)
{
    const qsizetype index = names.indexOf(name);
    return index >= 0 ? int(index) : fallback;
}

// Works for one Build call and holds references to its database and to the plan's findings, so it
// must not outlive either. One reader serves all statements, which lets Add drop repeated findings
// across the whole script.
class TPlanReader
{
public:
    TPlanReader(TDLSQLiteDatabase& database, std::vector<TOwned<TQueryPlanFinding>>& findings)
        : FDatabase(database), FFindings(findings)
    {}

    void BuildTree(const IRecordSet& rows, TQueryPlanStatement& statement)
    {
        // Builds the tree in one pass, so a parent row has to come before its children; a row
        // whose parent has not been seen becomes a root. Rows with id 3, parent 0 and id 7, parent
        // 3 give node 7 below node 3.
        const QStringList& names = rows.Names();
        const int count = int(names.size());
        if (count == 0)
            return;
        // Engines before 3.24 answer selectid, order, from, detail: their rows carry no
        // parent, so every row is a root.
        const bool hasTree = names.contains(QStringLiteral("id")) && names.contains(QStringLiteral("parent"));
        const int idIndex = ColumnIndex(names, QStringLiteral("id"), 0);
        const int parentIndex = ColumnIndex(names, QStringLiteral("parent"), 1);
        int detailIndex = ColumnIndex(names, QStringLiteral("detail"), count - 1);
        if (detailIndex >= count)
            detailIndex = count - 1;
        // The fallback places are 0 and 1, so a result with a single column stops here and leaves
        // the statement without nodes.
        if (idIndex >= count || parentIndex >= count)
            return;
        // The pointers stay valid while the child lists grow, because those lists move the owners
        // and not the nodes. If an id comes twice, later children go to the newer node.
        QHash<int, TQueryPlanNode*> nodes; // not owning
        for (int row = 0; row < rows.RecordCount(); ++row) {
            const int id = hasTree ? IntegerOrZero(rows.GetValue(row, idIndex)) : 0;
            const int parentID = hasTree ? IntegerOrZero(rows.GetValue(row, parentIndex)) : 0;
            auto node = MakeOwned<TQueryPlanNode>(id, parentID, rows.GetValue(row, detailIndex));
            TQueryPlanBuilder::Classify(*node);
            TQueryPlanNode* parent = hasTree ? nodes.value(parentID, nullptr) : nullptr;
            TQueryPlanNode* added =
                parent ? parent->AddChild(std::move(node)) : statement.AddRoot(std::move(node));
            if (hasTree)
                nodes.insert(id, added);
        }
    }

    void CollectFindings(const TQueryPlanStatement& statement)
    {
        // Runs after BuildTree has finished the tree and goes depth first, so a node's finding
        // comes before those of its children.
        for (const TOwned<TQueryPlanNode>& root : statement.Roots())
            Visit(*root, statement.Line());
    }

private:
    void Visit(const TQueryPlanNode& node, int line)
    {
        Judge(node, line);
        for (const TOwned<TQueryPlanNode>& child : node.Children())
            Visit(*child, line);
    }

    void Judge(const TQueryPlanNode& node, int line)
    {
        switch (node.Kind()) {
        case pnkScan: {
            const QString object = node.ObjectName();
            const QString upper = object.toUpper();
            // A constant row or the result of a subquery is no stored table, so scanning it is not
            // reported: "SCAN CONSTANT ROW" has the object "CONSTANT ROW" and is passed over.
            if (node.Note() == FullScanNote() && !object.isEmpty() && !object.startsWith(u'(') &&
                !upper.startsWith(QLatin1StringView("SUBQUERY")) &&
                !upper.startsWith(QLatin1StringView("CONSTANT")) &&
                !upper.contains(QLatin1StringView("VIRTUAL TABLE")))
                Add(pfkFullScan,
                    Format(
                        QStringLiteral("Full scan of \"%s\" -- every row is read. The right plan for a small "
                                       "table, or one the query does not filter."),
                        {object}),
                    QString(), line);
            break;
        }
        case pnkAutomaticIndex: {
            const QString suggestion = SuggestIndex(FDatabase, node.ObjectName(), node.Detail());
            // The temporary index is reported either way. A suggestion exists only for a plain
            // table name, which can stand unquoted; otherwise the name may be something like "t AS
            // x" and is put in quotes.
            if (!suggestion.isEmpty())
                Add(pfkAutomaticIndex,
                    Format(QStringLiteral(
                               "SQLite built a temporary index on %s for this query, thrown away when "
                               "the query ends and rebuilt on every run."),
                           {node.ObjectName()}),
                    suggestion, line);
            else
                Add(pfkAutomaticIndex,
                    Format(
                        QStringLiteral("SQLite built a temporary index on \"%s\" for this query, thrown away "
                                       "when the query ends and rebuilt on every run."),
                        {node.ObjectName()}),
                    QString(), line);
            break;
        }
        case pnkTempBTree:
            // The note is the text after "USE TEMP B-TREE FOR", so the bracket reads "(ORDER BY)"
            // or "(GROUP BY)".
            Add(pfkTempBTree,
                Format(QStringLiteral(
                           "The result is sorted in a temporary b-tree (%s). An index on those columns "
                           "would let SQLite read them in order."),
                       {node.Note()}),
                QString(), line);
            break;
        case pnkSubquery:
            // Classify gives a subquery a note just when it is correlated, so an empty note means
            // there is nothing to report.
            if (!node.Note().isEmpty())
                Add(pfkCorrelatedSubquery,
                    QStringLiteral("A correlated subquery runs once for every row of the outer query."),
                    QString(), line);
            break;
        default:
            break;
        }
    }

    void Add(TQueryPlanFindingKind kind, const QString& text, const QString& sql, int line)
    {
        // Findings with equal kind and text are kept once, with the line of the first. Two
        // statements that both scan t in full give one finding, and the fixed sentence on
        // correlated subqueries appears at most once per plan.
        for (const TOwned<TQueryPlanFinding>& finding : FFindings)
            if (finding->Kind() == kind && finding->Text() == text)
                return;
        FFindings.push_back(MakeOwned<TQueryPlanFinding>(kind, text, sql, line));
    }

    TDLSQLiteDatabase& FDatabase;
    std::vector<TOwned<TQueryPlanFinding>>& FFindings;
};

} // namespace

QString PragmaNotExplainedMessage()
{
    return QStringLiteral("PRAGMA statements are not explained: SQLite applies them while preparing.");
}

// --- Nodes, findings, statements ----------------------------------------------------------

TQueryPlanNode::TQueryPlanNode(int AID, int AParentID, const QString& ADetail)
    : FID(AID), FParentID(AParentID), FDetail(ADetail)
{}

// Takes ownership of the node. The returned pointer does not own it; BuildTree keeps it to attach
// later rows.
TQueryPlanNode* TQueryPlanNode::AddChild(TOwned<TQueryPlanNode> node)
{
    FChildren.push_back(std::move(node));
    return FChildren.back().get();
}

TQueryPlanFinding::TQueryPlanFinding(TQueryPlanFindingKind AKind, const QString& AText, const QString& ASQL,
                                     int ALine)
    : FKind(AKind), FText(AText), FSQL(ASQL), FLine(ALine)
{}

TQueryPlanStatement::TQueryPlanStatement(const QString& ASQL, int ALine) : FSQL(ASQL), FLine(ALine) {}

TQueryPlanNode* TQueryPlanStatement::AddRoot(TOwned<TQueryPlanNode> node)
{
    FRoots.push_back(std::move(node));
    return FRoots.back().get();
}

QString TQueryPlanStatement::Caption() const
{
    const QString trimmed = FSQL.trimmed();
    const qsizetype lineFeed = trimmed.indexOf(u'\n');
    if (lineFeed < 0)
        return trimmed;
    QString first = trimmed.left(lineFeed);
    // Removes the carriage return and blanks left before the line feed: "select * \r\nfrom t"
    // becomes "select * ...".
    while (!first.isEmpty() && first.back() <= u' ')
        first.chop(1);
    return first + QStringLiteral(" ...");
}

// --- The plan ---------------------------------------------------------------------------

TQueryPlan::~TQueryPlan()
{
    FFindings.clear();
    FStatements.clear();
}

bool TQueryPlan::HasPlan() const
{
    for (const TOwned<TQueryPlanStatement>& statement : FStatements)
        if (!statement->Roots().empty())
            return true;
    return false;
}

QString TQueryPlan::ErrorMessage() const
{
    for (const TOwned<TQueryPlanStatement>& statement : FStatements)
        if (!statement->ErrorMessage().isEmpty())
            return statement->ErrorMessage();
    return QString();
}

namespace {

void AppendNodeLines(const TQueryPlanNode& node, int depth, QStringList& lines)
{
    lines.append(QString(depth * 2, u' ') + node.Detail());
    for (const TOwned<TQueryPlanNode>& child : node.Children())
        AppendNodeLines(*child, depth + 1, lines);
}

} // namespace

void TQueryPlan::GetText(QStringList& Lines) const
{
    const bool several = FStatements.size() > 1;
    for (std::size_t i = 0; i < FStatements.size(); ++i) {
        const TQueryPlanStatement& statement = *FStatements[i];
        if (several) {
            if (i > 0)
                Lines.append(QString());
            Lines.append(statement.Caption());
        }
        if (!statement.ErrorMessage().isEmpty()) {
            Lines.append(statement.ErrorMessage());
            continue;
        }
        for (const TOwned<TQueryPlanNode>& root : statement.Roots())
            AppendNodeLines(*root, 0, Lines);
    }
    // The findings belong to the whole plan, not to a statement, and so follow the last tree after
    // an empty line.
    if (FFindings.empty())
        return;
    Lines.append(QString());
    Lines.append(QStringLiteral("Findings:"));
    for (const TOwned<TQueryPlanFinding>& finding : FFindings) {
        Lines.append(QStringLiteral("- ") + finding->Text());
        if (!finding->SQL().isEmpty())
            Lines.append(QStringLiteral("  ") + finding->SQL());
    }
}

// --- Building ---------------------------------------------------------------------------

void TQueryPlanBuilder::Classify(TQueryPlanNode& Node)
{
    // The order of the tests matters: "SCAN SUBQUERY 1" must be taken as a scan before the search
    // for "SUBQUERY" further down. Tests use the upper-case copy, while names are cut from the
    // text itself and keep their case.
    const QString text = Node.Detail().trimmed();
    const QString upper = text.toUpper();
    if (upper.startsWith(QLatin1StringView("SCAN ")) || upper.startsWith(QLatin1StringView("SEARCH "))) {
        const bool scan = upper.startsWith(QLatin1StringView("SCAN "));
        Node.SetKind(scan ? pnkScan : pnkSearch);
        // 5 and 7 are the lengths of "SCAN " and "SEARCH " with the blank.
        QString rest = text.mid(scan ? 5 : 7);
        QString usingPart;
        // "SEARCH t USING INDEX ix (a=?)" leaves "t" in rest and "INDEX ix (a=?)" in usingPart; 7
        // is the length of " USING ".
        const qsizetype usingAt = rest.toUpper().indexOf(QLatin1StringView(" USING "));
        if (usingAt >= 0) {
            usingPart = rest.mid(usingAt + 7);
            rest = rest.left(usingAt);
        } else {
            const qsizetype virtualAt = rest.toUpper().indexOf(QLatin1StringView(" VIRTUAL TABLE INDEX "));
            if (virtualAt >= 0)
                rest = rest.left(virtualAt);
        }
        rest = rest.trimmed();
        // Engines before 3.36 write "SCAN TABLE t".
        if (rest.startsWith(QLatin1StringView("TABLE "), Qt::CaseInsensitive))
            rest = rest.mid(6).trimmed();
        Node.SetObjectName(rest);
        const QString usingUpper = usingPart.toUpper();
        // Looks just at the part after USING, so a table that is merely called automatic does not
        // match. This replaces the scan or search kind set above, which brings the node to the
        // index proposal in Judge.
        if (usingUpper.contains(QLatin1StringView("AUTOMATIC"))) {
            Node.SetKind(pnkAutomaticIndex);
            Node.SetNote(QStringLiteral("temporary index"));
        } else if (scan) {
            // Without USING the scan reads the table itself. A scan through an ordinary index gets
            // no note and so no finding.
            if (usingPart.isEmpty())
                Node.SetNote(FullScanNote());
            else if (usingUpper.contains(QLatin1StringView("COVERING INDEX")))
                Node.SetNote(QStringLiteral("covering index"));
        }
        // "INDEX ix (a=?)" gives "ix". For "AUTOMATIC COVERING INDEX (a=?)" the parenthesis
        // follows at once and the name is empty; "INTEGER PRIMARY KEY (rowid=?)" has no "INDEX "
        // and sets no name.
        const qsizetype indexAt = usingUpper.indexOf(QLatin1StringView("INDEX "));
        if (indexAt >= 0) {
            QString index = usingPart.mid(indexAt + 6).trimmed();
            const qsizetype paren = index.indexOf(u'(');
            if (paren >= 0)
                index = index.left(paren).trimmed();
            Node.SetIndexName(index);
        }
        return;
    }
    if (upper.startsWith(QLatin1StringView("USE TEMP B-TREE FOR"))) {
        Node.SetKind(pnkTempBTree);
        // 19 is the length of "USE TEMP B-TREE FOR", so "USE TEMP B-TREE FOR ORDER BY" leaves
        // "ORDER BY".
        Node.SetNote(text.mid(19).trimmed());
        return;
    }
    if (upper.contains(QLatin1StringView("SUBQUERY"))) {
        Node.SetKind(pnkSubquery);
        // Engines before 3.24 write "EXECUTE CORRELATED SCALAR SUBQUERY 1".
        const QString subject =
            upper.startsWith(QLatin1StringView("EXECUTE ")) ? upper.mid(8).trimmed() : upper;
        // With "EXECUTE " removed, both wordings start alike. "CORRELATED SCALAR SUBQUERY 1" gets
        // the note, "SCALAR SUBQUERY 1" does not.
        if (subject.startsWith(QLatin1StringView("CORRELATED")))
            Node.SetNote(QStringLiteral("runs once per row"));
        return;
    }
    if (upper.startsWith(QLatin1StringView("MATERIALIZE")) ||
        upper.startsWith(QLatin1StringView("CO-ROUTINE"))) {
        Node.SetKind(pnkMaterialize);
        return;
    }
    if (upper.startsWith(QLatin1StringView("COMPOUND QUERY")) ||
        upper.startsWith(QLatin1StringView("UNION")) || upper.startsWith(QLatin1StringView("EXCEPT")) ||
        upper.startsWith(QLatin1StringView("INTERSECT"))) {
        Node.SetKind(pnkCompound);
        // "UNION USING TEMP B-TREE" gets a note but stays a compound node, for which Judge has no
        // finding.
        if (upper.contains(QLatin1StringView("TEMP B-TREE")))
            Node.SetNote(QStringLiteral("temporary b-tree"));
        return;
    }
    Node.SetKind(pnkOther);
}

TOwned<TQueryPlan> TQueryPlanBuilder::Build(TDLSQLiteDatabase& Database, const QString& SQL, int FirstLine)
{
    auto plan = MakeOwned<TQueryPlan>();
    // The splitters' own ranges: the trigger-aware one leaves the text between statements
    // out of its pieces, so lines are counted from each piece's place in the text.
    std::vector<TStatementRange> ranges;
    // A plain text test that also answers true for words in comments or strings. The trigger-aware
    // splitter is needed because a trigger body has semicolons of its own.
    if (SQL.contains(QLatin1StringView("TRIGGER"), Qt::CaseInsensitive) &&
        SQL.contains(QLatin1StringView("CREATE"), Qt::CaseInsensitive))
        SplitScriptWithTriggers(SQL, ranges);
    else
        SplitScriptPlain(SQL, ranges);
    TPlanReader reader(Database, plan->FFindings);
    int line = FirstLine;
    qsizetype counted = 0; // line feeds before this position are in line
    for (const TStatementRange& range : ranges) {
        const QString piece = SQL.mid(range.Start, range.Length);
        qsizetype first = range.Start;
        while (first < range.Start + range.Length && IsBlankOrLineBreak(SQL[first]))
            ++first;
        line += int(QStringView(SQL).mid(counted, first - counted).count(u'\n'));
        counted = first;
        if (piece.trimmed().isEmpty())
            continue;
        plan->FStatements.push_back(MakeOwned<TQueryPlanStatement>(piece, line));
        TQueryPlanStatement& statement = *plan->FStatements.back();
        if (IsPragmaStatement(piece)) {
            statement.SetErrorMessage(PragmaNotExplainedMessage());
            continue;
        }
        std::shared_ptr<IRecordSet> rows;
        try {
            rows = Database.GetRecordSet(QStringLiteral("explain query plan ") + piece);
        } catch (const Exception& e) {
            // The statement stays in the plan with its message and without nodes, and the
            // remaining ones are still explained.
            statement.SetErrorMessage(e.Message());
            continue;
        }
        reader.BuildTree(*rows, statement);
        reader.CollectFindings(statement);
    }
    return plan;
}
