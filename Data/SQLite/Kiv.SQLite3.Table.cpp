/*
 * Builds the SELECT, CREATE TABLE and CREATE INDEX texts of a SQLite table and runs a dataset on
 * top of them. The free functions turn field lists, master values, filter, order and limits into
 * SQL; BuildSelectSQL joins their results into the one statement the dataset opens. The setters
 * for order, offset and limit, and the master link's events, discard the prepared state through
 * ResetInitialized and refresh an open table, so the next Initialize writes the statement anew.
 * LocateInSource wraps that same statement in further queries to answer a search without walking
 * the records.
 */
#include "Kiv.SQLite3.Table.h"

#include "Kiv.SQLite3.Database.h"

#include "Kiv.Data.Fields.h"
#include "Kiv.Data.Identifier.h"
#include "Kiv.Data.SQLLiterals.h"
#include "Kiv.DataSet.h"
#include "Kiv.SQLite3.SQLClasses.h"
#include "Kiv.System.Logging.h"

#include <QStringList>

#include <algorithm>
#include <limits>
#include <optional>

namespace {

QStringList NameItems(const QString& names)
{
    QStringList items;
    SplitIdentifierList(names, items);
    return items;
}

// Only ASCII letters are folded, which is also how SQLite compares identifiers, so two names
// differing in the case of an accented letter stay different.
bool NameListed(const QStringList& list, const QString& name)
{
    for (const QString& item : list)
        if (SameTextAscii(item, name))
            return true;
    return false;
}

// These are the three names under which SQLite exposes the implicit row number of an ordinary
// table, unless a real column takes the name.
bool IsRowIdName(const QString& name)
{
    return SameTextAscii(name, QStringLiteral("rowid")) || SameTextAscii(name, QStringLiteral("_rowid_")) ||
           SameTextAscii(name, QStringLiteral("oid"));
}

// The one type name a STRICT table accepts for a field type: no size, and ANY where the
// storage settings decide the class (dates, times, GUIDs).
QString StrictTypeName(TFieldType type)
{
    if (IntegerFieldTypes.Contains(type) || type == ftBoolean)
        return QStringLiteral("INTEGER");
    switch (type) {
    case ftFloat:
    case ftCurrency:
    case ftBCD:
    case ftFMTBcd:
    case ftExtended:
    case ftSingle:
        return QStringLiteral("REAL");
    case ftString:
    case ftFixedChar:
    case ftWideString:
    case ftFixedWideChar:
    case ftMemo:
    case ftWideMemo:
    case ftFmtMemo:
        return QStringLiteral("TEXT");
    case ftBytes:
    case ftVarBytes:
    case ftBlob:
    case ftGraphic:
    case ftTypedBinary:
        return QStringLiteral("BLOB");
    default:
        return QStringLiteral("ANY");
    }
}

// The index columns of a definition, in its field order.
void AddIndexColumns(const TIndexDef& def, TSQLObjectList<TIndexColumn>& columns)
{
    // CaseInsFields and DescFields are subsets looked up by name, so their own order is
    // irrelevant. With fields A and B and B in DescFields, A gets no direction and B gets DESC.
    const QStringList caseIns = NameItems(def.CaseInsFields);
    const QStringList desc = NameItems(def.DescFields);
    for (const QString& name : NameItems(def.Fields))
        columns.Add(MakeSQL<TIndexColumn>(nullptr, name,
                                          NameListed(caseIns, name) ? QStringLiteral("NOCASE") : QString(),
                                          NameListed(desc, name) ? QStringLiteral("DESC") : QString()));
}

} // namespace

// Gives the terms of an ORDER BY without the keyword, or an empty text for an empty field list.
// Fields A, B with B descending give "A", "B" DESC; a name that appears only in descFields adds
// nothing.
QString IndexFieldsOrderText(const QString& fieldNames, const QString& descFields)
{
    const QStringList desc = NameItems(descFields);
    QStringList terms;
    for (const QString& name : NameItems(fieldNames))
        terms.append(NameListed(desc, name) ? QuoteIdentifier(name) + QStringLiteral(" DESC")
                                            : QuoteIdentifier(name));
    return terms.join(QStringLiteral(", "));
}

