/*
 * Models SQLite schema objects whose setters announce each change by property name, and keeps a
 * generated SQL script for tables, views and virtual tables in step with those announcements.
 * NotifyPropertyChanged is the hub: outside a hold a design change rebuilds the script, while
 * inside BeginUpdate and EndUpdate it only raises FUpdateCount, and the outermost end refreshes
 * the script once. Tables go further: an open bracket on one of their lists holds the script too,
 * column renames and deletions run as one cascade, and a script marked stale is built at its next
 * read. Child lists report through observers, which must be detached before the lists are freed.
 */
#include "Kiv.SQLite3.Metadata.h"

#include "Kiv.DbCommon.BaseMetadata_p.h"
#include "Kiv.SQLite3.SQLGen.h"

#include "Kiv.Data.Identifier.h"
#include "Kiv.System.Rtti.h"

#include <utility>

namespace {

const QString CRLF = QStringLiteral("\r\n");
// The one database event that keeps a column list; SetDatabaseEvent empties the trigger's columns
// for any other text.
const QString UpdateOf = QStringLiteral("UPDATE OF");

// Deletes the columns named fieldName (ASCII case ignored), last to first.
template <class T>
void DeleteNamedColumns(TKivObjectList<T>& columns, const QString& fieldName)
{
    // Going down keeps the indexes still to be visited valid after a Delete. With columns a, b, b,
    // a forward loop would delete index 1, shift the second b into its place and step over it.
    for (int i = columns.Count() - 1; i >= 0; --i)
        if (SameTextAscii(columns.Items(i)->GetFieldName(), fieldName))
            columns.Delete(i);
}

// Renames the columns named oldName (ASCII case ignored) through their setters.
template <class T>
void RenameNamedColumns(TKivObjectList<T>& columns, const QString& oldName, const QString& newName)
{
    for (int i = 0; i < columns.Count(); ++i)
        if (SameTextAscii(columns.Items(i)->GetFieldName(), oldName))
            columns.Items(i)->SetFieldName(newName);
}

// Replaces the entries equal to oldName (ASCII case ignored) in place; true when any did.
bool RenameEntries(QStringList& names, const QString& oldName, const QString& newName)
{
    // True means that a match was found, even if the new name is spelt the same. Callers work on a
    // copy of the list and hand it back to a setter only on true.
    bool changed = false;
    for (QString& name : names) {
        if (SameTextAscii(name, oldName)) {
            name = newName;
            changed = true;
        }
    }
    return changed;
}

} // namespace

// ---------------------------------------------------------------------------------------
// Key columns and constraints

TSQLiteIndexFieldInfo::TSQLiteIndexFieldInfo() = default;

// A key column is either a named column or an expression, so a non-empty name clears the
// expression. An empty name leaves the expression as it is.
void TSQLiteIndexFieldInfo::SetFieldName(const QString& value)
{
    TBaseIndexFieldInfo::SetFieldName(value);
    if (!value.isEmpty())
        SetAndNotify(FExpression, QString(), QStringLiteral("Expression"));
}

void TSQLiteIndexFieldInfo::SetCollate(const QString& value)
{
    SetAndNotify(FCollate, value, QStringLiteral("Collate"));
}

void TSQLiteIndexFieldInfo::SetExpression(const QString& value)
{
    SetAndNotify(FExpression, value, QStringLiteral("Expression"));
    // The other half of the name-or-expression rule: a non-empty expression clears the name. It
    // calls the base setter directly, since only the name has to change here.
    if (!value.isEmpty())
        TBaseIndexFieldInfo::SetFieldName(QString());
}

TSQLitePrimaryKeyFieldInfo::TSQLitePrimaryKeyFieldInfo() = default;

void TSQLitePrimaryKeyFieldInfo::SetAutoincrement(bool value)
{
    SetAndNotify(FAutoincrement, value, QStringLiteral("Autoincrement"));
}

TSQLiteCheckConstraintInfo::TSQLiteCheckConstraintInfo() = default;

void TSQLiteCheckConstraintInfo::SetExpression(const QString& value)
{
    SetAndNotify(FExpression, value, QStringLiteral("Expression"));
}

void TSQLiteCheckConstraintInfo::SetConflictClause(const QString& value)
{
    SetAndNotify(FConflictClause, value, QStringLiteral("ConflictClause"));
}

TSQLiteUniqueConstraintInfo::TSQLiteUniqueConstraintInfo()
    : FFields(new TKivObjectList<TSQLiteIndexFieldInfo>)
{
    FFields->AddObserver(TKivCollectionNotifyEvent(this, &TSQLiteUniqueConstraintInfo::FieldsChanged));
}

TSQLiteUniqueConstraintInfo::~TSQLiteUniqueConstraintInfo()
{
    // Detaching comes before the list member is destroyed, so nothing the list reports while it is
    // freed reaches a half-destroyed constraint. The handler is built from the same object and
    // method as in the constructor.
    FFields->RemoveObserver(TKivCollectionNotifyEvent(this, &TSQLiteUniqueConstraintInfo::FieldsChanged));
}

void TSQLiteUniqueConstraintInfo::SetFields(TKivObjectListBase* value)
{
    // Fills the existing list instead of replacing it, so the observer attached in the constructor
    // stays in force.
    CopyListFrom(*FFields, value);
}

// Builds the text from column names alone. An expression column adds no expression text here,
// unlike in TSQLiteIndexInfo::GetIndexFieldsDisplay.
QString TSQLiteUniqueConstraintInfo::GetFieldsDisplay() const
{
    QStringList names;
    for (int i = 0; i < FFields->Count(); ++i)
        names.append(QuoteIdentifierIfNeeded(FFields->Items(i)->GetFieldName()));
    return names.join(QStringLiteral(", "));
}

void TSQLiteUniqueConstraintInfo::SetConflictClause(const QString& value)
{
    SetAndNotify(FConflictClause, value, QStringLiteral("ConflictClause"));
}

