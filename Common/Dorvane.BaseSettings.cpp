/*
 * Holds the general settings, their defaults and the rules applied when one is changed. Most
 * setters pass field, new value and property name to SetAndNotify, so listeners learn of a change
 * by name. The type mappings and file associations are lists owned by the settings; observers
 * attached in the constructor turn their changes into property notifications, and a change in the
 * associations also rebuilds the default database extensions. GetValues and SetValues keep a small
 * key=value store inside one string list, which is itself a setting.
 */
#include "Dorvane.BaseSettings.h"

#include "Dorvane.FileTypeTools.h"

#include "Kiv.System.Rtti.h"

#include <algorithm>
#include <array>

namespace {

// One row of the built-in template tables. In the trigger table Body holds only the timing words,
// and Trigger supplies the rest.
struct TCodeTemplate
{
    // Taken literally, including a trailing blank as in "i ".
    const char* Shortcut;
    const char* Description;
    const char* Body; // lines joined by '\n'
};

// Builds the body shared by the nine trigger templates: "BEFORE DELETE" gives "CREATE TRIGGER | ",
// "BEFORE DELETE", "ON", "BEGIN", an empty line and "END;" on six lines.
QString Trigger(const char* timing)
{
    return QStringLiteral("CREATE TRIGGER | \n%1\nON\nBEGIN\n\nEND;").arg(QLatin1String(timing));
}

} // namespace

// Already free of repeats and in the order SetDefaultDBExtensions produces, so the constructor can
// store it without going through that setter.
QStringList DefaultDBExtensionList()
{
    return {QStringLiteral(".db"), QStringLiteral(".db3"), QStringLiteral(".dbsqlite"),
            QStringLiteral(".sqlite"), QStringLiteral(".sqlite3")};
}