// Ties one detail column to the current value of its master field, with the value written into the
// text as a literal. The statement therefore holds for one master record only and has to be
// rebuilt when the master moves.
QString MasterDetailTerm(const QString& detailField, TField* masterField)
{
    const QString detail = QuoteIdentifier(detailField);
    // In SQL a comparison with NULL is never true, so a null master value needs IS NULL to find
    // the detail rows whose column is null too.
    if (masterField->IsNull())
        return u'(' + detail + QStringLiteral(" IS NULL ") + u')';
    QString literal;
    // A field type without a literal form of its own falls back to its text, quoted as a string.
    if (!FieldToSQLLiteral(masterField, literal))
        literal = TextToSQLLiteral(masterField->AsString());
    return u'(' + detail + QStringLiteral(" = ") + literal + u')';
}

// No clause is needed when neither bound is set. An offset alone still needs one: offset 10 with
// limit -1 gives LIMIT 10, -1, and SQLite reads a negative limit as no limit. A limit of 0 is a
// real limit and yields no rows.
QString LimitClauseText(int offset, int limit)
{
    if (limit < 0 && offset <= 0)
        return {};
    return QStringLiteral("\r\n LIMIT %1, %2 ").arg(offset).arg(limit);
}

QString JoinTableSelectText(const QString& baseSQL, const QStringList& masterTerms,
                            const QString& filterCondition, const QString& order, const QString& limitClause)
{
    QString condition;
    for (qsizetype i = 0; i < masterTerms.size(); ++i)
        condition += (i == 0 ? QStringLiteral(" WHERE ") : QStringLiteral(" AND ")) + masterTerms[i];
    // The filter is put in parentheses when it follows master terms, because AND binds tighter
    // than OR. With the filter a=1 OR b=2 and one master term, leaving them out would let in every
    // row with b=2, whichever master it belongs to.
    if (!filterCondition.isEmpty())
        condition += condition.isEmpty() ? QStringLiteral("\r\n WHERE ") + filterCondition
                                         : QStringLiteral("\r\n AND (") + filterCondition + u')';
    const QString orderClause = order.isEmpty() ? QString() : QStringLiteral("\r\n ORDER BY ") + order;
    return baseSQL + condition + orderClause + limitClause;
}