// Ownership is tracked for every action, but only content changes are announced. FieldsDisplay is
// computed from the list on each read, so it has to be announced together with Fields.
void TSQLiteUniqueConstraintInfo::FieldsChanged(TObject*, TObject* item, TKivCollectionNotification action)
{
    TrackOwner(this, item, action);
    if (!IsContentChange(action))
        return;
    NotifyPropertyChanged(QStringLiteral("Fields"));
    NotifyPropertyChanged(QStringLiteral("FieldsDisplay"));
}

TSQLiteForeignKeyInfo::TSQLiteForeignKeyInfo() = default;

// OnTable is a plain member with no notifying setter, so it is copied and announced by hand. The
// notification goes out even when the source is of another type and nothing was copied.
void TSQLiteForeignKeyInfo::CopyProperties(const TObject* source)
{
    TBaseConstraintInfo::CopyProperties(source);
    if (const auto* key = dynamic_cast<const TSQLiteForeignKeyInfo*>(source))
        OnTable = key->OnTable;
    NotifyPropertyChanged(QStringLiteral("OnTable"));
}

// The parent key names columns of the parent table, so a change of table empties it. Set the table
// before the key: in the other order the key just given would be lost.
void TSQLiteForeignKeyInfo::SetParentTableName(const QString& value)
{
    if (SetAndNotify(FParentTableName, value, QStringLiteral("ParentTableName")))
        SetParentKey({});
}

void TSQLiteForeignKeyInfo::SetChildKey(const QStringList& value)
{
    // The display text is derived from the key and stored nowhere, so whoever shows it learns of a
    // change only through this second notification.
    if (SetAndNotify(FChildKey, value, QStringLiteral("ChildKey")))
        NotifyPropertyChanged(QStringLiteral("ChildKeyDisplay"));
}

void TSQLiteForeignKeyInfo::SetParentKey(const QStringList& value)
{
    if (SetAndNotify(FParentKey, value, QStringLiteral("ParentKey")))
        NotifyPropertyChanged(QStringLiteral("ParentKeyDisplay"));
}

QString TSQLiteForeignKeyInfo::GetChildKeyDisplay() const
{
    return JoinIdentifierList(FChildKey, false, u',');
}

QString TSQLiteForeignKeyInfo::GetParentKeyDisplay() const
{
    return JoinIdentifierList(FParentKey, false, u',');
}

void TSQLiteForeignKeyInfo::SetOnDeleteAction(const QString& value)
{
    SetAndNotify(FOnDeleteAction, value, QStringLiteral("OnDeleteAction"));
}

void TSQLiteForeignKeyInfo::SetOnUpdateAction(const QString& value)
{
    SetAndNotify(FOnUpdateAction, value, QStringLiteral("OnUpdateAction"));
}

void TSQLiteForeignKeyInfo::SetMatchIdentifier(const QString& value)
{
    SetAndNotify(FMatchIdentifier, value, QStringLiteral("MatchIdentifier"));
}

void TSQLiteForeignKeyInfo::SetDeferrable(const QString& value)
{
    SetAndNotify(FDeferrable, value, QStringLiteral("Deferrable"));
}

void TSQLiteForeignKeyInfo::SetInitially(const QString& value)
{
    SetAndNotify(FInitially, value, QStringLiteral("Initially"));
}

// Only a key over exactly one column can be written inside a column definition. With OnTable
// false, the child key (a) gives false and (a, b) gives true; an empty child key also gives true.
bool TSQLiteForeignKeyInfo::IsTableConstraint() const
{
    return OnTable || FChildKey.size() != 1;
}

// ---------------------------------------------------------------------------------------
// TSQLiteFieldInfo

TSQLiteFieldInfo::TSQLiteFieldInfo() : FCheckConstraints(new TKivObjectList<TSQLiteCheckConstraintInfo>)
{
    FCheckConstraints->AddObserver(
        TKivCollectionNotifyEvent(this, &TSQLiteFieldInfo::CheckConstraintsChanged));
}

TSQLiteFieldInfo::~TSQLiteFieldInfo()
{
    FCheckConstraints->RemoveObserver(
        TKivCollectionNotifyEvent(this, &TSQLiteFieldInfo::CheckConstraintsChanged));
}

void TSQLiteFieldInfo::SetNotNullConstraintName(const QString& value)
{
    SetAndNotify(FNotNullConstraintName, value, QStringLiteral("NotNullConstraintName"));
}

void TSQLiteFieldInfo::SetNotNullConflictClause(const QString& value)
{
    SetAndNotify(FNotNullConflictClause, value, QStringLiteral("NotNullConflictClause"));
}

void TSQLiteFieldInfo::SetUnique(bool value)
{
    SetAndNotify(FUnique, value, QStringLiteral("Unique"));
}

void TSQLiteFieldInfo::SetUniqueConstraintName(const QString& value)
{
    SetAndNotify(FUniqueConstraintName, value, QStringLiteral("UniqueConstraintName"));
}

void TSQLiteFieldInfo::SetUniqueConflictClause(const QString& value)
{
    SetAndNotify(FUniqueConflictClause, value, QStringLiteral("UniqueConflictClause"));
}

void TSQLiteFieldInfo::SetCollateConstraintName(const QString& value)
{
    SetAndNotify(FCollateConstraintName, value, QStringLiteral("CollateConstraintName"));
}

void TSQLiteFieldInfo::SetCollateValue(const QString& value)
{
    SetAndNotify(FCollateValue, value, QStringLiteral("CollateValue"));
}

void TSQLiteFieldInfo::SetDefaultConstraintName(const QString& value)
{
    SetAndNotify(FDefaultConstraintName, value, QStringLiteral("DefaultConstraintName"));
}

void TSQLiteFieldInfo::SetGeneratedConstraintName(const QString& value)
{
    SetAndNotify(FGeneratedConstraintName, value, QStringLiteral("GeneratedConstraintName"));
}