// Joins the three tables into one text of 46 templates. The first comes out as "[atr | ALTER TABLE
// RENAME]", a line break, then "ALTER TABLE | RENAME TO ;". The bar in the header separates
// shortcut from description, while a bar in the body is part of the template.
QString DefaultCodeTemplates()
{
    // The array size must equal the number of rows: a larger one would leave rows of null
    // pointers, each listed as an empty "[ | ]" template.
    static constexpr std::array<TCodeTemplate, 12> Before{{
        {"atr", "ALTER TABLE RENAME", "ALTER TABLE | RENAME TO ;"},
        {"ata", "ALTER TABLE ADD COLUMN", "ALTER TABLE | ADD COLUMN ;"},
        {"an", "ANALYZE", "ANALYZE |"},
        {"ad", "ATTACH DATABASE", "ATTACH DATABASE | AS ;"},
        {"bt", "BEGIN TRANSACTION", "BEGIN TRANSACTION;"},
        {"ct", "COMMIT TRANSACTION", "COMMIT TRANSACTION;"},
        {"ci", "CREATE INDEX", "CREATE INDEX | ON ( );"},
        {"cui", "CREATE UNIQUE INDEX", "CREATE UNIQUE INDEX | ON ( );"},
        {"crt", "CREATE TABLE", "CREATE TABLE | ( );"},
        {"cta", "CREATE TABLE AS", "CREATE TABLE | AS SELECT ;"},
        {"ctt", "CREATE TEMPORARY TABLE", "CREATE TEMPORARY TABLE | ( );"},
        {"ctta", "CREATE TEMPORARY TABLE AS", "CREATE TEMPORARY TABLE | AS SELECT ;"},
    }};
    // Kept apart because these rows need Trigger to build their bodies; their place between the
    // other two tables fixes their place in the text.
    static constexpr std::array<TCodeTemplate, 9> Triggers{{
        {"ctbd", "CREATE TRIGGER BEFORE DELETE", "BEFORE DELETE"},
        {"ctbi", "CREATE TRIGGER BEFORE INSERT", "BEFORE INSERT"},
        {"ctbu", "CREATE TRIGGER BEFORE UPDATE OF", "BEFORE UPDATE OF"},
        {"ctad", "CREATE TRIGGER AFTER DELETE", "AFTER DELETE"},
        {"ctai", "CREATE TRIGGER AFTER INSERT", "AFTER INSERT"},
        {"ctau", "CREATE TRIGGER AFTER UPDATE OF", "AFTER UPDATE OF"},
        {"ctid", "CREATE TRIGGER INSTEAD OF DELETE", "INSTEAD OF DELETE"},
        {"ctii", "CREATE TRIGGER INSTEAD OF INSERT", "INSTEAD OF INSERT"},
        {"ctiu", "CREATE TRIGGER INSTEAD OF UPDATE OF", "INSTEAD OF UPDATE OF"},
    }};
    // The two insert shortcuts carry a second blank before the bar in their headers.
    static constexpr std::array<TCodeTemplate, 25> After{{
        {"fer", "FOR EACH ROW", "FOR EACH ROW"},
        {"cv", "CREATE VIEW", "CREATE VIEW | AS\nSELECT ;"},
        {"cvt", "CREATE VIRTUAL TABLE", "CREATE VIRTUAL TABLE |\nUSING  ( );"},
        {"rt", "ROLLBACK TRANSACTION", "ROLLBACK TRANSACTION;"},
        {"df", "DELETE FROM", "DELETE FROM |\nWHERE ;"},
        {"dd", "DETACH DATABASE", "DETACH DATABASE | ;"},
        {"dt", "DROP TABLE", "DROP TABLE | ;"},
        {"di", "DROP INDEX", "DROP INDEX | ;"},
        {"dtr", "DROP TRIGGER", "DROP TRIGGER | ;"},
        {"dv", "DROP VIEW", "DROP VIEW | ;"},
        {"et", "END TRANSACTION", "END TRANSACTION;"},
        {"ex", "EXPLAIN", "EXPLAIN | ;"},
        {"i ", "INSERT", "INSERT INTO\n  | ( )\nVALUES\n  ( );"},
        {"ir ", "INSERT OR REPLACE", "INSERT OR REPLACE INTO\n  | ( )\nVALUES\n  ( );"},
        {"ie", "IF EXISTS", "IF EXISTS"},
        {"ine", "IF NOT EXISTS", "IF NOT EXISTS"},
        {"pg", "PRAGMA", "PRAGMA | ;"},
        {"re", "REINDEX", "REINDEX | ;"},
        {"rs", "RELEASE SAVEPOINT", "RELEASE SAVEPOINT | ;"},
        {"rts", "ROLLBACK TO SAVEPOINT", "ROLLBACK TRANSACTION TO SAVEPOINT | ;"},
        {"scf", "SELECT COUNT FROM", "SELECT COUNT(*) FROM | ;"},
        {"ssf", "SELECT * FROM", "SELECT * FROM | ;"},
        {"sv", "SAVEPOINT", "SAVEPOINT | ;"},
        {"ut", "UPDATE TABLE", "UPDATE |\nSET\nWHERE ;"},
        {"vc", "VACUUM", "VACUUM;"},
    }};
    QStringList templates;
    // All three texts are filled in by one arg call, so a percent sign with a digit inside a body
    // would not be taken for a placeholder.
    const auto add = [&templates](const char* shortcut, const char* description, const QString& body) {
        templates.append(
            QStringLiteral("[%1 | %2]\n%3").arg(QLatin1String(shortcut), QLatin1String(description), body));
    };
    for (const TCodeTemplate& t : Before)
        add(t.Shortcut, t.Description, QLatin1String(t.Body));
    for (const TCodeTemplate& t : Triggers)
        add(t.Shortcut, t.Description, Trigger(t.Body));
    for (const TCodeTemplate& t : After)
        add(t.Shortcut, t.Description, QLatin1String(t.Body));
    // An empty line parts the templates, but trigger bodies contain one too, so only the bracketed
    // header marks a new template. Line ends are converted last, on the whole text; a body that
    // already held "\r\n" would end up with a doubled carriage return.
    return templates.join(QStringLiteral("\n\n")).replace(u'\n', QStringLiteral("\r\n"));
}

