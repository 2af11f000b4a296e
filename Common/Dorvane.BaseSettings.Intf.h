// The general settings that opening, SQL generation and the type mappings read, reached
// through the service locator by the parts that must not know the settings class.
#pragma once

#include "Kiv.SQLite3.DataTypes.Storage.h"
#include "Kiv.SQLite3.SQLClasses.h"
#include "Kiv.System.Services.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>

// Forward declarations are enough because the interface handles these lists only through pointers,
// which spares its users the list headers.
class TDLTypeMappingsExt;
class TFileAssociationList;

// Identifier quoting of generated SQL.
enum TQuoteChars : std::uint8_t
{
    // Writes "name", the standard SQL form.
    qcDoubleQuotes,
    // Writes [name], which SQLite also accepts; SetDefaults chooses this one.
    qcBrackets
};

// How table changes are applied.
enum TTableRestructureMode : std::uint8_t
{
    // Chosen by SetDefaults.
    trmAlterTable,
    trmRebuild
};

// Read and write access to each general setting as a Get/Set pair, so callers depend on this
// interface and not on the class that stores the values. The rules noted on single members below
// are those TDorvaneBaseSettings follows.
class IDorvaneBaseSettings : public IInterface
{
public:
    // Identifies the interface to the service locator, so it must stay unique among services.
    static inline const QUuid IID{QStringLiteral("{F12F5DB3-460E-4E29-8FBC-4C17940CA85E}")};