void TSQLiteFieldInfo::SetGeneratedExpr(const QString& value)
{
    SetAndNotify(FGeneratedExpr, value, QStringLiteral("GeneratedExpr"));
}

void TSQLiteFieldInfo::SetGeneratedStorage(const QString& value)
{
    SetAndNotify(FGeneratedStorage, value, QStringLiteral("GeneratedStorage"));
}

void TSQLiteFieldInfo::SetCheckConstraints(TKivObjectListBase* value)
{
    // The list object stays the same and only its content is replaced, so CheckConstraintsChanged
    // keeps receiving its events.
    CopyListFrom(*FCheckConstraints, value);
}

void TSQLiteFieldInfo::CheckConstraintsChanged(TObject*, TObject* item, TKivCollectionNotification action)
{
    TrackOwner(this, item, action);
    if (IsContentChange(action))
        NotifyPropertyChanged(QStringLiteral("CheckConstraints"));
}

// ---------------------------------------------------------------------------------------
// TSQLiteTableInfo

TSQLiteTableInfo::TSQLiteTableInfo()
    : FPrimaryKeyColumns(new TKivObjectList<TSQLitePrimaryKeyFieldInfo>),
      FUniqueConstraints(new TKivObjectList<TSQLiteUniqueConstraintInfo>),
      FCheckConstraints(new TKivObjectList<TSQLiteCheckConstraintInfo>),
      FForeignKeys(new TKivObjectList<TSQLiteForeignKeyInfo>)
{
    // The base class supplies these three lists; here they are told which SQLite class their items
    // have. The cascades below still check the type of each trigger with a cast.
    GetFields()->SetItemClass(&TSQLiteFieldInfo::staticMetaObject);
    GetIndexes()->SetItemClass(&TSQLiteIndexInfo::staticMetaObject);
    GetTriggers()->SetItemClass(&TSQLiteTriggerInfo::staticMetaObject);
    // This handler watches only the four lists added by this class. The bracket handler attached
    // afterwards watches the inherited lists as well, so an open bracket on any of the seven holds
    // the script.
    const TKivCollectionNotifyEvent handler(this, &TSQLiteTableInfo::ConstraintsChanged);
    FPrimaryKeyColumns->AddObserver(handler);
    FUniqueConstraints->AddObserver(handler);
    FCheckConstraints->AddObserver(handler);
    FForeignKeys->AddObserver(handler);
    ObserveListBrackets(true);
}

TSQLiteTableInfo::~TSQLiteTableInfo()
{
    // Both kinds of handler come off before the first list is freed, so that emptying a list
    // cannot call back into a table that is partly gone.
    ObserveListBrackets(false);
    const TKivCollectionNotifyEvent handler(this, &TSQLiteTableInfo::ConstraintsChanged);
    FPrimaryKeyColumns->RemoveObserver(handler);
    FUniqueConstraints->RemoveObserver(handler);
    FCheckConstraints->RemoveObserver(handler);
    FForeignKeys->RemoveObserver(handler);
    // The key lists go first, while the columns they name are still there.
    FForeignKeys.reset();
    FPrimaryKeyColumns.reset();
    FUniqueConstraints.reset();
    FCheckConstraints.reset();
    // No regeneration while the base part frees the columns.
    FLockCount = 1;
}

// The base class is told first and in every case; holding back concerns the script alone.
// Listeners therefore still see each property change during an update.
void TSQLiteTableInfo::NotifyPropertyChanged(const QString& propertyName)
{
    TBaseTableInfo::NotifyPropertyChanged(propertyName);
    // What names the table, and which list holds it, are the model's to know; its script
    // shows neither. Emptying a model of thousands of tables rebuilt each one's script.
    if (propertyName == QLatin1String("References") || propertyName == QLatin1String("Owner"))
        return;
    // The count only has to tell whether anything changed while the script was held. Whoever ends
    // the hold tests it against zero and refreshes once, however high it went.
    if (HoldingScript()) {
        ++FUpdateCount;
        return;
    }
    // Regenerating announces GeneratedSQL, which arrives back in this method. Without this test
    // that announcement would start another regeneration and the calls would recurse.
    if (propertyName != QLatin1String("GeneratedSQL"))
        RegenerateSQL();
}

// Opens no hold of its own, so outside BeginUpdate each change announced here regenerates the
// script. Bracket the call when it is part of a larger change. PrimaryKeyOnTable is assigned
// silently.
void TSQLiteTableInfo::Clear()
{
    TBaseTableInfo::Clear();
    SetIsShadow(false);
    PrimaryKeyOnTable = false;
    SetPrimaryKeyConflictClause(QString());
    SetPrimaryKeyConstraintName(QString());
    FPrimaryKeyColumns->Clear();
    FUniqueConstraints->Clear();
    FCheckConstraints->Clear();
    FForeignKeys->Clear();
}

// Both members are assigned directly, without setters. The single notification afterwards makes
// the script follow PrimaryKeyOnTable, which decides where the primary key is written.
void TSQLiteTableInfo::CopyProperties(const TObject* source)
{
    TBaseTableInfo::CopyProperties(source);
    if (const auto* table = dynamic_cast<const TSQLiteTableInfo*>(source)) {
        PrimaryKeyOnTable = table->PrimaryKeyOnTable;
        OriginalName = table->OriginalName;
    }
    NotifyPropertyChanged(QStringLiteral("PrimaryKeyOnTable"));
}

QString TSQLiteTableInfo::BuildDDL() const
{
    QString ddl = GetSQL() + u';' + CRLF;
    for (int i = 0; i < GetIndexes()->Count(); ++i)
        ddl += CRLF + GetIndexes()->Items(i)->GetSQL() + u';' + CRLF;
    for (int i = 0; i < GetTriggers()->Count(); ++i)
        ddl += CRLF + GetTriggers()->Items(i)->GetSQL() + u';' + CRLF;
    return ddl;
}