// Creates both lists before observing them, then gives a few fields their starting values
// directly, without notifications. SetDefaults sets the full range.
TDorvaneBaseSettings::TDorvaneBaseSettings()
    : FTypeMappings(MakeOwned<TDLTypeMappingsExt>()), FFileAssociations(MakeOwned<TFileAssociationList>())
{
    FTypeMappings->AddObserver(TKivCollectionNotifyEvent(this, &TDorvaneBaseSettings::TypeMappingsChanged));
    FFileAssociations->AddObserver(
        TKivCollectionNotifyEvent(this, &TDorvaneBaseSettings::FileAssociationsChanged));
    // These six starting values equal the ones in SetDefaults; change both places together.
    FRememberOpenDatabases = true;
    FUseDefaultAlias = true;
    FCapitalization = cpUpperCase;
    FQuoteChars = qcBrackets;
    FCheckUpdateDays = 14;
    FDefaultDBExtensions = DefaultDBExtensionList();
}

// Detaches the observers while the whole object still exists, so that nothing the lists report
// during their own destruction can call back into it. Each handler is built from the same object
// and method as in the constructor.
TDorvaneBaseSettings::~TDorvaneBaseSettings()
{
    FFileAssociations->RemoveObserver(
        TKivCollectionNotifyEvent(this, &TDorvaneBaseSettings::FileAssociationsChanged));
    FTypeMappings->RemoveObserver(
        TKivCollectionNotifyEvent(this, &TDorvaneBaseSettings::TypeMappingsChanged));
}

// Puts the settings named here back to their defaults. Others, such as the recent lists, the page
// setups, the default encryption key and the file associations, keep their current values.
void TDorvaneBaseSettings::SetDefaults()
{
    SetAutoRefreshData(true);
    SetRememberOpenDatabases(true);
    SetUseDefaultAlias(true);
    SetCapitalization(cpUpperCase);
    SetQuoteChars(qcBrackets);
    SetRestoreQuotingStyle(false);
    SetTableRestructureMode(trmAlterTable);
    SetCheckUpdateDays(14);
    SetCodeCompletionEnabled(true);
    SetCodeCompletionAutoInvoke(true);
    SetCodeCompletionDelay(1000);
    SetCodeTemplateEnabled(true);
    SetCodeTemplates(DefaultCodeTemplates());
    SetLanguage(QStringLiteral("English"));
    SetRememberEncryptionKeys(false);
    // The defaults are gathered in a local list, so the observed list receives them through one
    // Assign and is then sorted.
    TDLTypeMappings defaults;
    AddDefaultTypeMappings(defaults);
    FTypeMappings->Assign(defaults);
    FTypeMappings->Sort();
    // The six fields from here on are written directly, without a notification for each.
    FAutoInstallGenericCollations = false;
    FTimeType = ttText;
    FNumTimeType = ntJulianDay;
    FGuidType = gtBlob;
    FBooleanTrueValues = QStringLiteral("1;true;t");
    FBooleanFalseValues = QStringLiteral("0;false;f");
    // Association extensions come back at the list's next notification.
    SetDefaultDBExtensions(DefaultDBExtensionList());
}

// The pattern for the plain setters below: the text passed along is the property name that
// listeners receive, so it has to stay in step with the name they bind to.
void TDorvaneBaseSettings::SetLanguage(const QString& value)
{
    SetAndNotify(FLanguage, value, QStringLiteral("Language"));
}

void TDorvaneBaseSettings::SetGridPageSetup(const QString& value)
{
    SetAndNotify(FGridPageSetup, value, QStringLiteral("GridPageSetup"));
}

void TDorvaneBaseSettings::SetEditorPageSetup(const QString& value)
{
    SetAndNotify(FEditorPageSetup, value, QStringLiteral("EditorPageSetup"));
}

void TDorvaneBaseSettings::SetRememberOpenDatabases(bool value)
{
    SetAndNotify(FRememberOpenDatabases, value, QStringLiteral("RememberOpenDatabases"));
}

void TDorvaneBaseSettings::SetRememberEncryptionKeys(bool value)
{
    SetAndNotify(FRememberEncryptionKeys, value, QStringLiteral("RememberEncryptionKeys"));
}

void TDorvaneBaseSettings::SetSortDatabases(bool value)
{
    SetAndNotify(FSortDatabases, value, QStringLiteral("SortDatabases"));
}

