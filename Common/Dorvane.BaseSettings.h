// The persisted general settings: every published property is one key of the settings
// file, and every change is announced by its name to the observers. The application's
// settings object derives from this class and adds the interface settings.
#pragma once

#include "Dorvane.BaseSettings.Intf.h"
#include "Dorvane.FileAssociations.h"

#include "Kiv.Binding.PersistedProperties.Intf.h"
#include "Kiv.DbCommon.TypeMappingExt.h"
#include "Kiv.KeyValueSettings.Intf.h"
#include "Kiv.System.NotifyProperty.h"

#include <QString>
#include <QStringList>

// The keys of the settings objects that the JSON form writes (in this order). Main thread.
class TDorvaneBaseSettings : public TNotifyPropertyChanged,
                             public IDorvaneBaseSettings,
                             public IKeyValueSettings,
                             public IPersistedProperties
{
    Q_OBJECT
    Q_PROPERTY(QString Language READ GetLanguage WRITE SetLanguage)
    Q_PROPERTY(QString GridPageSetup READ GetGridPageSetup WRITE SetGridPageSetup)
    Q_PROPERTY(QString EditorPageSetup READ GetEditorPageSetup WRITE SetEditorPageSetup)
    Q_PROPERTY(QStringList StoredProperties READ GetStoredProperties WRITE SetStoredProperties)
    Q_PROPERTY(QStringList StoredValues READ GetStoredValues WRITE SetStoredValues)
    Q_PROPERTY(bool RememberOpenDatabases READ GetRememberOpenDatabases WRITE SetRememberOpenDatabases)
    Q_PROPERTY(bool RememberEncryptionKeys READ GetRememberEncryptionKeys WRITE SetRememberEncryptionKeys)
    Q_PROPERTY(bool SortDatabases READ GetSortDatabases WRITE SetSortDatabases)
    Q_PROPERTY(bool OpenExportedFile READ GetOpenExportedFile WRITE SetOpenExportedFile)
    Q_PROPERTY(bool UseDefaultAlias READ GetUseDefaultAlias WRITE SetUseDefaultAlias)
    Q_PROPERTY(bool OpenDatabasesAsReadOnly READ GetOpenDatabasesAsReadOnly WRITE SetOpenDatabasesAsReadOnly)
    Q_PROPERTY(bool AlwaysShowOpenOptionsDialog READ GetAlwaysShowOpenOptionsDialog WRITE
                   SetAlwaysShowOpenOptionsDialog)
    Q_PROPERTY(TCapitalization Capitalization READ GetCapitalization WRITE SetCapitalization)
    Q_PROPERTY(TQuoteChars QuoteChars READ GetQuoteChars WRITE SetQuoteChars)
    Q_PROPERTY(bool RestoreQuotingStyle READ GetRestoreQuotingStyle WRITE SetRestoreQuotingStyle)
    Q_PROPERTY(
        TTableRestructureMode TableRestructureMode READ GetTableRestructureMode WRITE SetTableRestructureMode)
    Q_PROPERTY(QString DefaultEncryptionKey READ GetDefaultEncryptionKey WRITE SetDefaultEncryptionKey)
    Q_PROPERTY(QString SQLiteLibrary READ GetSQLiteLibrary WRITE SetSQLiteLibrary)
    Q_PROPERTY(TKivObjectListBase* TypeMappings READ GetTypeMappingsObject WRITE SetTypeMappingsObject)
    Q_PROPERTY(int CheckUpdateDays READ GetCheckUpdateDays WRITE SetCheckUpdateDays)
    Q_PROPERTY(bool ShowRecordNumbers READ GetShowRecordNumbers WRITE SetShowRecordNumbers)
    Q_PROPERTY(bool ShowRowid READ GetShowRowid WRITE SetShowRowid)
    Q_PROPERTY(bool AutoRefreshData READ GetAutoRefreshData WRITE SetAutoRefreshData)
    Q_PROPERTY(QStringList RecentDatabases READ GetRecentDatabases WRITE SetRecentDatabases)
    Q_PROPERTY(QStringList RecentSQLScripts READ GetRecentSQLScripts WRITE SetRecentSQLScripts)
    Q_PROPERTY(QStringList RecentScripts READ GetRecentScripts WRITE SetRecentScripts)
    Q_PROPERTY(QStringList DefaultDBExtensions READ GetDefaultDBExtensions WRITE SetDefaultDBExtensions)
    Q_PROPERTY(
        TKivObjectListBase* FileAssociations READ GetFileAssociationsObject WRITE SetFileAssociationsObject)
    Q_PROPERTY(bool CodeCompletionEnabled READ GetCodeCompletionEnabled WRITE SetCodeCompletionEnabled)
    Q_PROPERTY(
        bool CodeCompletionAutoInvoke READ GetCodeCompletionAutoInvoke WRITE SetCodeCompletionAutoInvoke)
    Q_PROPERTY(int CodeCompletionDelay READ GetCodeCompletionDelay WRITE SetCodeCompletionDelay)
    Q_PROPERTY(bool CodeTemplateEnabled READ GetCodeTemplateEnabled WRITE SetCodeTemplateEnabled)
    Q_PROPERTY(QString CodeTemplates READ GetCodeTemplates WRITE SetCodeTemplates)
    Q_PROPERTY(bool AutoInstallGenericCollations READ GetAutoInstallGenericCollations WRITE
                   SetAutoInstallGenericCollations)
    Q_PROPERTY(TTimeType TimeType READ GetTimeType WRITE SetTimeType)
    Q_PROPERTY(TNumTimeType NumTimeType READ GetNumTimeType WRITE SetNumTimeType)
    Q_PROPERTY(TGuidType GuidType READ GetGuidType WRITE SetGuidType)
    Q_PROPERTY(QString BooleanTrueValues READ GetBooleanTrueValues WRITE SetBooleanTrueValues)
    Q_PROPERTY(QString BooleanFalseValues READ GetBooleanFalseValues WRITE SetBooleanFalseValues)

public:
    // The values of a new object before any defaults (TDorvaneSettings runs them).
    Q_INVOKABLE TDorvaneBaseSettings();
    // Releases both owned lists with the object, so a pointer obtained from GetTypeMappings or
    // GetFileAssociations must not be kept beyond the settings object's life.
    ~TDorvaneBaseSettings() override;

    // Puts every setting that is reset back to its default, through the setters (so the
    // changes are announced) unless the setting is stored without a notice.
    virtual void SetDefaults();

    // The string and list getters return by value. Qt shares the data until one side writes, so a
    // copy is cheap, but editing the returned value leaves the setting unchanged; only a setter
    // call brings the edit back.
    [[nodiscard]] QString GetLanguage() const override { return FLanguage; }
    // None of the published properties declares a NOTIFY signal, so a plain Qt binding does not
    // see a change. Observers learn of it by property name through the TNotifyPropertyChanged
    // base, which is why code outside must go through the setters.
    void SetLanguage(const QString& value) override;
    [[nodiscard]] QString GetGridPageSetup() const override { return FGridPageSetup; }
    void SetGridPageSetup(const QString& value) override;
    [[nodiscard]] QString GetEditorPageSetup() const override { return FEditorPageSetup; }
    void SetEditorPageSetup(const QString& value) override;
    // Part of the interface, unlike StoredValues below, and kept in a separate list: changing one
    // list does not touch the other.
    [[nodiscard]] QStringList GetStoredProperties() const override { return FStoredProperties; }
    void SetStoredProperties(const QStringList& value) override;
    // Not an override, unlike its neighbours: this pair moves the whole list for the StoredValues
    // property, while code that holds only the settings interface reaches single entries through
    // GetValues and SetValues.
    [[nodiscard]] QStringList GetStoredValues() const { return FStoredValues; }
    void SetStoredValues(const QStringList& value);
    [[nodiscard]] bool GetRememberOpenDatabases() const override { return FRememberOpenDatabases; }
    void SetRememberOpenDatabases(bool value) override;
    // A plain flag. GetDefaultEncryptionKey does not consult it and returns the stored key
    // whichever value this has, so code that honours the choice has to test it itself.
    [[nodiscard]] bool GetRememberEncryptionKeys() const override { return FRememberEncryptionKeys; }
    void SetRememberEncryptionKeys(bool value) override;
    [[nodiscard]] bool GetSortDatabases() const override { return FSortDatabases; }
    void SetSortDatabases(bool value) override;
    [[nodiscard]] bool GetOpenExportedFile() const override { return FOpenExportedFile; }
    void SetOpenExportedFile(bool value) override;
    [[nodiscard]] bool GetUseDefaultAlias() const override { return FUseDefaultAlias; }
    void SetUseDefaultAlias(bool value) override;
    [[nodiscard]] bool GetOpenDatabasesAsReadOnly() const override { return FOpenDatabasesAsReadOnly; }
    void SetOpenDatabasesAsReadOnly(bool value) override;
    [[nodiscard]] bool GetAlwaysShowOpenOptionsDialog() const override
    {
        return FAlwaysShowOpenOptionsDialog;
    }
    void SetAlwaysShowOpenOptionsDialog(bool value) override;
    // Returned by value like the other choice settings. The Q_PROPERTY names the type itself, so
    // generic code that walks the properties sees this type and not an int.
    [[nodiscard]] TCapitalization GetCapitalization() const override { return FCapitalization; }
    void SetCapitalization(TCapitalization value) override;
    [[nodiscard]] TQuoteChars GetQuoteChars() const override { return FQuoteChars; }
    void SetQuoteChars(TQuoteChars value) override;
    [[nodiscard]] bool GetRestoreQuotingStyle() const override { return FRestoreQuotingStyle; }
    void SetRestoreQuotingStyle(bool value) override;
    [[nodiscard]] TTableRestructureMode GetTableRestructureMode() const override
    {
        return FTableRestructureMode;
    }
    void SetTableRestructureMode(TTableRestructureMode value) override;
    // Returns the field as it stands at this moment. Between SetSilentDefaultEncryptionKey and the
    // call that puts the key back, that is the settings file's form and not the usable key, so
    // nothing should read it for opening a database in between.
    [[nodiscard]] QString GetDefaultEncryptionKey() const override { return FDefaultEncryptionKey; }
    void SetDefaultEncryptionKey(const QString& value) override;
    [[nodiscard]] QString GetSQLiteLibrary() const override { return FSQLiteLibrary; }
    void SetSQLiteLibrary(const QString& value) override;
    // Hands out the live list and not a copy: an edit through this pointer changes the settings in
    // place, without passing through SetTypeMappings. Ownership stays here, so the caller must not
    // free it.
    [[nodiscard]] TDLTypeMappingsExt* GetTypeMappings() const override { return FTypeMappings.get(); }
    // Takes a raw pointer to const, so the signature passes no ownership: the caller's list stays
    // the caller's, and the list held in FTypeMappings is a matter of this object alone.
    void SetTypeMappings(const TDLTypeMappingsExt* value) override;
    // The same list as GetTypeMappings, seen as its base type. The TypeMappings property is
    // declared with TKivObjectListBase*, and its READ function has to return that type, so this
    // second getter exists beside the typed one.
    [[nodiscard]] TKivObjectListBase* GetTypeMappingsObject() const noexcept { return FTypeMappings.get(); }
    // Write side of the TypeMappings property. The parameter has the declared property type, so
    // the compiler accepts any object list here; the typed SetTypeMappings is the better choice in
    // ordinary code.
    void SetTypeMappingsObject(TKivObjectListBase* value);
    [[nodiscard]] int GetCheckUpdateDays() const override { return FCheckUpdateDays; }
    void SetCheckUpdateDays(int value) override;
    [[nodiscard]] bool GetShowRecordNumbers() const override { return FShowRecordNumbers; }
    void SetShowRecordNumbers(bool value) override;
    [[nodiscard]] bool GetShowRowid() const override { return FShowRowid; }
    void SetShowRowid(bool value) override;
    [[nodiscard]] bool GetAutoRefreshData() const override { return FAutoRefreshData; }
    void SetAutoRefreshData(bool value) override;
    // To add one entry, take the copy, change it and pass the whole list to SetRecentDatabases.
    // Appending to the returned list alone has no effect. The same holds for the two script lists
    // below.
    [[nodiscard]] QStringList GetRecentDatabases() const override { return FRecentDatabases; }
    void SetRecentDatabases(const QStringList& value) override;
    [[nodiscard]] QStringList GetRecentSQLScripts() const override { return FRecentSQLScripts; }
    void SetRecentSQLScripts(const QStringList& value) override;
    [[nodiscard]] QStringList GetRecentScripts() const override { return FRecentScripts; }
    void SetRecentScripts(const QStringList& value) override;
    // RebuildDefaultDBExtensions replaces this list as a whole, so an extension that has to
    // survive a rebuild belongs in a file association and not only in this list.
    [[nodiscard]] QStringList GetDefaultDBExtensions() const override { return FDefaultDBExtensions; }
    void SetDefaultDBExtensions(const QStringList& value) override;
    [[nodiscard]] TFileAssociationList* GetFileAssociations() const override
    {
        // The live list again, owned by this object, with the same rules as the type mappings: no
        // freeing, and edits made through it bypass SetFileAssociations.
        return FFileAssociations.get();
    }
    void SetFileAssociations(const TFileAssociationList* value) override;
    [[nodiscard]] TKivObjectListBase* GetFileAssociationsObject() const noexcept
    {
        // The conversion from TFileAssociationList* to its base needs the complete class, so the
        // header includes Dorvane.FileAssociations.h; a forward declaration would not be enough
        // for this inline body.
        return FFileAssociations.get();
    }
    // Counterpart of SetFileAssociations for the property system, with the base type that the
    // FileAssociations property declares.
    void SetFileAssociationsObject(TKivObjectListBase* value);
    [[nodiscard]] bool GetCodeCompletionEnabled() const override { return FCodeCompletionEnabled; }
    void SetCodeCompletionEnabled(bool value) override;
    [[nodiscard]] bool GetCodeCompletionAutoInvoke() const override { return FCodeCompletionAutoInvoke; }
    void SetCodeCompletionAutoInvoke(bool value) override;
    [[nodiscard]] int GetCodeCompletionDelay() const override { return FCodeCompletionDelay; }
    void SetCodeCompletionDelay(int value) override;
    [[nodiscard]] bool GetCodeTemplateEnabled() const override { return FCodeTemplateEnabled; }
    void SetCodeTemplateEnabled(bool value) override;
    // All templates travel as one string, in the form that DefaultCodeTemplates returns, so
    // changing a single template means writing the whole text back.
    [[nodiscard]] QString GetCodeTemplates() const override { return FCodeTemplates; }
    void SetCodeTemplates(const QString& value) override;
    [[nodiscard]] bool GetAutoInstallGenericCollations() const override
    {
        return FAutoInstallGenericCollations;
    }
    void SetAutoInstallGenericCollations(bool value) override;
    [[nodiscard]] TTimeType GetTimeType() const override { return FTimeType; }
    void SetTimeType(TTimeType value) override;
    [[nodiscard]] TNumTimeType GetNumTimeType() const override { return FNumTimeType; }
    void SetNumTimeType(TNumTimeType value) override;
    [[nodiscard]] TGuidType GetGuidType() const override { return FGuidType; }
    void SetGuidType(TGuidType value) override;
    // One string and not a list, unlike settings such as RecentDatabases: a caller receives the
    // text exactly as it was set. The same is true of the false values.
    [[nodiscard]] QString GetBooleanTrueValues() const override { return FBooleanTrueValues; }
    void SetBooleanTrueValues(const QString& value) override;
    [[nodiscard]] QString GetBooleanFalseValues() const override { return FBooleanFalseValues; }
    void SetBooleanFalseValues(const QString& value) override;

    // Name=Value lines of StoredValues, keys compared without letter case; an empty value
    // removes the line.
    [[nodiscard]] QString GetValues(const QString& key) const override;
    void SetValues(const QString& key, const QString& value) override;

    // Stores the key without a notice: the settings file's form of it while the file's
    // text is made, never seen by observers.
    void SetSilentDefaultEncryptionKey(const QString& value) { FDefaultEncryptionKey = value; }
    // A key reference read from a file whose keyring entry is gone: written back as it
    // was until DefaultEncryptionKey changes.
    [[nodiscard]] QString UnresolvedDefaultKeyReference() const { return FUnresolvedDefaultKey; }
    // Stores without a comparison or a notice and leaves FDefaultEncryptionKey alone, so the
    // reference and the key are two separate states. It has no Q_PROPERTY either, so code that
    // walks the properties does not come across it.
    void SetUnresolvedDefaultKeyReference(const QString& value) { FUnresolvedDefaultKey = value; }

private:
    // Has the form of a collection notice: the list that changed, the item concerned and the kind
    // of change. Edits made through the pointer from GetTypeMappings skip the setter, so a notice
    // from the list is the way to learn of them.
    void TypeMappingsChanged(TObject* sender, TObject* item, TKivCollectionNotification action);
    // The counterpart for the associations. Their extensions feed DefaultDBExtensions, so a change
    // in this list can leave that derived list out of date until RebuildDefaultDBExtensions runs.
    void FileAssociationsChanged(TObject* sender, TObject* item, TKivCollectionNotification action);
    // DefaultDBExtensions := the five defaults and every association's extension.
    void RebuildDefaultDBExtensions();

    // The empty braces matter most for the bool, int and choice fields below: without them these
    // would hold indeterminate values until something assigned them.
    QString FLanguage{};
    QString FGridPageSetup{};
    QString FEditorPageSetup{};
    QStringList FStoredProperties{};
    // Holds the Name=Value lines as plain strings in list order, so a lookup by key has to compare
    // the lines' names and is not a map access.
    QStringList FStoredValues{};
    bool FRememberOpenDatabases{};
    bool FRememberEncryptionKeys{};
    bool FSortDatabases{};
    bool FOpenExportedFile{};
    bool FUseDefaultAlias{};
    bool FOpenDatabasesAsReadOnly{};
    bool FAlwaysShowOpenOptionsDialog{};
    // The braces give a value-initialised start; for an enumeration that is the enumerator with
    // the value 0, so reordering its enumerators could change what a new object begins with.
    TCapitalization FCapitalization{};
    TQuoteChars FQuoteChars{};
    bool FRestoreQuotingStyle{};
    TTableRestructureMode FTableRestructureMode{};
    // Has two writers: SetDefaultEncryptionKey for real changes and SetSilentDefaultEncryptionKey,
    // which assigns directly. Code that wraps the silent one must restore the real key afterwards,
    // also when it leaves early.
    QString FDefaultEncryptionKey{};
    QString FSQLiteLibrary{};
    // Owns the list. It has no initializer, so the constructor has to fill it before the getters,
    // which pass on get(), can give out a usable pointer.
    TOwned<TDLTypeMappingsExt> FTypeMappings;
    int FCheckUpdateDays{};
    bool FShowRecordNumbers{};
    bool FShowRowid{};
    bool FAutoRefreshData{};
    QStringList FRecentDatabases{};
    QStringList FRecentSQLScripts{};
    QStringList FRecentScripts{};
    // Derived in part: a rebuild computes it from DefaultDBExtensionList and FFileAssociations, so
    // it must run after both the list object exists and its entries are in place.
    QStringList FDefaultDBExtensions{};
    // Owned like FTypeMappings. It is declared after FDefaultDBExtensions, and members are
    // destroyed in reverse order, so this list goes first and the string list is still intact
    // while it does.
    TOwned<TFileAssociationList> FFileAssociations;
    bool FCodeCompletionEnabled{};
    bool FCodeCompletionAutoInvoke{};
    int FCodeCompletionDelay{};
    bool FCodeTemplateEnabled{};
    QString FCodeTemplates{};
    bool FAutoInstallGenericCollations{};
    TTimeType FTimeType{};
    TNumTimeType FNumTimeType{};
    TGuidType FGuidType{};
    QString FBooleanTrueValues{};
    QString FBooleanFalseValues{};
    // Kept apart from FDefaultEncryptionKey so that a reference that could not be resolved is
    // never mistaken for a key. A new object holds none.
    QString FUnresolvedDefaultKey;
};

// The five extensions every database list starts with: ".db", ".db3", ".dbsqlite",
// ".sqlite", ".sqlite3".
[[nodiscard]] QStringList DefaultDBExtensionList();
// The built-in code templates (CR LF line ends, "|" marks the caret).
[[nodiscard]] QString DefaultCodeTemplates();