void TSQLiteTableInfo::FieldRenamed(TObject* sender, const QString& oldName, const QString& newName)
{
    // A column of this table announces its new name right after this cascade, and that
    // announcement regenerates the script once: the cascade's own changes wait for it.
    const auto* field = dynamic_cast<const TBaseFieldInfo*>(sender);
    // All three conditions are needed to count on a later announcement: the sender is a column, it
    // is in this table's list, and it already carries the new name. Otherwise the cascade has to
    // regenerate the script itself.
    const bool announcedAfter = field && GetFields()->IndexOf(field) >= 0 && field->GetFieldName() == newName;
    RunCascade(announcedAfter, [&] {
        TBaseTableInfo::FieldRenamed(sender, oldName, newName);
        for (int i = 0; i < FUniqueConstraints->Count(); ++i)
            RenameNamedColumns(*FUniqueConstraints->Items(i)->GetFields(), oldName, newName);
        for (int i = 0; i < FForeignKeys->Count(); ++i) {
            TSQLiteForeignKeyInfo* key = FForeignKeys->Items(i);
            // The key is edited as a copy and written back through the setter, so that ChildKey
            // and ChildKeyDisplay are both announced.
            QStringList childKey = key->GetChildKey();
            if (RenameEntries(childKey, oldName, newName))
                key->SetChildKey(childKey);
        }
        RenameNamedColumns(*FPrimaryKeyColumns, oldName, newName);
        for (int i = 0; i < GetTriggers()->Count(); ++i) {
            auto* trigger = dynamic_cast<TSQLiteTriggerInfo*>(GetTriggers()->Items(i));
            // The list is typed for the base trigger class, which has no column list to work on
            // here, so an item of another type is passed over.
            if (!trigger)
                continue;
            QStringList columns = trigger->GetColumns();
            if (RenameEntries(columns, oldName, newName))
                trigger->SetColumns(columns);
        }
    });
}

void TSQLiteTableInfo::FieldDeleted(const QString& fieldName)
{
    RunCascade(false, [&] {
        TBaseTableInfo::FieldDeleted(fieldName);
        // Runs backwards because constraints can vanish on the way. Deleting b turns a constraint
        // on (a, b) into one on (a), while a constraint on b alone loses its last column and is
        // removed.
        for (int i = FUniqueConstraints->Count() - 1; i >= 0; --i) {
            TKivObjectList<TSQLiteIndexFieldInfo>* columns = FUniqueConstraints->Items(i)->GetFields();
            DeleteNamedColumns(*columns, fieldName);
            if (columns->Count() == 0)
                FUniqueConstraints->Delete(i);
        }
        for (int i = FForeignKeys->Count() - 1; i >= 0; --i) {
            TSQLiteForeignKeyInfo* key = FForeignKeys->Items(i);
            QStringList childKey = key->GetChildKey();
            QStringList parentKey = key->GetParentKey();
            // Keys pair up by position: dropping a child column without its parent column
            // would leave a key the engine refuses.
            const bool paired = childKey.size() == parentKey.size();
            // For the child key (a, b) with parent key (x, y), deleting b matches at j = 1 and
            // removes b and y, which leaves a paired with x. With an empty parent key the sizes
            // differ, so only the child side shrinks.
            for (qsizetype j = childKey.size() - 1; j >= 0; --j) {
                if (!SameTextAscii(childKey[j], fieldName))
                    continue;
                childKey.removeAt(j);
                if (paired)
                    parentKey.removeAt(j);
            }
            if (childKey.isEmpty()) {
                // A key without child columns means nothing, so it goes as a whole. The continue
                // is essential: the key has just been deleted from the list and the setters below
                // must not touch it.
                FForeignKeys->Delete(i);
                continue;
            }
            key->SetChildKey(childKey);
            key->SetParentKey(parentKey);
        }
        DeleteNamedColumns(*FPrimaryKeyColumns, fieldName);
        for (int i = 0; i < GetTriggers()->Count(); ++i) {
            auto* trigger = dynamic_cast<TSQLiteTriggerInfo*>(GetTriggers()->Items(i));
            if (!trigger)
                continue;
            QStringList columns = trigger->GetColumns();
            // Walks down so that removals do not shift entries still to be checked. The list is
            // then handed back whether or not a name matched.
            for (qsizetype j = columns.size() - 1; j >= 0; --j)
                if (SameTextAscii(columns[j], fieldName))
                    columns.removeAt(j);
            trigger->SetColumns(columns);
        }
    });
}

// Runs a group of changes with the script held and regenerates it at most once afterwards. With
// announcedAfter true the caller promises a notification that will do the rebuild. It raises
// FLockCount directly and, unlike BeginUpdate, leaves the lists' own brackets closed.
void TSQLiteTableInfo::RunCascade(bool announcedAfter, const std::function<void()>& cascade)
{
    // Must be read before the lock is raised, since afterwards the script is held in any case. A
    // cascade inside another hold neither resets nor settles the count; its changes are left for
    // the outer holder.
    const bool outermost = !HoldingScript();
    if (outermost)
        FUpdateCount = 0;
    ++FLockCount;
    try {
        cascade();
    } catch (...) {
        // Changes made before the exception still stand, so the lock is released and the script
        // brought up to date before rethrowing. The promise of announcedAfter is ignored here,
        // because the announcement may not follow after a failure.
        --FLockCount;
        if (outermost && std::exchange(FUpdateCount, 0) > 0)
            RegenerateSQL();
        throw;
    }
    --FLockCount;
    // The exchange stands before the announcedAfter test so that the count is zeroed even when the
    // rebuild is left to the coming announcement.
    if (outermost && std::exchange(FUpdateCount, 0) > 0 && !announcedAfter)
        RegenerateSQL();
}

// Lets base class code that needs a new index obtain the SQLite type, in agreement with the item
// class set in the constructor. CreateFieldInfo does the same for columns.
TOwned<TBaseIndexInfo> TSQLiteTableInfo::CreateIndexInfo() const
{
    return TOwned<TBaseIndexInfo>(new TSQLiteIndexInfo);
}