void TDorvaneBaseSettings::SetOpenExportedFile(bool value)
{
    SetAndNotify(FOpenExportedFile, value, QStringLiteral("OpenExportedFile"));
}

void TDorvaneBaseSettings::SetUseDefaultAlias(bool value)
{
    SetAndNotify(FUseDefaultAlias, value, QStringLiteral("UseDefaultAlias"));
}

void TDorvaneBaseSettings::SetOpenDatabasesAsReadOnly(bool value)
{
    SetAndNotify(FOpenDatabasesAsReadOnly, value, QStringLiteral("OpenDatabasesAsReadOnly"));
}

void TDorvaneBaseSettings::SetAlwaysShowOpenOptionsDialog(bool value)
{
    SetAndNotify(FAlwaysShowOpenOptionsDialog, value, QStringLiteral("AlwaysShowOpenOptionsDialog"));
}

void TDorvaneBaseSettings::SetCapitalization(TCapitalization value)
{
    SetAndNotify(FCapitalization, value, QStringLiteral("Capitalization"));
}

void TDorvaneBaseSettings::SetQuoteChars(TQuoteChars value)
{
    SetAndNotify(FQuoteChars, value, QStringLiteral("QuoteChars"));
}

void TDorvaneBaseSettings::SetRestoreQuotingStyle(bool value)
{
    SetAndNotify(FRestoreQuotingStyle, value, QStringLiteral("RestoreQuotingStyle"));
}

void TDorvaneBaseSettings::SetTableRestructureMode(TTableRestructureMode value)
{
    SetAndNotify(FTableRestructureMode, value, QStringLiteral("TableRestructureMode"));
}

void TDorvaneBaseSettings::SetDefaultEncryptionKey(const QString& value)
{
    // The unresolved key belongs to the previous value, so it is cleared only when SetAndNotify
    // returns true.
    if (SetAndNotify(FDefaultEncryptionKey, value, QStringLiteral("DefaultEncryptionKey")))
        FUnresolvedDefaultKey.clear();
}

void TDorvaneBaseSettings::SetSQLiteLibrary(const QString& value)
{
    SetAndNotify(FSQLiteLibrary, value, QStringLiteral("SQLiteLibrary"));
}

void TDorvaneBaseSettings::SetShowRecordNumbers(bool value)
{
    SetAndNotify(FShowRecordNumbers, value, QStringLiteral("ShowRecordNumbers"));
}

void TDorvaneBaseSettings::SetShowRowid(bool value)
{
    SetAndNotify(FShowRowid, value, QStringLiteral("ShowRowid"));
}

void TDorvaneBaseSettings::SetAutoRefreshData(bool value)
{
    SetAndNotify(FAutoRefreshData, value, QStringLiteral("AutoRefreshData"));
}

void TDorvaneBaseSettings::SetRecentDatabases(const QStringList& value)
{
    SetAndNotify(FRecentDatabases, value, QStringLiteral("RecentDatabases"));
}

void TDorvaneBaseSettings::SetRecentSQLScripts(const QStringList& value)
{
    SetAndNotify(FRecentSQLScripts, value, QStringLiteral("RecentSQLScripts"));
}

void TDorvaneBaseSettings::SetRecentScripts(const QStringList& value)
{
    SetAndNotify(FRecentScripts, value, QStringLiteral("RecentScripts"));
}

void TDorvaneBaseSettings::SetCodeCompletionEnabled(bool value)
{
    SetAndNotify(FCodeCompletionEnabled, value, QStringLiteral("CodeCompletionEnabled"));
}

void TDorvaneBaseSettings::SetCodeCompletionAutoInvoke(bool value)
{
    SetAndNotify(FCodeCompletionAutoInvoke, value, QStringLiteral("CodeCompletionAutoInvoke"));
}

void TDorvaneBaseSettings::SetCodeCompletionDelay(int value)
{
    SetAndNotify(FCodeCompletionDelay, value, QStringLiteral("CodeCompletionDelay"));
}

void TDorvaneBaseSettings::SetCodeTemplateEnabled(bool value)
{
    SetAndNotify(FCodeTemplateEnabled, value, QStringLiteral("CodeTemplateEnabled"));
}

