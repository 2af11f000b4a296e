// The query dataset: its text and parameters, the master link and the engine-side filter.
#include "Kiv.SQLite3.Query.h"

#include "Kiv.SQLite3.Parser.h"

#include "Kiv.System.StringBuilder.h"

namespace {

// The name without the leading ":" a master field is found by.
QString MasterFieldName(const QString& paramName)
{
    // Just one leading colon goes: ":id" gives "id", while "@id" stays as it is.
    return paramName.startsWith(u':') ? paramName.mid(1) : paramName;
}

} // namespace

TDLQuery::TDLQuery() = default;

TDLQuery::~TDLQuery() = default;

void TDLQuery::SetSQL(const QStringList& Lines)
{
    FSQL = Lines;
    SQLChanged();
}

// Closes first, so no open result outlives its text. A SELECT with a database at hand gets a fresh
// parameter list, which drops the values set for the former text; for other text the list is kept.
void TDLQuery::SQLChanged()
{
    Close();
    const QString text = SQLText();
    if (Database() && TDLSQLiteDatabase::IsSelectSQL(text)) {
        FParams.Clear();
        AddMissingParams(text);
    }
    DataEvent(dePropertyChange, 0);
    SetSQLStr(text);
}

void TDLQuery::AddMissingParams(const QString& Text)
{
    TDLSQLiteDatabase* db = Database();
    if (!db || !db->Connected())
        return;
    // Every statement of the text, not just the first, so each of a script's parameters
    // can be given its value.
    TOwned<TSQLiteSQLHandle> handle = db->CreateSQLHandle(Text);
    // Nameless parameters each get their own entry, while a repeated name gets one: two "?" and
    // two ":x" make three entries. A second pass would add the nameless ones again, so callers
    // here start from an empty list.
    for (const QString& statement : handle->Items()) {
        QStringList names;
        db->GetParamNames(statement, names);
        for (const QString& name : names)
            if (name.isEmpty() || !FParams.FindParam(name))
                FParams.CreateParam(ftUnknown, name, ptUnknown);
    }
}

TParams& TDLQuery::Params()
{
    if (FParams.Count() == 0)
        AddMissingParams(SQLText());
    return FParams;
}

std::uint16_t TDLQuery::ParamCount()
{
    // Checked before narrowing, since 65536 would wrap to 0 in 16 bits.
    const int count = Params().Count();
    if (count > 65535)
        throw ERangeError(QStringLiteral("Range check error"));
    return std::uint16_t(count);
}

TParam& TDLQuery::ParamByName(const QString& Name)
{
    return Params().ParamByName(Name);
}

void TDLQuery::SetDataSource(TDataSource* Value)
{
    // Refuses a source that already depends on this query, which would make it its own master.
    if (Value && Value->IsLinkedTo(this))
        throw Exception(QStringLiteral("Circular reference"));
    FDataLink.SetDataSource(Value);
    FCanAddWhereClause.reset();
}

void TDLQuery::SetSQLStr(const QString& Value)
{
    TDLSQLDataSet::SetSQLStr(Value);
    FCanAddWhereClause.reset();
}

const TParams* TDLQuery::GetBindParams() const
{
    return FParams.Count() > 0 ? &FParams : nullptr;
}

void TDLQuery::BindStatementParams(TSQLiteSQLHandle& Handle)
{
    const QString statement = Handle.CurrentStatement();
    // A parameter the list lacks would bind NULL without a word; as a missing one it
    // must be given a value first.
    if (FParams.Count() == 0) {
        AddMissingParams(statement);
    } else if (TDLSQLiteDatabase* db = Database()) {
        // Nameless parameters are skipped here; adding them to a list already filled would
        // lengthen it at every execution.
        QStringList names;
        db->GetParamNames(statement, names);
        for (const QString& name : names)
            if (!name.isEmpty() && !FParams.FindParam(name))
                FParams.CreateParam(ftUnknown, name, ptUnknown);
    }
    CheckParams(statement);
    if (TDLSQLiteDatabase* db = Database())
        db->BindParams(&Handle, FParams);
}

void TDLQuery::CheckParams(const QString& Text)
{
    // An EXPLAIN is let through with parameters unset.
    if (TSQLiteParser::GetParser(Text)->IsExplainSQL())
        return;
    TDataSet* master = DataSource() ? DataSource()->DataSet() : nullptr;
    for (int i = 0; i < FParams.Count(); ++i) {
        TParam& param = FParams[i];
        if (param.Bound())
            continue;
        // Without a master there is nowhere to take a value from. The message names ":id" as "id"
        // and a nameless third parameter as "?3".
        if (!master) {
            const QString name =
                param.Name().isEmpty() ? QStringLiteral("?%1").arg(i + 1) : MasterFieldName(param.Name());
            throw Exception(QStringLiteral("Required param not set: ") + name);
        }
        param.AssignField(master->FieldByName(MasterFieldName(param.Name())));
        // Left unbound on purpose: a bound parameter is skipped above, and would keep the old
        // value after the master moves to another record.
        param.SetBound(false);
    }
}

QString TDLQuery::ServerFilterCondition() const
{
    // The rewritten filter is kept until the filter text changes. The optional tells "not
    // rewritten yet" from a rewriting that came out empty, which GetServerFilter treats as
    // unusable.
    if (!FFilterCondition || Filter() != FFilterRewritten) {
        FFilterRewritten = Filter();
        FFilterCondition = TDLSQLiteDatabase::FixFilterExpression(Filter(), this);
    }
    return *FFilterCondition;
}

bool TDLQuery::GetServerFilter() const
{
    TDLSQLiteDatabase* db = Database();
    if (!db || !db->Connected())
        return false;
    // Tests by trial whether a WHERE can follow the text: "select * from t" passes, but one that
    // already has a WHERE or ends in ORDER BY does not prepare. A semicolon before the end rules
    // it out at once. The verdict is kept until SetSQLStr or SetDataSource resets it.
    if (!FCanAddWhereClause) {
        const QString text = SQLText();
        const QString trimmed = text.trimmed();
        const qsizetype semicolon = trimmed.indexOf(u';');
        FCanAddWhereClause = (semicolon < 0 || semicolon == trimmed.size() - 1) &&
                             db->IsPreparableSQL(text + QStringLiteral("\r\n WHERE 1=1"));
    }
    return *FCanAddWhereClause && (Filter().isEmpty() || !ServerFilterCondition().isEmpty());
}

void TDLQuery::DoBeforeOpen()
{
    TDLSQLDataSet::DoBeforeOpen();
    CheckDatabase();
    QString text = SQLText();
    // Trailing semicolons must go first, or the WHERE would fall outside the statement.
    if (Filtered() && !Filter().isEmpty() && GetServerFilter())
        text = StripTrailingSemicolons(text) + QStringLiteral("\r\n WHERE ") + ServerFilterCondition();
    SetSQLStr(text);
    (void)Params();
    // The Params call before this fills an empty list, so a missing value is reported here, before
    // the statement runs.
    CheckParams(SQLText());
}