// Returns one script: the CREATE TABLE statement, then a CREATE INDEX for each definition not
// marked primary, each ended by a semicolon. The schema is split from the table name once and
// given to the table and to its indexes alike.
QString CreateTableScript(const TDLSQLiteDatabase& db, const QString& tableName, const TFieldDefs& fieldDefs,
                          const TIndexDefs& indexDefs, bool withoutRowID, bool strict,
                          const std::function<bool(const QString&)>& hasFieldObject)
{
    QString schema;
    QString name;
    SplitQualifiedName(tableName, schema, name);
    schema = DefaultSchemaName(schema);

    TCreateTableStmt table;
    table.DatabaseName = schema;
    table.TableName = name;
    for (int i = 0; i < fieldDefs.Count(); ++i) {
        const TFieldDef& def = fieldDefs[i];
        // A definition named like the row number is left out, since it normally stands for the
        // implicit rowid and not for a column to create. It is kept when the caller reports a
        // field object of that name; without a callback it is dropped.
        if (IsRowIdName(def.Name) && !(hasFieldObject && hasFieldObject(def.Name)))
            continue;
        TColumnDef* column = table.ColumnDefs.Add(MakeSQL<TColumnDef>(def.Name));
        TTypeName& type = column->TypeName();
        // STRICT tables accept only bare type names, so size, precision and scale are left out
        // here. The early continue also passes over the shared NOT NULL line below, hence its
        // repetition in this branch.
        if (strict) {
            type.Names.append(StrictTypeName(def.DataType));
            column->NotNull = def.Required || (def.Attributes & faRequired) != 0;
            continue;
        }
        type.Names.append(db.DataTypeToSQLStr(def.DataType));
        if (def.Size != 0)
            type.SetSize(QString::number(def.Size));
        if (def.Precision != 0)
            type.SetPrecision(QString::number(def.Precision));
        // Only SQLite's own field definitions carry a scale; for other definitions the cast gives
        // null and the type stays without one.
        const auto* sqliteDef = dynamic_cast<const TSQLiteFieldDef*>(&def);
        if (sqliteDef && sqliteDef->Scale > 0)
            type.SetScale(QString::number(sqliteDef->Scale));
        column->NotNull = def.Required || (def.Attributes & faRequired) != 0;
    }
    for (int i = 0; i < indexDefs.Count(); ++i)
        if (indexDefs[i].Options & ixPrimary) {
            // The first primary definition becomes the table's PRIMARY KEY constraint. The index
            // loop further down skips primary ones, as the constraint already makes the key.
            table.PrimaryKeyConstraintName = indexDefs[i].Name;
            AddIndexColumns(indexDefs[i], table.PrimaryKeyColumns);
            break;
        }
    table.WithoutRowid = withoutRowID;
    table.Strict = strict;

    QString script = table.Text() + u';';
    for (int i = 0; i < indexDefs.Count(); ++i) {
        const TIndexDef& def = indexDefs[i];
        if (def.Options & ixPrimary)
            continue;
        TCreateIndexStmt index;
        index.DatabaseName = schema;
        index.TableName = name;
        index.IndexName = def.Name;
        index.Unique = (def.Options & ixUnique) != 0;
        AddIndexColumns(def, index.Columns);
        script += index.Text() + u';';
    }
    return script;
}

// Writes a condition that each row the search could match must meet, though rows that do not match
// may meet it too. That makes it fit to prove absence: no row found means no match. An empty
// result means no such condition can be given for this field type and value, and LocateInSource
// then answers Unknown.
QString LocateCandidateCondition(const TField& field, const TVariant& value, TLocateOptions options,
                                 bool storedAsInteger)
{
    const QString column = QuoteIdentifier(field.FieldName());
    if (value.IsNull())
        return column + QStringLiteral(" IS NULL");
    // The search compares these field types exactly, whatever the options say.
    (void)options;
    const TVarType type = value.VarType() & varTypeMask;
    if (field.DataType() == ftLargeint && IsInt64VarType(type)) {
        const QString equal = column + QStringLiteral(" = ") + QString::number(value.AsInt64());
        // With storedAsInteger the equality is exact. Otherwise a key of 5 also lets through
        // values of class real, text and blob, because their reading through the field is not
        // known to the engine.
        if (storedAsInteger)
            return equal;
        // A REAL, TEXT or BLOB value reads as some integer through the field.
        return u'(' + equal + QStringLiteral(" OR typeof(") + column +
               QStringLiteral(") NOT IN ('integer', 'null'))");
    }
    const bool wideText = field.DataType() == ftWideString || field.DataType() == ftWideMemo ||
                          field.DataType() == ftFixedWideChar;
    // For a field of size 10, a stored text of 12 characters may be read as its first 10 and match
    // a key the engine finds unequal. Texts of 10 characters or more therefore count as
    // candidates, whatever they contain.
    if (wideText && (type == varUString || type == varString)) {
        // Longer texts may be read cut to the field's size, or only as a head when they load
        // lazily; other classes read as their text form.
        const int readWhole = field.DataType() == ftWideMemo || field.Size() <= 0
                                  ? std::max(1, GlobalMaxBlobSize / 4)
                                  : field.Size();
        return u'(' + column + QStringLiteral(" = ") + TextToSQLLiteral(value.AsString()) +
               QStringLiteral(" OR typeof(") + column +
               QStringLiteral(") NOT IN ('text', 'null') OR length(") + column + QStringLiteral(") >= ") +
               QString::number(readWhole) + u')';
    }
    return {};
}