// Takes the whole template text at once, in the form DefaultCodeTemplates produces.
void TDorvaneBaseSettings::SetCodeTemplates(const QString& value)
{
    SetAndNotify(FCodeTemplates, value, QStringLiteral("CodeTemplates"));
}

void TDorvaneBaseSettings::SetAutoInstallGenericCollations(bool value)
{
    SetAndNotify(FAutoInstallGenericCollations, value, QStringLiteral("AutoInstallGenericCollations"));
}

void TDorvaneBaseSettings::SetTimeType(TTimeType value)
{
    SetAndNotify(FTimeType, value, QStringLiteral("TimeType"));
}

void TDorvaneBaseSettings::SetNumTimeType(TNumTimeType value)
{
    SetAndNotify(FNumTimeType, value, QStringLiteral("NumTimeType"));
}

void TDorvaneBaseSettings::SetGuidType(TGuidType value)
{
    SetAndNotify(FGuidType, value, QStringLiteral("GuidType"));
}

// Stored as one text; the semicolons are not interpreted here.
void TDorvaneBaseSettings::SetBooleanTrueValues(const QString& value)
{
    SetAndNotify(FBooleanTrueValues, value, QStringLiteral("BooleanTrueValues"));
}

void TDorvaneBaseSettings::SetBooleanFalseValues(const QString& value)
{
    SetAndNotify(FBooleanFalseValues, value, QStringLiteral("BooleanFalseValues"));
}

// Announced as "Properties", without the "Stored" of the method name.
void TDorvaneBaseSettings::SetStoredProperties(const QStringList& value)
{
    SetAndNotify(FStoredProperties, value, QStringLiteral("Properties"));
}

// Announced as "Values". SetValues also ends here, so each change to a single key is reported as a
// change of the whole list.
void TDorvaneBaseSettings::SetStoredValues(const QStringList& value)
{
    SetAndNotify(FStoredValues, value, QStringLiteral("Values"));
}

// Copies the mappings into the owned list, whose address stays the same for those holding it. No
// notification is sent from here: the list reports the change to TypeMappingsChanged, which sends
// it.
void TDorvaneBaseSettings::SetTypeMappings(const TDLTypeMappingsExt* value)
{
    // The pointer test comes before the comparison, so the list is never assigned to itself; equal
    // content is skipped to avoid a needless change report.
    if (!value || value == FTypeMappings.get() || ComparePublishedProperties(value, FTypeMappings.get()))
        return;
    FTypeMappings->Assign(*value);
}

// Entry point for callers that hold only the base list type. A list of another class becomes null
// in the cast and is ignored by SetTypeMappings.
void TDorvaneBaseSettings::SetTypeMappingsObject(TKivObjectListBase* value)
{
    SetTypeMappings(dynamic_cast<const TDLTypeMappingsExt*>(value));
}

void TDorvaneBaseSettings::SetCheckUpdateDays(int value)
{
    // Negative input is raised to the lowest value, so -3 is stored as 0.
    SetAndNotify(FCheckUpdateDays, std::max(value, 0), QStringLiteral("CheckUpdateDays"));
}

// Brings the list into one fixed form before comparing and storing, so the same extensions given
// in another order do not count as a change. For example .SQLite, .db, .sqlite becomes .db,
// .SQLite.
void TDorvaneBaseSettings::SetDefaultDBExtensions(const QStringList& value)
{
    QStringList sorted;
    for (const QString& extension : value) {
        // The first spelling met is the one kept.
        if (!sorted.contains(extension, Qt::CaseInsensitive))
            sorted.append(extension);
    }
    // Ignores letter case like the test for repeats above, so upper-case extensions are not sorted
    // ahead of the others.
    std::stable_sort(sorted.begin(), sorted.end(), [](const QString& a, const QString& b) {
        return a.compare(b, Qt::CaseInsensitive) < 0;
    });
    SetAndNotify(FDefaultDBExtensions, sorted, QStringLiteral("DefaultDBExtensions"));
}

