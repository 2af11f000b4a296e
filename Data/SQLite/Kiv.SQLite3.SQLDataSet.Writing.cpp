// The writing side of an SQL dataset: at open, the hidden rowid columns a simple SELECT is
// given, where its result columns come from, the key and whether the rows can be written
// back; afterwards posts, deletes and single-row refreshes through the connection's writes
// by key, with the keyset pager told about every row written.
#include "Kiv.SQLite3.SQLDataSet.h"

#include "Kiv.SQLite3.Parser.h"

#include "Kiv.Data.Identifier.h"

#include <limits>

namespace {

const QString MoreThanOneTable =
    QStringLiteral("The result draws on more than one table, so there is no single row to update.");
const QString NoKey =
    QStringLiteral("The rows cannot be told apart, so there is no way to say which one to update.");
const QString SystemTable = QStringLiteral("This is a table SQLite maintains itself.");

// A name part fit for a column alias: ASCII letters, digits and "_", and every character
// from 128 up.
QString KeepIdentifierCharacters(const QString& text)
{
    QString kept;
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u >= 128 || (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || (u >= u'0' && u <= u'9') ||
            u == u'_')
            kept += c;
    }
    return kept;
}

QString HiddenRowIdName(const TTableInfoRec& table, int counter)
{
    return QStringLiteral("dorvane.%1_%2_rowid_%3")
        .arg(KeepIdentifierCharacters(table.DatabaseName), KeepIdentifierCharacters(table.TableName))
        .arg(counter);
}

// The select list of the entries, each column named by its final name.
QString SelectList(const TFieldInfoRecs& fields, const TTableInfoRecs& tables)
{
    QStringList columns;
    for (const TFieldInfoRec& field : fields) {
        QString schema;
        QString table;
        if (field.TableIndex >= 0) {
            const TTableInfoRec& source = tables[std::size_t(field.TableIndex)];
            if (source.TableAlias.isEmpty()) {
                schema = source.DatabaseName;
                table = source.TableName;
            } else {
                table = source.TableAlias;
            }
        }
        columns.append(JoinQualifiedColumnName(schema, table, field.FieldName) + u' ' +
                       QuoteIdentifier(field.FinalName));
    }
    return columns.join(QStringLiteral(", "));
}

bool FilteredByText(const TDataSet& dataSet)
{
    return dataSet.Filtered() && !dataSet.Filter().isEmpty();
}

bool IsIntegerFieldType(TFieldType type)
{
    return type == ftSmallint || type == ftInteger || type == ftWord || type == ftAutoInc ||
           type == ftLargeint;
}

} // namespace

// --- Opening ------------------------------------------------------------------------------

void TDLSQLDataSet::GetFieldInfoFromSQL(const QString& SQL)
{
    Assert(FDatabase != nullptr, QStringLiteral("No connection to trace the result columns on"),
           "Kiv.SQLite3.SQLDataSet");
    FDatabase->GetFieldInfoFromSQL(SQL, FFieldInfoRecs, FTableInfoRecs, *this);
}