// --- TDLTable ------------------------------------------------------------------------------

TDLTable::TDLTable()
{
    // Both handlers capture this, so the destructor clears them before the link and the table go
    // away.
    FMasterLink.OnMasterChange = [this] { MasterChanged(); };
    FMasterLink.OnMasterDisable = [this] { MasterDisabled(); };
}

TDLTable::~TDLTable()
{
    // Closed here, while the table's own close step still runs.
    try {
        // An exception leaving a destructor would end the program, so a failing close is logged
        // and dropped.
        Close();
    } catch (...) {
        TLogging::LogDropped(QStringLiteral("closing a table while it is freed"));
    }
    // The handlers are cleared before the source is detached, so a notification raised by the
    // detaching cannot call into a table that is being destroyed.
    FMasterLink.OnMasterChange = nullptr;
    FMasterLink.OnMasterDisable = nullptr;
    FMasterLink.SetDataSource(nullptr);
}

void TDLTable::SetTableName(const QString& value)
{
    // A new name is accepted only while the table is closed. The order settings belong to the old
    // table's columns and are emptied with it; as the table is closed, the setters used for that
    // cause no refresh.
    CheckInactive();
    FTableName = value;
    ResetInitialized();
    SetSQLStr(QString());
    SetIndexFieldNames(QString());
    SetDescFields(QString());
    SetIndexName(QString());
}

void TDLTable::SetIndexName(const QString& value)
{
    ChangeOrder(value, false);
}

void TDLTable::SetIndexFieldNames(const QString& value)
{
    ChangeOrder(value, !value.isEmpty());
}

// Index name and field list share FIndexName, with FFieldsIndex telling which of the two it holds,
// so setting one replaces the other. An empty field list is stored as an empty index name, which
// clears the order. Pending edits are settled first, as the refresh would otherwise meet a record
// in edit.
void TDLTable::ChangeOrder(const QString& indexName, bool fieldsIndex)
{
    if (Active())
        CheckBrowseMode();
    if (indexName == FIndexName && fieldsIndex == FFieldsIndex)
        return;
    FIndexName = indexName;
    FFieldsIndex = fieldsIndex;
    ResetInitialized();
    RefreshIfOpen();
}

void TDLTable::SetDescFields(const QString& value)
{
    if (Active())
        CheckBrowseMode();
    if (value == FDescFields)
        return;
    FDescFields = value;
    ResetInitialized();
    RefreshIfOpen();
}

void TDLTable::RefreshIfOpen()
{
    if (!Active())
        return;
    // After a change of order the old position means little, so the cursor goes to the first row.
    // SetOffset and SetLimit refresh without this move.
    Refresh();
    First();
}

void TDLTable::SetOffset(int value)
{
    if (value == FOffset)
        return;
    FOffset = value;
    ResetInitialized();
    if (Active())
        Refresh();
}

void TDLTable::SetLimit(int value)
{
    if (value == FLimit)
        return;
    FLimit = value;
    ResetInitialized();
    if (Active())
        Refresh();
}

void TDLTable::SetShowRowID(bool value)
{
    if (value == FShowRowID)
        return;
    FShowRowID = value;
    // Whether the row number is hidden is decided while the field definitions are built during
    // opening, so a refresh would not be enough.
    if (Active()) {
        Close();
        Open();
    }
}

void TDLTable::SetMasterFields(const QString& value)
{
    if (value != FMasterLink.FieldNames())
        DataEvent(dePropertyChange, 0);
    FMasterLink.SetFieldNames(value);
}