TOwned<TBaseFieldInfo> TSQLiteTableInfo::CreateFieldInfo() const
{
    return TOwned<TBaseFieldInfo>(new TSQLiteFieldInfo);
}

void TSQLiteTableInfo::BeginUpdate()
{
    // The depth rises before the lists open, so their opening notifications are counted
    // rather than regenerating the script on the spot.
    if (FLockCount++ == 0) {
        // Changes a list's own open bracket has counted are still owed their regeneration.
        if (FListBrackets == 0)
            FUpdateCount = 0;
        // Only the outermost call opens the lists; nested calls just deepen FLockCount. EndUpdate
        // mirrors this by closing them when the depth is 1.
        ListsUpdate(true);
    }
}

void TSQLiteTableInfo::EndUpdate()
{
    // An EndUpdate without a matching BeginUpdate is ignored, so the depth cannot go below zero.
    if (FLockCount <= 0)
        return;
    // Closing the lists' brackets releases their held-back notifications, which still
    // count: the depth is 1 until they are out.
    if (FLockCount == 1)
        ListsUpdate(false);
    --FLockCount;
    // If a list bracket opened elsewhere is still pending, the count is kept and
    // ListBracketChanged settles it when that bracket closes.
    if (!HoldingScript() && FUpdateCount > 0) {
        // Reset before announcing, so that a listener which changes the table in response starts
        // from a clean count.
        FUpdateCount = 0;
        ScriptOutOfDate();
    }
}

// The one place that says which lists take part in update brackets. A child list missing here
// would not hold the script while its own bracket is open. Entries can be null, so callers check
// each one before using it.
std::array<TKivObjectListBase*, 7> TSQLiteTableInfo::OwnLists() const
{
    return {GetFields(),
            GetIndexes(),
            GetTriggers(),
            FPrimaryKeyColumns.get(),
            FUniqueConstraints.get(),
            FCheckConstraints.get(),
            FForeignKeys.get()};
}

void TSQLiteTableInfo::ListsUpdate(bool starting)
{
    for (TKivObjectListBase* list : OwnLists()) {
        if (!list)
            continue;
        if (starting)
            list->BeginUpdate();
        else
            list->EndUpdate();
    }
}

// Attaching and detaching share one loop and build the handler in the same way, so both always
// cover the same lists.
void TSQLiteTableInfo::ObserveListBrackets(bool observe)
{
    const TKivCollectionNotifyEvent handler(this, &TSQLiteTableInfo::ListBracketChanged);
    for (TKivObjectListBase* list : OwnLists()) {
        if (!list)
            continue;
        if (observe)
            list->AddObserver(handler);
        else
            list->RemoveObserver(handler);
    }
}

void TSQLiteTableInfo::ListBracketChanged(TObject*, TObject*, TKivCollectionNotification action)
{
    // A list delivers its additions and removals one by one even inside its bracket, and
    // each would rebuild the whole script: copying a wide design would cost the square of
    // its column count.
    if (action == vnBeginUpdate) {
        // Counts brackets over all lists together, since a single handler serves them all and
        // several lists can be open at once.
        ++FListBrackets;
    } else if (action == vnEndUpdate && FListBrackets > 0) {
        // The test above keeps the count from falling below zero when an end arrives without a
        // counted begin.
        --FListBrackets;
        // Only the last open bracket settles, and only if no lock is held. With one list bracketed
        // outside BeginUpdate, FListBrackets goes to 1, three additions raise FUpdateCount, and
        // the closing bracket brings FListBrackets back to 0 and marks the script stale once.
        if (!HoldingScript() && FUpdateCount > 0) {
            FUpdateCount = 0;
            ScriptOutOfDate();
        }
    }
}

// Decides whether the primary key is written as a table constraint or inside its column. Several
// key columns need the table form.
bool TSQLiteTableInfo::PrimaryKeyIsTableConstraint() const
{
    if (PrimaryKeyOnTable || FPrimaryKeyColumns->Count() > 1)
        return true;
    // In SQLite's grammar the column form of PRIMARY KEY takes no collation of its own, so a
    // single key column with a collation also needs the table form. A table without key columns
    // gives false unless PrimaryKeyOnTable is set.
    return FPrimaryKeyColumns->Count() == 1 && !FPrimaryKeyColumns->Items(0)->GetCollate().isEmpty();
}

void TSQLiteTableInfo::SetForeignKeys(TKivObjectListBase* value)
{
    CopyListFrom(*FForeignKeys, value);
}

void TSQLiteTableInfo::SetUniqueConstraints(TKivObjectListBase* value)
{
    CopyListFrom(*FUniqueConstraints, value);
}

void TSQLiteTableInfo::SetCheckConstraints(TKivObjectListBase* value)
{
    CopyListFrom(*FCheckConstraints, value);
}

void TSQLiteTableInfo::SetPrimaryKeyConstraintName(const QString& value)
{
    SetAndNotify(FPrimaryKeyConstraintName, value, QStringLiteral("PrimaryKeyConstraintName"));
}

void TSQLiteTableInfo::SetPrimaryKeyConflictClause(const QString& value)
{
    SetAndNotify(FPrimaryKeyConflictClause, value, QStringLiteral("PrimaryKeyConflictClause"));
}

void TSQLiteTableInfo::SetPrimaryKeyColumns(TKivObjectListBase* value)
{
    CopyListFrom(*FPrimaryKeyColumns, value);
}

void TSQLiteTableInfo::SetChangeScript(const QString& value)
{
    SetAndNotify(FChangeScript, value, QStringLiteral("ChangeScript"));
}

void TSQLiteTableInfo::SetLastChangeScript(const QString& value)
{
    SetAndNotify(FLastChangeScript, value, QStringLiteral("LastChangeScript"));
}