    [[nodiscard]] virtual bool GetAutoRefreshData() const = 0;
    virtual void SetAutoRefreshData(bool value) = 0;
    [[nodiscard]] virtual QString GetLanguage() const = 0;
    virtual void SetLanguage(const QString& value) = 0;
    [[nodiscard]] virtual QString GetGridPageSetup() const = 0;
    virtual void SetGridPageSetup(const QString& value) = 0;
    [[nodiscard]] virtual QString GetEditorPageSetup() const = 0;
    virtual void SetEditorPageSetup(const QString& value) = 0;
    [[nodiscard]] virtual bool GetRememberOpenDatabases() const = 0;
    virtual void SetRememberOpenDatabases(bool value) = 0;
    [[nodiscard]] virtual bool GetRememberEncryptionKeys() const = 0;
    virtual void SetRememberEncryptionKeys(bool value) = 0;
    [[nodiscard]] virtual bool GetSortDatabases() const = 0;
    virtual void SetSortDatabases(bool value) = 0;
    [[nodiscard]] virtual bool GetOpenExportedFile() const = 0;
    virtual void SetOpenExportedFile(bool value) = 0;
    [[nodiscard]] virtual bool GetUseDefaultAlias() const = 0;
    virtual void SetUseDefaultAlias(bool value) = 0;
    [[nodiscard]] virtual bool GetOpenDatabasesAsReadOnly() const = 0;
    virtual void SetOpenDatabasesAsReadOnly(bool value) = 0;
    [[nodiscard]] virtual bool GetAlwaysShowOpenOptionsDialog() const = 0;
    virtual void SetAlwaysShowOpenOptionsDialog(bool value) = 0;
    [[nodiscard]] virtual TCapitalization GetCapitalization() const = 0;
    virtual void SetCapitalization(TCapitalization value) = 0;
    [[nodiscard]] virtual TQuoteChars GetQuoteChars() const = 0;
    virtual void SetQuoteChars(TQuoteChars value) = 0;
    [[nodiscard]] virtual bool GetRestoreQuotingStyle() const = 0;
    virtual void SetRestoreQuotingStyle(bool value) = 0;
    [[nodiscard]] virtual TTableRestructureMode GetTableRestructureMode() const = 0;
    virtual void SetTableRestructureMode(TTableRestructureMode value) = 0;
    // A changed key also discards the unresolved default key kept beside it.
    [[nodiscard]] virtual QString GetDefaultEncryptionKey() const = 0;
    virtual void SetDefaultEncryptionKey(const QString& value) = 0;
    [[nodiscard]] virtual QString GetSQLiteLibrary() const = 0;
    virtual void SetSQLiteLibrary(const QString& value) = 0;
    // The list belongs to the settings, so callers must not delete it.
    [[nodiscard]] virtual TDLTypeMappingsExt* GetTypeMappings() const = 0;
    // Copies the entries into the settings' own list, and the caller keeps its argument. Null, the
    // settings' own list and a list with equal content change nothing.
    virtual void SetTypeMappings(const TDLTypeMappingsExt* value) = 0;
    [[nodiscard]] virtual int GetCheckUpdateDays() const = 0;
    // Negative values are stored as 0.
    virtual void SetCheckUpdateDays(int value) = 0;
    [[nodiscard]] virtual bool GetShowRecordNumbers() const = 0;
    virtual void SetShowRecordNumbers(bool value) = 0;
    [[nodiscard]] virtual bool GetShowRowid() const = 0;
    virtual void SetShowRowid(bool value) = 0;
    [[nodiscard]] virtual QStringList GetRecentDatabases() const = 0;
    virtual void SetRecentDatabases(const QStringList& value) = 0;
    [[nodiscard]] virtual QStringList GetRecentSQLScripts() const = 0;
    virtual void SetRecentSQLScripts(const QStringList& value) = 0;
    [[nodiscard]] virtual QStringList GetRecentScripts() const = 0;
    virtual void SetRecentScripts(const QStringList& value) = 0;
    [[nodiscard]] virtual QStringList GetDefaultDBExtensions() const = 0;
    // Drops repeats that differ only in letter case and sorts the rest, so the getter may return
    // another order than was set. The list is built anew whenever the file associations report a
    // change.
    virtual void SetDefaultDBExtensions(const QStringList& value) = 0;
    // Owned by the settings, like the type mappings; its extensions are merged into the default
    // database extensions.
    [[nodiscard]] virtual TFileAssociationList* GetFileAssociations() const = 0;
    // Copies extension and selected state of each entry. Unlike SetTypeMappings, null is not
    // ignored here but empties the list.
    virtual void SetFileAssociations(const TFileAssociationList* value) = 0;
    [[nodiscard]] virtual bool GetCodeCompletionEnabled() const = 0;
    virtual void SetCodeCompletionEnabled(bool value) = 0;
    [[nodiscard]] virtual bool GetCodeCompletionAutoInvoke() const = 0;
    virtual void SetCodeCompletionAutoInvoke(bool value) = 0;
    [[nodiscard]] virtual int GetCodeCompletionDelay() const = 0;
    virtual void SetCodeCompletionDelay(int value) = 0;
    [[nodiscard]] virtual bool GetCodeTemplateEnabled() const = 0;
    virtual void SetCodeTemplateEnabled(bool value) = 0;
    // All templates in one text: each starts with a "[shortcut | description]" line and its body
    // follows on the next lines.
    [[nodiscard]] virtual QString GetCodeTemplates() const = 0;
    virtual void SetCodeTemplates(const QString& value) = 0;
    [[nodiscard]] virtual bool GetAutoInstallGenericCollations() const = 0;
    virtual void SetAutoInstallGenericCollations(bool value) = 0;
    // SetDefaults picks ntJulianDay here and ttText for GetTimeType.
    [[nodiscard]] virtual TNumTimeType GetNumTimeType() const = 0;
    [[nodiscard]] virtual TTimeType GetTimeType() const = 0;
    virtual void SetNumTimeType(TNumTimeType value) = 0;
    virtual void SetTimeType(TTimeType value) = 0;
    [[nodiscard]] virtual TGuidType GetGuidType() const = 0;
    virtual void SetGuidType(TGuidType value) = 0;
    // Several spellings in one text, separated by semicolons; the default is "1;true;t".
    [[nodiscard]] virtual QString GetBooleanTrueValues() const = 0;
    virtual void SetBooleanTrueValues(const QString& value) = 0;
    // Same form as the true values; the default is "0;false;f".
    [[nodiscard]] virtual QString GetBooleanFalseValues() const = 0;
    virtual void SetBooleanFalseValues(const QString& value) = 0;
};

// The application's settings; raises "Service factory not found for " + the identifier
// before they are registered. Main thread.
[[nodiscard]] inline std::shared_ptr<IDorvaneBaseSettings> DorvaneBaseSettings()
{
    // The template argument alone selects the service, so no settings class is named here.
    return GetService<IDorvaneBaseSettings>();
}