void TDLTable::SetMasterSource(TDataSource* value)
{
    // The check comes before the link is touched, so a refused source leaves the present one in
    // place.
    if (value && value->IsLinkedTo(this))
        throw Exception(QStringLiteral("Circular reference"));
    if (value != FMasterLink.DataSource())
        DataEvent(dePropertyChange, 0);
    FMasterLink.SetDataSource(value);
}

bool TDLTable::Exists() const
{
    // An open table is taken as existing without asking the database; a closed one without a
    // database does not exist.
    return Active() || (Database() && Database()->TableExists(FTableName));
}

// --- Indexes and detail fields -----------------------------------------------------------

void TDLTable::UpdateIndexDefs()
{
    CheckDatabase();
    Database()->UpdateIndexDefs(FTableName, IndexDefs());
    // Cleared before the loop, so a table without a primary key does not keep the fields of an
    // earlier reading.
    FPrimaryIndexFields.clear();
    for (int i = 0; i < IndexDefs().Count(); ++i)
        if (IndexDefs()[i].Options & ixPrimary)
            FPrimaryIndexFields = IndexDefs()[i].Fields;
}

void TDLTable::GetIndexNames(QStringList& list)
{
    UpdateIndexDefs();
    list.clear();
    for (int i = 0; i < IndexDefs().Count(); ++i)
        list.append(IndexDefs()[i].Name);
}

// An explicit field list wins over the named index. An index name that is not among the
// definitions gives an empty list, so IndexFieldCount is 0 and GetIndexField throws for any
// position.
QStringList TDLTable::IndexFieldItems()
{
    QString names = IndexFieldNames();
    if (names.isEmpty())
        if (const TIndexDef* def = IndexDefs().Find(IndexName()))
            names = def->Fields;
    return NameItems(names);
}

int TDLTable::IndexFieldCount()
{
    return int(IndexFieldItems().size());
}

TField* TDLTable::GetIndexField(int index)
{
    const QStringList items = IndexFieldItems();
    if (index < 0 || index >= items.size())
        throw Exception(QStringLiteral("Index field missing"));
    return FieldByName(items[index]);
}

void TDLTable::SetIndexField(int index, const TVariant& value)
{
    GetIndexField(index)->SetAsVariant(value);
}

// Both lists stay empty without a master dataset or master fields. The detail side comes from the
// named index, else from an index that fits the field list, else from the primary key. If none is
// found, only the master fields are filled, so callers cannot take the two lists to be equally
// long.
void TDLTable::GetDetailLinkFields(std::vector<TField*>& masterFields, std::vector<TField*>& detailFields)
{
    masterFields.clear();
    detailFields.clear();
    TDataSource* source = MasterSource();
    if (!source || !source->DataSet() || MasterFields().isEmpty())
        return;
    for (const QString& name : NameItems(MasterFields()))
        masterFields.push_back(source->DataSet()->FieldByName(name));
    UpdateIndexDefs();
    const TIndexDef* def = IndexName().isEmpty() ? nullptr : IndexDefs().Find(IndexName());
    if (!def && !IndexFieldNames().isEmpty())
        def = IndexDefs().FindIndexForFields(IndexFieldNames());
    for (int i = 0; !def && i < IndexDefs().Count(); ++i)
        if (IndexDefs()[i].Options & ixPrimary)
            def = &IndexDefs()[i];
    if (def)
        for (const QString& name : NameItems(def->Fields))
            detailFields.push_back(FieldByName(name));
}

// --- The statement -------------------------------------------------------------------------

void TDLTable::Initialize()
{
    // The name lists have to be set before BuildSelectSQL, which pairs them by position.
    CheckDatabase();
    FPrimaryIndexFields.clear();
    FMasterFieldsList = NameItems(MasterFields());
    FDetailFieldsList = NameItems(IndexFieldNames().isEmpty() ? FPrimaryIndexFields : IndexFieldNames());
    BuildSelectSQL();
    TDLSQLDataSet::Initialize();
}