void TSQLiteTableInfo::SetWithoutRowID(bool value)
{
    SetAndNotify(FWithoutRowID, value, QStringLiteral("WithoutRowID"));
}

void TSQLiteTableInfo::SetStrict(bool value)
{
    SetAndNotify(FStrict, value, QStringLiteral("Strict"));
}

void TSQLiteTableInfo::SetIsShadow(bool value)
{
    SetAndNotify(FIsShadow, value, QStringLiteral("IsShadow"));
}

void TSQLiteTableInfo::SetChangeWarnings(const QString& value)
{
    SetAndNotify(FChangeWarnings, value, QStringLiteral("ChangeWarnings"));
}

// Builds the script on the first read after ScriptOutOfDate and returns the kept text from then
// on, so a batch of changes that nobody reads costs no generation. No notification is sent, as the
// change was announced when the script went stale. The returned reference shows later
// regenerations too.
const QString& TSQLiteTableInfo::GetGeneratedSQL() const
{
    if (FGeneratedSQLStale) {
        FGeneratedSQL = GenerateTableScript(this);
        // Cleared only after generation has succeeded, so an exception leaves the script marked
        // stale and the next read tries again.
        FGeneratedSQLStale = false;
    }
    return FGeneratedSQL;
}

void TSQLiteTableInfo::SetGeneratedSQL(const QString& value)
{
    // A script already announced as out of date is announced again: its readers may not
    // have read the text it replaces.
    if (std::exchange(FGeneratedSQLStale, false)) {
        // Assigned directly so that the announcement does not depend on whether the new text
        // differs from the old one.
        FGeneratedSQL = value;
        NotifyPropertyChanged(QStringLiteral("GeneratedSQL"));
        return;
    }
    SetAndNotify(FGeneratedSQL, value, QStringLiteral("GeneratedSQL"));
}

// Builds the text at once, for a single change outside any hold. The end of an update or list
// bracket uses ScriptOutOfDate instead, which defers the work.
void TSQLiteTableInfo::RegenerateSQL()
{
    SetGeneratedSQL(GenerateTableScript(this));
}

void TSQLiteTableInfo::ScriptOutOfDate()
{
    // The flag must be set before the announcement: a listener that reads GetGeneratedSQL in
    // response would otherwise receive the old text.
    FGeneratedSQLStale = true;
    NotifyPropertyChanged(QStringLiteral("GeneratedSQL"));
}

// One handler serves four lists, so the sender's address tells which property to announce. The
// announcement passes through NotifyPropertyChanged and so also refreshes the script or counts
// towards the hold.
void TSQLiteTableInfo::ConstraintsChanged(TObject* sender, TObject* item, TKivCollectionNotification action)
{
    TrackOwner(this, item, action);
    if (!IsContentChange(action))
        return;
    if (sender == FPrimaryKeyColumns.get())
        NotifyPropertyChanged(QStringLiteral("PrimaryKeyColumns"));
    else if (sender == FUniqueConstraints.get())
        NotifyPropertyChanged(QStringLiteral("UniqueConstraints"));
    else if (sender == FCheckConstraints.get())
        NotifyPropertyChanged(QStringLiteral("CheckConstraints"));
    else if (sender == FForeignKeys.get())
        NotifyPropertyChanged(QStringLiteral("ForeignKeys"));
}

// ---------------------------------------------------------------------------------------
// TSQLiteIndexInfo

TSQLiteIndexInfo::TSQLiteIndexInfo()
{
    GetIndexFields()->SetItemClass(&TSQLiteIndexFieldInfo::staticMetaObject);
}

TOwned<TBaseIndexFieldInfo> TSQLiteIndexInfo::CreateIndexFieldInfo() const
{
    return TOwned<TBaseIndexFieldInfo>(new TSQLiteIndexFieldInfo);
}

// A column shows its quoted name or, when it has none, its expression unquoted, because that is
// SQL text rather than an identifier. A named column a followed by the expression lower(b) reads
// as a, lower(b).
QString TSQLiteIndexInfo::GetIndexFieldsDisplay() const
{
    QStringList parts;
    TKivObjectList<TBaseIndexFieldInfo>* columns = GetIndexFields();
    for (int i = 0; i < columns->Count(); ++i) {
        const TBaseIndexFieldInfo* column = columns->Items(i);
        if (!column->GetFieldName().isEmpty()) {
            parts.append(QuoteIdentifierIfNeeded(column->GetFieldName()));
        } else if (const auto* sqliteColumn = dynamic_cast<const TSQLiteIndexFieldInfo*>(column)) {
            parts.append(sqliteColumn->GetExpression());
        } else {
            // An unnamed column of another type adds an empty part, so that the parts still match
            // the columns by position.
            parts.append(QString());
        }
    }
    return parts.join(QStringLiteral(", "));
}

// Uniqueness is one flag within the index options. Changing a copy and setting it back leaves the
// other flags alone and passes the change through SetOptions.
void TSQLiteIndexInfo::SetUnique(bool value)
{
    TMetadataIndexOptions options = GetOptions();
    options.setFlag(ixUnique, value);
    SetOptions(options);
}

void TSQLiteIndexInfo::SetWhere(const QString& value)
{
    SetAndNotify(FWhere, value, QStringLiteral("Where"));
}

// ---------------------------------------------------------------------------------------
// TSQLiteTriggerInfo

TSQLiteTriggerInfo::TSQLiteTriggerInfo() = default;

void TSQLiteTriggerInfo::SetColumns(const QStringList& value)
{
    if (SetAndNotify(FColumns, value, QStringLiteral("Columns")))
        NotifyPropertyChanged(QStringLiteral("ColumnsDisplay"));
}

QString TSQLiteTriggerInfo::GetColumnsDisplay() const
{
    return JoinIdentifierList(FColumns, false, u',');
}

void TSQLiteTriggerInfo::SetTriggerBody(const QString& value)
{
    SetAndNotify(FTriggerBody, value, QStringLiteral("TriggerBody"));
}