void TDLSQLDataSet::AddRowIdAliases(QString& SQL)
{
    SQL = SQL.trimmed();
    GetFieldInfoFromSQL(SQL);
    if (FTableInfoRecs.size() != 1 ||
        FDatabase->ViewExists(JoinQualifiedName(FTableInfoRecs[0].DatabaseName, FTableInfoRecs[0].TableName)))
        return;
    QString selectClause;
    QString tail;
    TSQLiteParser::GetParser(SQL)->SplitSelectStatement(selectClause, tail);

    // What the rewrite adds is taken back when the engine refuses the new text.
    const TFieldInfoRecs fieldsAsRead = FFieldInfoRecs;
    const TTableInfoRecs tablesAsRead = FTableInfoRecs;
    std::vector<TField*> addedFields;
    const bool persistentFields = FieldCount() > 0;
    // Persistent fields get the rowid field they lack: invisible, and left to the engine.
    const auto addRowIdField = [this](const QString& name, const TTableInfoRec& table, const QString& rowid) {
        TOwned<TField> field(new TLargeintField);
        field->SetFieldKind(fkData);
        field->SetFieldName(name);
        field->SetOrigin(QuoteSchemaAndName(table.TableName) + u'.' + QuoteIdentifier(rowid));
        field->SetReadOnly(true);
        field->SetVisible(false);
        return AddField(std::move(field));
    };
    if (persistentFields)
        for (const TTableInfoRec& table : FTableInfoRecs)
            if (table.RowIDIndex >= 0) {
                const TFieldInfoRec& named = FFieldInfoRecs[std::size_t(table.RowIDIndex)];
                if (!FindField(named.FinalName))
                    addRowIdField(named.FinalName, table, named.FieldName);
            }
    int counter = 0;
    for (std::size_t t = 0; t < FTableInfoRecs.size(); ++t) {
        TTableInfoRec& table = FTableInfoRecs[t];
        if (table.RowIDIndex >= 0 || table.RowIDField.isEmpty())
            continue;
        const QString alias = HiddenRowIdName(table, counter++);
        const int index = AppendFieldInfo(FFieldInfoRecs);
        TFieldInfoRec& entry = FFieldInfoRecs[std::size_t(index)];
        entry.TableIndex = int(t);
        entry.FieldName = table.RowIDField;
        entry.FieldAlias = alias;
        entry.FinalName = alias;
        entry.DeclaredType = QStringLiteral("INTEGER");
        entry.DataType = ftLargeint;
        entry.Hidden = true;
        table.RowIDIndex = index;
        if (persistentFields && !FindField(alias))
            addedFields.push_back(addRowIdField(alias, table, table.RowIDField));
    }
    // A statement that already names every rowid it needs stays as written.
    if (counter == 0)
        return;
    const QString rewritten =
        QStringLiteral("select ") + SelectList(FFieldInfoRecs, FTableInfoRecs) + u' ' + tail;
    // Preparing checks every name the rewrite adds; a first step would also run the whole
    // sort or filter of the statement, only to be run again when the rows are read.
    if (FDatabase->IsPreparableSQL(rewritten)) {
        SQL = rewritten;
        return;
    }
    FFieldInfoRecs = fieldsAsRead;
    FTableInfoRecs = tablesAsRead;
    for (TField* field : addedFields)
        RemoveField(field);
}

void TDLSQLDataSet::DetermineKeyFields()
{
    SetKeyFieldNames(QString());
    SetOriginKeyFieldNames(QString());
    FInternalTableName.clear();
    if (FTableInfoRecs.size() != 1 || FFieldInfoRecs.empty())
        return;
    const TTableInfoRec& table = FTableInfoRecs.front();
    FInternalTableName = JoinQualifiedNameIfNeeded(table.DatabaseName, table.TableName);
    if (FDatabase->TableExists(FInternalTableName)) {
        if (table.RowIDIndex < 0) {
            SetKeyFieldNames(table.KeyFieldNames);
            SetOriginKeyFieldNames(table.OriginKeyFieldNames);
        } else {
            const TFieldInfoRec& rowid = FFieldInfoRecs[std::size_t(table.RowIDIndex)];
            SetKeyFieldNames(rowid.FinalName);
            SetOriginKeyFieldNames(rowid.FieldName);
        }
        return;
    }
    if (!FDatabase->ViewExists(FInternalTableName))
        return;
    // A view has no key of its own: the whole row, when every column is a plain column of it.
    QStringList names;
    for (const TFieldInfoRec& field : FFieldInfoRecs) {
        if (field.FieldAlias.isEmpty() &&
            (!SameTextAscii(field.FieldName, field.OriginalFieldName) || IsQualifiedName(field.FieldName)))
            return;
        names.append(QuoteIdentifier(field.FinalName));
    }
    SetKeyFieldNames(names.join(u';'));
    SetOriginKeyFieldNames(names.join(u';'));
}