void TDLTable::ResetInitialized()
{
    // Dropping the decision makes GetServerFilter work out the filter afresh until the next
    // statement is built.
    FFilterDecided = false;
    TDLSQLDataSet::ResetInitialized();
}

QString TDLTable::ServerFilterCondition() const
{
    if (!Filtered() || Filter().isEmpty())
        return {};
    return TDLSQLiteDatabase::FixFilterExpression(Filter(), this);
}

bool TDLTable::GetServerFilter() const
{
    // A filter the rewrite does not give back as one safe condition stays out of the
    // statement and is applied to the records instead.
    return !(FFilterDecided ? FFilterCondition : ServerFilterCondition()).isEmpty();
}

// The field list comes first and is the one case that uses FDescFields. An index name that is not
// found gives no order and does not fall through to the primary key.
QString TDLTable::OrderText()
{
    if (!IndexFieldNames().isEmpty())
        return IndexFieldsOrderText(IndexFieldNames(), FDescFields);
    if (!IndexName().isEmpty()) {
        const TIndexDef* def = IndexDefs().Find(IndexName());
        return def ? IndexFieldsOrderText(def->Fields) : QString();
    }
    if (FDefaultIndex && !FPrimaryIndexFields.isEmpty())
        return IndexFieldsOrderText(FPrimaryIndexFields);
    return {};
}

void TDLTable::BuildSelectSQL()
{
    QStringList rowIdFields;
    Database()->GetRowIDFields(FTableName, rowIdFields);
    QStringList fields;
    for (int i = 0; i < FieldCount(); ++i) {
        const TField* field = Fields(i);
        if (field->FieldKind() == fkData && !NameListed(rowIdFields, field->FieldName()))
            fields.append(field->FieldName());
    }
    const QString base = Database()->GetSelectSQL(FTableName, fields);

    QStringList masterTerms;
    TDataSource* source = MasterSource();
    // Without an open master dataset no master terms are added, so the table then shows its rows
    // unrestricted by a master.
    if (source && source->DataSet() && source->DataSet()->Active() && !FMasterFieldsList.isEmpty())
        for (qsizetype i = 0; i < FMasterFieldsList.size(); ++i) {
            // Master field i is matched with detail field i. Surplus detail fields are ignored,
            // but a master field without a partner is an error, as leaving its term out would show
            // rows of other masters.
            if (i >= FDetailFieldsList.size())
                throw EDatabaseError(QStringLiteral("Index field missing"));
            masterTerms.append(
                MasterDetailTerm(FDetailFieldsList[i], source->DataSet()->FieldByName(FMasterFieldsList[i])));
        }

    FFilterCondition = ServerFilterCondition();
    FFilterDecided = true;
    const QString text = JoinTableSelectText(base, masterTerms, FFilterCondition, OrderText(),
                                             LimitClauseText(FOffset, FLimit));
    // Stored directly: the text setter closes the dataset, and this runs while it opens.
    FSQLStr = text;
    FCurrentSQL = text;
}

// --- Opening, closing, fields ------------------------------------------------------------

void TDLTable::InternalOpen()
{
    // The table's text is one statement the dataset builds, so nothing it runs can change
    // the schema: the whole open may reuse what earlier opens learned of the table, and
    // its reads, the first window's too, share one lock of the file.
    std::optional<TDLSQLiteDatabase::TReadGroup> reads;
    // Declared after the read group, whose address it receives, so it is destroyed first. Both
    // last until the method returns and so cover the two lookups after the inherited open as well.
    std::optional<TDLSQLiteDatabase::TSchemaFactsScope> facts;
    if (Database()) {
        reads.emplace(*Database());
        facts.emplace(*Database(), &*reads);
    }
    TDLSQLDataSet::InternalOpen();
    FIsWithoutRowID = Database() && Database()->IsWithoutRowID(FTableName);
    FIsStrict = Database() && Database()->IsStrict(FTableName);
}