// Replaces the entries of the owned list with copies; null leaves it empty.
void TDorvaneBaseSettings::SetFileAssociations(const TFileAssociationList* value)
{
    // Assigning the list to itself must skip the copy, since Clear would remove the entries about
    // to be read.
    if (value != FFileAssociations.get()) {
        // Brackets the clearing and refilling as one update of the list; EndUpdate has to follow
        // on every path.
        FFileAssociations->BeginUpdate();
        FFileAssociations->Clear();
        if (value) {
            // New objects are created because the list owns its entries and the source keeps its
            // own.
            for (int i = 0; i < value->Count(); ++i)
                FFileAssociations->Add(
                    MakeOwned<TFileAssociation>(value->Items(i)->Extension(), value->Items(i)->Selected()));
        }
        FFileAssociations->EndUpdate();
    }
    // Sent even when the list was assigned to itself and nothing was copied.
    NotifyPropertyChanged(QStringLiteral("FileAssociations"));
}

// As with the type mappings, a list of another class arrives as null, but here that empties the
// associations.
void TDorvaneBaseSettings::SetFileAssociationsObject(TKivObjectListBase* value)
{
    SetFileAssociations(dynamic_cast<const TFileAssociationList*>(value));
}

// Searches the stored lines from the top and returns what follows the first "=" after the key.
// With the line "Path=a=b", the key "path" gives "a=b".
QString TDorvaneBaseSettings::GetValues(const QString& key) const
{
    // With "=" as part of the prefix, the key "Width" does not match a line such as "WidthMax=5".
    const QString prefix = key + u'=';
    for (const QString& line : FStoredValues) {
        if (line.startsWith(prefix, Qt::CaseInsensitive))
            return line.mid(prefix.size());
    }
    return QString();
}

// Replaces, adds or removes the line of one key, matching it as GetValues does. A key must not
// contain "=": "a=b" with value "c" would be stored as "a=b=c" and also be found under "a" as
// "b=c".
void TDorvaneBaseSettings::SetValues(const QString& key, const QString& value)
{
    const QString prefix = key + u'=';
    // Works on a copy, because SetStoredValues needs the old list still in the field to tell
    // whether anything changed.
    QStringList lines = FStoredValues;
    const auto found = std::find_if(lines.begin(), lines.end(), [&](const QString& line) {
        return line.startsWith(prefix, Qt::CaseInsensitive);
    });
    // An empty value is never written as "key="; the line is removed instead, and removing an
    // absent key leaves the list as it was.
    if (value.isEmpty()) {
        if (found != lines.end())
            lines.erase(found);
    } else if (found != lines.end()) {
        *found = key + u'=' + value;
    } else {
        // New keys go to the end; an existing one keeps its position but takes the letter case of
        // the key passed in.
        lines.append(key + u'=' + value);
    }
    SetStoredValues(lines);
}

// Observer of the type mappings: passes on the two modification actions as a property change and
// drops the others.
void TDorvaneBaseSettings::TypeMappingsChanged(TObject*, TObject*, TKivCollectionNotification action)
{
    if (action == vnModified || action == vnListModified)
        NotifyPropertyChanged(QStringLiteral("TypeMappings"));
}

// Observer of the file associations. The extensions are rebuilt for every action, the property
// change is sent only for the two modification actions.
void TDorvaneBaseSettings::FileAssociationsChanged(TObject*, TObject*, TKivCollectionNotification action)
{
    // Done first, so listeners to "FileAssociations" already find matching extensions.
    RebuildDefaultDBExtensions();
    if (action == vnModified || action == vnListModified)
        NotifyPropertyChanged(QStringLiteral("FileAssociations"));
}

// Starts again from the built-in extensions and adds those of the associations, whether selected
// or not. Extensions set by other means are lost here.
void TDorvaneBaseSettings::RebuildDefaultDBExtensions()
{
    // The built-in ones come first, so their spelling wins: an association for ".DB" is dropped in
    // favour of ".db".
    QStringList extensions = DefaultDBExtensionList();
    for (int i = 0; i < FFileAssociations->Count(); ++i)
        extensions.append(FFileAssociations->Items(i)->Extension());
    // The setter removes repeats, sorts and notifies; it does not touch the associations, so this
    // cannot trigger itself again.
    SetDefaultDBExtensions(extensions);
}