void TSQLiteTriggerInfo::SetWhenClause(const QString& value)
{
    SetAndNotify(FWhenClause, value, QStringLiteral("WhenClause"));
}

// Going from UPDATE OF to DELETE empties the column list, as only UPDATE OF takes columns. The
// comparison ignores ASCII case, so update of keeps them. Set the event before the columns, or a
// later switch to another event discards them.
void TSQLiteTriggerInfo::SetDatabaseEvent(const QString& value)
{
    if (!SetAndNotify(FDatabaseEvent, value, QStringLiteral("DatabaseEvent")))
        return;
    if (!SameTextAscii(value, UpdateOf))
        SetColumns({});
}

void TSQLiteTriggerInfo::SetTriggerAction(const QString& value)
{
    SetAndNotify(FTriggerAction, value, QStringLiteral("TriggerAction"));
}

void TSQLiteTriggerInfo::SetWhenExpression(const QString& value)
{
    SetAndNotify(FWhenExpression, value, QStringLiteral("WhenExpression"));
}

// ---------------------------------------------------------------------------------------
// TSQLiteViewInfo

TSQLiteViewInfo::TSQLiteViewInfo() : FTriggers(new TKivObjectList<TSQLiteTriggerInfo>)
{
    FTriggers->AddObserver(TKivCollectionNotifyEvent(this, &TSQLiteViewInfo::TriggersChanged));
}

TSQLiteViewInfo::~TSQLiteViewInfo()
{
    // The observer goes first, then the triggers, so freeing them reports nothing to this view.
    // With the lock count left at 1, any notification that still arrives here is only counted and
    // builds no script.
    FTriggers->RemoveObserver(TKivCollectionNotifyEvent(this, &TSQLiteViewInfo::TriggersChanged));
    FTriggers.reset();
    FLockCount = 1;
}

void TSQLiteViewInfo::NotifyPropertyChanged(const QString& propertyName)
{
    TBaseViewInfo::NotifyPropertyChanged(propertyName);
    if (propertyName == QLatin1String("References") || propertyName == QLatin1String("Owner"))
        return;
    // A view is held by its own lock alone; a bracket opened on its trigger list does not hold the
    // script as it does for a table.
    if (FLockCount > 0) {
        ++FUpdateCount;
        return;
    }
    // SetGeneratedSQL announces GeneratedSQL through this same method, so leaving that name out is
    // what stops the recursion.
    if (propertyName != QLatin1String("GeneratedSQL"))
        SetGeneratedSQL(GenerateViewScript(this));
}

void TSQLiteViewInfo::Clear()
{
    TBaseViewInfo::Clear();
    SetAsClause(QString());
    FTriggers->Clear();
}

// The view's statement precedes its triggers, because SQLite can create a trigger only on a view
// that already exists.
QString TSQLiteViewInfo::BuildDDL() const
{
    QString ddl = GetSQL() + u';' + CRLF;
    for (int i = 0; i < FTriggers->Count(); ++i)
        ddl += CRLF + FTriggers->Items(i)->GetSQL() + u';' + CRLF;
    return ddl;
}

void TSQLiteViewInfo::BeginUpdate()
{
    // Only the outermost call resets the count; a nested one would otherwise discard changes
    // already counted and the script would miss them.
    if (FLockCount == 0)
        FUpdateCount = 0;
    ++FLockCount;
}

void TSQLiteViewInfo::EndUpdate()
{
    if (FLockCount <= 0)
        return;
    --FLockCount;
    // The view's script is rebuilt right here, not marked stale as for a table. After two nested
    // BeginUpdate calls and three notifications, the first EndUpdate lowers the depth to 1 and
    // does nothing more, and the second builds the script once.
    if (FLockCount == 0 && FUpdateCount > 0) {
        FUpdateCount = 0;
        SetGeneratedSQL(GenerateViewScript(this));
    }
}

void TSQLiteViewInfo::SetColumns(const QStringList& value)
{
    if (SetAndNotify(FColumns, value, QStringLiteral("Columns")))
        NotifyPropertyChanged(QStringLiteral("ColumnsDisplay"));
}

QString TSQLiteViewInfo::GetColumnsDisplay() const
{
    return JoinIdentifierList(FColumns, false, u',');
}

void TSQLiteViewInfo::SetAsClause(const QString& value)
{
    SetAndNotify(FAsClause, value, QStringLiteral("AsClause"));
}

void TSQLiteViewInfo::SetTriggers(TKivObjectListBase* value)
{
    CopyListFrom(*FTriggers, value);
}

void TSQLiteViewInfo::SetChangeScript(const QString& value)
{
    SetAndNotify(FChangeScript, value, QStringLiteral("ChangeScript"));
}

void TSQLiteViewInfo::SetLastChangeScript(const QString& value)
{
    SetAndNotify(FLastChangeScript, value, QStringLiteral("LastChangeScript"));
}

void TSQLiteViewInfo::SetGeneratedSQL(const QString& value)
{
    SetAndNotify(FGeneratedSQL, value, QStringLiteral("GeneratedSQL"));
}

void TSQLiteViewInfo::TriggersChanged(TObject*, TObject* item, TKivCollectionNotification action)
{
    TrackOwner(this, item, action);
    if (IsContentChange(action))
        NotifyPropertyChanged(QStringLiteral("Triggers"));
}

// ---------------------------------------------------------------------------------------
// TSQLiteVirtualTableInfo

TSQLiteVirtualTableInfo::TSQLiteVirtualTableInfo() : FFields(new TKivObjectList<TBaseFieldInfo>)
{
    FFields->AddObserver(TKivCollectionNotifyEvent(this, &TSQLiteVirtualTableInfo::FieldsChanged));
}

TSQLiteVirtualTableInfo::~TSQLiteVirtualTableInfo()
{
    // Same order as for a view: detach, free the columns, then leave the lock count at 1 so that
    // late notifications do not generate a script.
    FFields->RemoveObserver(TKivCollectionNotifyEvent(this, &TSQLiteVirtualTableInfo::FieldsChanged));
    FFields.reset();
    FLockCount = 1;
}