void TDLTable::InternalClose()
{
    TDLSQLDataSet::InternalClose();
    ResetInitialized();
}

bool TDLTable::FirstDefIsRowId()
{
    return FieldDefs().Count() > 0 && Database() && Database()->IsRowIDField(FTableName, FieldDefs()[0].Name);
}

void TDLTable::InternalInitFieldDefs()
{
    TDLSQLDataSet::InternalInitFieldDefs();
    if (!FirstDefIsRowId())
        return;
    TFieldDef& def = FieldDefs()[0];
    def.Required = true;
    def.Attributes |= faRequired;
    if (!FShowRowID)
        def.Attributes |= faHiddenCol;
}

void TDLTable::PrepareFieldDefs()
{
    TDLSQLDataSet::PrepareFieldDefs();
    if (DefaultFields() || FieldCount() == 0 || !FirstDefIsRowId())
        return;
    // With field objects defined beforehand, nothing has made one for the row number, so a
    // read-only one is added here. An existing field of that name is left as it is.
    const QString name = FieldDefs()[0].Name;
    if (FindField(name))
        return;
    TField* field = CreateField(name, ftLargeint);
    field->SetReadOnly(true);
    field->SetOrigin(QuoteQualifiedName(FTableName) + u'.' + QuoteIdentifier(name));
    field->SetVisible(FShowRowID);
}

void TDLTable::DoOnNewRecord()
{
    // A new detail record takes over the master's key values, master field i going to index field
    // i, so that it belongs to the current master record. More master fields than index fields
    // make GetIndexField throw.
    if (FMasterLink.Active() && !FMasterLink.Fields().empty())
        for (std::size_t i = 0; i < FMasterLink.Fields().size(); ++i)
            SetIndexField(int(i), FMasterLink.Fields()[i]->AsVariant());
    TDLSQLDataSet::DoOnNewRecord();
}

void TDLTable::MasterChanged()
{
    // The reset comes before the test for an open table, so a closed one also builds its next
    // statement from the new master values.
    ResetInitialized();
    if (!Active())
        return;
    CheckBrowseMode();
    Refresh();
}

void TDLTable::MasterDisabled()
{
    DataEvent(dePropertyChange, 0);
    ResetInitialized();
    if (Active())
        Refresh();
}

// --- The table itself ------------------------------------------------------------------------

void TDLTable::CreateTable()
{
    CheckInactive();
    CheckDatabase();
    // Definitions already given take precedence; field objects are consulted only when there are
    // none, and calculated or lookup fields are left out because they have no column.
    if (FieldDefs().Count() == 0)
        for (int i = 0; i < FieldCount(); ++i) {
            const TField* field = Fields(i);
            if (field->FieldKind() == fkData)
                FieldDefs().Add(field->FieldName(), field->DataType(), field->Size(), field->Required());
        }
    Database()->Execute(CreateTableScript(*Database(), FTableName, FieldDefs(), IndexDefs(), FIsWithoutRowID,
                                          FIsStrict,
                                          [this](const QString& name) { return FindField(name); }));
    Initialize();
    FieldDefs().Clear();
    UpdateFieldDefs();
}

void TDLTable::DeleteTable()
{
    CheckInactive();
    CheckDatabase();
    Database()->Execute(QStringLiteral("DROP TABLE ") + QuoteQualifiedName(FTableName));
}

void TDLTable::EmptyTable()
{
    // Works on an open or a closed table. An open one is closed around the DELETE and reopened; if
    // the statement throws, the table stays closed.
    const bool wasOpen = Active();
    if (wasOpen) {
        CheckBrowseMode();
        Close();
    }
    CheckDatabase();
    Database()->Execute(QStringLiteral("DELETE FROM ") + QuoteQualifiedName(FTableName));
    if (wasOpen) {
        Open();
        DataEvent(deDataSetChange, 0);
    }
}