void TDLSQLDataSet::TestModifiability()
{
    // A table the engine keeps for itself is named as such even when it has no usable key
    // (sqlite_master has none), which says more than that its rows cannot be told apart.
    if (FInternalTableName.isEmpty())
        FCannotModifyReason = MoreThanOneTable;
    else if (!FDatabase->CanModifyTable(FInternalTableName))
        FCannotModifyReason = SystemTable;
    else if (KeyFieldNames().isEmpty())
        FCannotModifyReason = NoKey;
    else
        FCannotModifyReason.clear();
    SetCanModify(FCannotModifyReason.isEmpty());
}

// --- Writing --------------------------------------------------------------------------------

void TDLSQLDataSet::InternalPost()
{
    FWrittenRowKeyKnown = false;
    FPostedInsert = State() == dsInsert;
    FPostedInStore = false;
    FPostedKeyKept = false;
    CheckCanModify();
    Assert(FDatabase != nullptr, QStringLiteral("No connection to write the row to"),
           "Kiv.SQLite3.SQLDataSet");
    // The key values the cursor looks for after the post are taken once, from the record
    // as it stands last: the re-read and the store's own post take them themselves.
    if (State() == dsEdit) {
        const bool keyModified = CurrentRowKeyModified();
        // Asked before the re-read, which marks every value it reads as changed.
        const bool keyKept = !keyModified && !KeyFieldsModified();
        FDatabase->PerformUpdate(*this, FInternalTableName);
        if (FRefreshAfterPost)
            (void)FDatabase->RefreshCurrentRecord(*this, FInternalTableName);
        TDLDataSet::InternalPost();
        if (keyModified)
            NotifyRowWritten(0);
        FPostedKeyKept = keyKept;
        RememberTotalChanges();
    } else {
        FDatabase->PerformInsert(*this, FInternalTableName);
        const bool reread = FRefreshAfterPost && FDatabase->RefreshCurrentRecord(*this, FInternalTableName);
        SetLastRecNo(LastRecNo() + 1);
        NotifyRowWritten(1);
        RememberTotalChanges();
        KeepAppendedRecord();
        // A row kept in the store had its key values taken there. A bulk copy reads its
        // rows back once at its end, so nothing is looked for after each of them, unless
        // the re-read gave the row values of its own.
        if (!FPostedInStore && (reread || !FInBulkCopy))
            SavePostedKeyValues();
    }
    NotifyRecordUpdated();
}

void TDLSQLDataSet::InternalDelete()
{
    CheckBrowseMode();
    Assert(FDatabase != nullptr, QStringLiteral("No connection to delete the row from"),
           "Kiv.SQLite3.SQLDataSet");
    FDatabase->PerformDelete(*this, FInternalTableName);
    NotifyRowWritten(-1);
    RememberTotalChanges();
    TDLDataSet::InternalDelete();
    SetLastRecNo(LastRecNo() - 1);
    ReadOnPastDeletedRows();
}

bool TDLSQLDataSet::LocatePostedRecord()
{
    // A row kept at the loaded end is where the cursor already stands.
    if (FPostedInStore)
        return true;
    TKeysetCursorPager* pager = KeysetPager();
    std::int64_t row = -1;
    if (!FInBulkCopy && FWrittenRowKeyKnown && pager && pager->RowOfKey(FWrittenRowKey, row) && row >= 0) {
        SetRecNo(int(row + 1));
        std::int64_t key = 0;
        return CurrentRowKey(key) && key == FWrittenRowKey;
    }
    // An edited row stays where it was, so the search ends at the current record. A new
    // one is looked for only while the whole result is one window: a search beyond that
    // steps the result again from its first row after every insert, and the cursor then
    // stays where the post left it. Nor does an edit that kept the row's key, unless a
    // filter may have moved the cursor off it.
    if (FPostedKeyKept && !IsLocalFilter())
        return true;
    if (FPostedInsert && (FInBulkCopy || !FEofReached || LastRecNo() > FWindowSize))
        return false;
    return TDLDataSet::LocatePostedRecord();
}