// Every property except GeneratedSQL leads to a rebuild here, or to a count while locked. The
// exception prevents endless recursion through SetGeneratedSQL.
void TSQLiteVirtualTableInfo::NotifyPropertyChanged(const QString& propertyName)
{
    TMetadataBaseItem::NotifyPropertyChanged(propertyName);
    if (FLockCount > 0) {
        ++FUpdateCount;
        return;
    }
    if (propertyName != QLatin1String("GeneratedSQL"))
        SetGeneratedSQL(GenerateCreateVirtualTable(this));
}

void TSQLiteVirtualTableInfo::Clear()
{
    TMetadataBaseItem::Clear();
    SetSQL(QString());
    SetTableName(QString());
    FFields->Clear();
    SetModuleArguments(QString());
    SetModuleName(QString());
}

// A virtual table is a single statement: SQLite allows neither indexes nor triggers on it, so
// nothing follows. The text comes from the SQL property, not from the generated script.
QString TSQLiteVirtualTableInfo::BuildDDL() const
{
    return FSQL + u';' + CRLF;
}

void TSQLiteVirtualTableInfo::BeginUpdate()
{
    if (FLockCount == 0) {
        FUpdateCount = 0;
        FFields->BeginUpdate();
    }
    ++FLockCount;
}

void TSQLiteVirtualTableInfo::EndUpdate()
{
    if (FLockCount <= 0)
        return;
    // The list's bracket closes while the depth is still 1, so notifications released by closing
    // are counted and covered by the single rebuild below.
    if (FLockCount == 1)
        FFields->EndUpdate();
    --FLockCount;
    if (FLockCount == 0 && FUpdateCount > 0) {
        FUpdateCount = 0;
        SetGeneratedSQL(GenerateCreateVirtualTable(this));
    }
}

void TSQLiteVirtualTableInfo::SetTableName(const QString& value)
{
    SetAndNotify(FTableName, value, QStringLiteral("TableName"));
}

void TSQLiteVirtualTableInfo::SetModuleName(const QString& value)
{
    SetAndNotify(FModuleName, value, QStringLiteral("ModuleName"));
}

void TSQLiteVirtualTableInfo::SetModuleArguments(const QString& value)
{
    SetAndNotify(FModuleArguments, value, QStringLiteral("ModuleArguments"));
}

void TSQLiteVirtualTableInfo::SetChangeScript(const QString& value)
{
    SetAndNotify(FChangeScript, value, QStringLiteral("ChangeScript"));
}

void TSQLiteVirtualTableInfo::SetLastChangeScript(const QString& value)
{
    SetAndNotify(FLastChangeScript, value, QStringLiteral("LastChangeScript"));
}

void TSQLiteVirtualTableInfo::SetChangeScript1(const QString& value)
{
    SetAndNotify(FChangeScript1, value, QStringLiteral("ChangeScript1"));
}

void TSQLiteVirtualTableInfo::SetChangeScript2(const QString& value)
{
    SetAndNotify(FChangeScript2, value, QStringLiteral("ChangeScript2"));
}

void TSQLiteVirtualTableInfo::SetOldTableName(const QString& value)
{
    SetAndNotify(FOldTableName, value, QStringLiteral("OldTableName"));
}

void TSQLiteVirtualTableInfo::SetSQL(const QString& value)
{
    SetAndNotify(FSQL, value, QStringLiteral("SQL"));
}

void TSQLiteVirtualTableInfo::SetGeneratedSQL(const QString& value)
{
    SetAndNotify(FGeneratedSQL, value, QStringLiteral("GeneratedSQL"));
}

void TSQLiteVirtualTableInfo::FieldsChanged(TObject*, TObject* item, TKivCollectionNotification action)
{
    TrackOwner(this, item, action);
    if (IsContentChange(action))
        NotifyPropertyChanged(QStringLiteral("Fields"));
}

// ---------------------------------------------------------------------------------------
// TAttachedDatabase

TAttachedDatabase::TAttachedDatabase()
    : FTables(new TKivObjectList<TBaseTableInfo>(false)),
      FUserTables(new TKivObjectList<TBaseTableInfo>(false)), FSystemTables(new TSystemTableInfoList(false)),
      FViews(new TKivObjectList<TBaseViewInfo>(false)),
      FVirtualTables(new TKivObjectList<TSQLiteVirtualTableInfo>(false)),
      FShadowTables(new TKivObjectList<TSQLiteTableInfo>(false))
{}

// The constructor attaches no observers, so there is nothing to detach and the members can simply
// be destroyed.
TAttachedDatabase::~TAttachedDatabase() = default;

// ---------------------------------------------------------------------------------------

void ValidateVirtualTableDesign(const TSQLiteVirtualTableInfo* tableInfo, QStringList& errors)
{
    // A null table adds no error. Messages are appended without clearing the list, so one list can
    // gather the results of several checks.
    if (!tableInfo)
        return;
    // Blanks are trimmed first, so a name made only of spaces counts as missing. The two checks
    // are independent: a blank table name and a blank module name give two messages.
    if (TrimBlanks(tableInfo->GetTableName()).isEmpty())
        errors.append(QStringLiteral("A virtual table name is required."));
    if (TrimBlanks(tableInfo->GetModuleName()).isEmpty())
        errors.append(QStringLiteral("A module name is required."));
}

// Makes the index column class known to the class registry through its meta-object.
// FinalizeSQLite3Metadata withdraws this same registration, so the two calls belong together and a
// class added here must be added there too.
void InitializeSQLite3Metadata()
{
    RegisterClass(&TSQLiteIndexFieldInfo::staticMetaObject);
}

void FinalizeSQLite3Metadata()
{
    UnregisterClass(&TSQLiteIndexFieldInfo::staticMetaObject);
}