// --- Searching through the engine ------------------------------------------------------------

TLocateAnswer TDLTable::LocateInSource(const std::vector<TField*>& fields,
                                       const std::vector<TVariant>& keyValues, TLocateOptions options,
                                       int& recNo)
{
    if (!Active() || !Database() || FCurrentSQL.isEmpty() || fields.empty() ||
        fields.size() != keyValues.size())
        return TLocateAnswer::Unknown;
    TDLSQLiteDatabase& db = *Database();
    QStringList columns;
    db.GetFieldNamesFromTable(FTableName, columns);
    const QString rowId = db.GetRowIDFieldName(FTableName);
    // The integer primary key is the rowid under another name: it holds integers only.
    QString alias;
    // A local list is used, so the table's own index definitions are not disturbed by a search.
    TIndexDefs defs;
    db.UpdateIndexDefs(FTableName, defs);
    for (int i = 0; i < defs.Count(); ++i)
        if ((defs[i].Options & ixPrimary) && defs[i].Name.isEmpty())
            alias = defs[i].Fields;
    QStringList terms;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        const TField* field = fields[i];
        const QString& name = field->FieldName();
        const bool isRowId = !rowId.isEmpty() && SameTextAscii(name, rowId);
        // A field that is neither a column of the table nor its row number cannot be tested by the
        // engine, and one such field makes the whole search undecidable here.
        if (field->FieldKind() != fkData || !(isRowId || NameListed(columns, name)))
            return TLocateAnswer::Unknown;
        const QString term =
            LocateCandidateCondition(*field, keyValues[i], options, isRowId || SameTextAscii(name, alias));
        if (term.isEmpty())
            return TLocateAnswer::Unknown;
        terms.append(term);
    }
    // The statement becomes a subquery, so its master terms, filter and limit apply before the
    // search. Its trailing semicolon has to go, as it would be a syntax error inside the
    // parentheses.
    const QString rows = QStringLiteral("from (") + StripTrailingSemicolons(FCurrentSQL) +
                         QStringLiteral(") where ") + terms.join(QStringLiteral(" AND "));
    // A statement that is the table in rowid order numbers its rows by their rowid.
    const bool rowIdOrder = !rowId.isEmpty() && OrderText().isEmpty() && OrderClause().isEmpty() &&
                            FLimit < 0 && FOffset <= 0 && !IsLocalFilter();
    // In any other order a row's number cannot be derived from its rowid, so the engine can only
    // prove absence. A candidate found leaves the answer Unknown.
    if (!rowIdOrder)
        return db.GetStringValue(QStringLiteral("select 1 ") + rows + QStringLiteral(" limit 1")).isEmpty()
                   ? TLocateAnswer::Missing
                   : TLocateAnswer::Unknown;
    const QString quotedRowId = QuoteIdentifier(rowId);
    const QString first =
        db.GetStringValue(QStringLiteral("select ") + quotedRowId + u' ' + rows +
                          QStringLiteral(" order by ") + quotedRowId + QStringLiteral(" limit 1"));
    if (first.isEmpty())
        return TLocateAnswer::Missing;
    // The number of the first candidate is one more than the count of rows with a smaller rowid.
    // With rowids 2, 5 and 9 and a first candidate at 9, two rows come before it and recNo is 3.
    const std::int64_t before =
        db.GetStringValue(QStringLiteral("select count(*) from (") + StripTrailingSemicolons(FCurrentSQL) +
                          QStringLiteral(") where ") + quotedRowId + QStringLiteral(" < ") + first)
            .toLongLong();
    // Record numbers are of type int. With 2147483647 rows before the candidate, adding one would
    // overflow, so no position is given.
    if (before >= std::numeric_limits<int>::max())
        return TLocateAnswer::Unknown;
    recNo = int(before + 1);
    return TLocateAnswer::AtRecNo;
}