void TDLSQLDataSet::KeepAppendedRecord()
{
    FPostedInStore = false;
    const TDLRecData* record = GetActiveRecData(this);
    TKeysetCursorPager* pager = KeysetPager();
    // A row appended at the known end stays in the store as the last one, so the next
    // append finds the end loaded and no window is read again for it. With key positions
    // that holds for a key after every other; any other key places the row itself. Without
    // them a result of one window finds the row by the search in the result's own order.
    const bool keyed = pager && pager->KeysetAvailable();
    if (keyed ? !FWrittenRowKeyKnown || !pager->LastWriteWentToTheEnd() : LastRecNo() <= FWindowSize)
        return;
    if (!FEofReached || FInBulkCopy || !record || record->BookmarkFlag() != bfEOF || FilteredByText(*this))
        return;
    TDLBufferedData* store = PagedStore();
    const std::int64_t row = LastRecNo() - 1;
    if (row > std::numeric_limits<int>::max() - 1)
        return;
    // The store numbers a record by the window's offset: a window that does not end just
    // before the new row, or that is full, makes way for one starting at it.
    if (std::int64_t(store->Offset()) + store->LoadedCount() != row ||
        store->LoadedCount() >= 2 * store->Limit())
        store->SetOffset(int(row));
    // The cursor stays on the row, so no key values are needed to find it again.
    StorePostedRecord();
    FPostedInStore = true;
}

void TDLSQLDataSet::NotifyRowWritten(int delta)
{
    FWrittenRowKeyKnown = false;
    TKeysetCursorPager* pager = KeysetPager();
    if (!pager || !pager->KeysetAvailable())
        return;
    if (IsLoading()) {
        RowsMayHaveMoved();
        return;
    }
    std::int64_t key = 0;
    bool known = CurrentRowKey(key);
    // The open learned whether the table has a rowid; asking the schema again would cost
    // every insert its reads. A key of another column is not the rowid the engine gave.
    if (!known && delta > 0 && !FilteredByText(*this) && !pager->KeyFromUniqueIndex() &&
        FTableInfoRecs.size() == 1 && !FTableInfoRecs.front().RowIDField.isEmpty()) {
        key = FDatabase->GetLastInsertRowID();
        known = true;
    }
    if (delta > 0) {
        FWrittenRowKey = key;
        FWrittenRowKeyKnown = known;
    }
    pager->NoteRowWritten(key, known, delta);
}

bool TDLSQLDataSet::CurrentRowKey(std::int64_t& key) const
{
    const TKeysetCursorPager* pager = KeysetPager();
    if (!pager || !pager->KeysetAvailable() || pager->KeyColumn().isEmpty() || FilteredByText(*this))
        return false;
    const TField* field = FindField(pager->KeyColumn());
    if (!field || field->IsNull() || !IsIntegerFieldType(field->DataType()))
        return false;
    key = field->AsLargeInt();
    return true;
}

bool TDLSQLDataSet::KeyFieldsModified() const
{
    const TDLRecData* record = GetActiveRecData(this);
    if (!record)
        return true;
    QStringList names;
    SplitIdentifierList(KeyFieldNames(), names);
    for (const QString& name : names) {
        const TField* field = FindField(name);
        if (!field || record->GetModified(field))
            return true;
    }
    return false;
}

bool TDLSQLDataSet::CurrentRowKeyModified() const
{
    const TKeysetCursorPager* pager = KeysetPager();
    if (!pager || !pager->KeysetAvailable() || pager->KeyColumn().isEmpty())
        return false;
    const TField* field = FindField(pager->KeyColumn());
    if (!field)
        return true;
    const TDLRecData* record = GetActiveRecData(this);
    return record && record->GetModified(field);
}

bool TDLSQLDataSet::RefreshCurrentRow()
{
    if (!Active() || State() != dsBrowse || IsEmpty() || FInternalTableName.isEmpty() || !FDatabase)
        return false;
    if (!FDatabase->RefreshCurrentRecord(*this, FInternalTableName))
        return false;
    SavePostedKeyValues();
    if (!StoreActiveRecord())
        return false;
    Resync(false, false);
    return true;
}
