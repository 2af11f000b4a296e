// The editable, observable form of the type mappings that lives in the settings (saved
// through the published properties of its rows) and is copied into the connections'
// lists.
#pragma once

#include "Kiv.DbCommon.TypeMapping.h"
#include "Kiv.System.Collections.h"
#include "Kiv.System.NotifyProperty.h"

#include <QMetaType>

Q_DECLARE_METATYPE(TFieldType)

// The field type whose name without "ft" is name (ASCII letters without case);
// ftUnknown when there is none.
[[nodiscard]] TFieldType FieldTypeFromName(const QString& name);

// One row. Main thread.
class TDLTypeMappingExt : public TNotifyPropertyChanged
{
    Q_OBJECT
    Q_PROPERTY(QString DeclaredType READ DeclaredType WRITE SetDeclaredType)
    Q_PROPERTY(TFieldType DataType READ DataType WRITE SetDataType)
    Q_PROPERTY(QString DisplayType READ DisplayType WRITE SetDisplayType)

public:
    Q_INVOKABLE TDLTypeMappingExt() = default;
    TDLTypeMappingExt(const QString& declaredType, TFieldType dataType);

    [[nodiscard]] QString DeclaredType() const { return FDeclaredType; }
    void SetDeclaredType(const QString& value);
    [[nodiscard]] TFieldType DataType() const { return FDataType; }
    void SetDataType(TFieldType value);
    // The field type's name without "ft", e.g. "Largeint".
    [[nodiscard]] QString DisplayType() const;
    // Sets DataType from such a name (ftUnknown for a name that matches none); notifies
    // "DataType" and then "DisplayType" when the type changes.
    void SetDisplayType(const QString& value);

private:
    QString FDeclaredType;
    TFieldType FDataType = ftUnknown;
};

// The setting's rows. Main thread.
class TDLTypeMappingsExt : public TKivObjectList<TDLTypeMappingExt>
{
    Q_OBJECT

public:
    Q_INVOKABLE TDLTypeMappingsExt() = default;

    // The first row of that declared type (ASCII letters without case), or null.
    [[nodiscard]] TDLTypeMappingExt* FindDeclaredType(const QString& declaredType) const;
    // Adds a row with the declared type in upper case. EAssertionFailed when the list
    // already holds that declared type.
    void AddTypeMapping(const QString& declaredType, TFieldType dataType);
    // Adds the row only when the declared type is not there yet.
    void EnsureTypeMapping(const QString& declaredType, TFieldType dataType);
    // EnsureTypeMapping for every row of source, in one update; nothing for none.
    void EnsureFrom(const TDLTypeMappings* source);
    // Ensures INT, INTEGER, REAL, TEXT, BLOB and ANY, in this order.
    void EnsureSQLiteTypeMappings();

    // A copy of source's rows.
    void Assign(const TDLTypeMappingsExt& source);
    // Clears the list and adds one row per source row.
    void Assign(const TDLTypeMappings& source);
    // Replaces target's rows by copies of these, in list order.
    void AssignTo(TDLTypeMappings& target) const;
    // Sorts the rows by declared type (ASCII letters without case) in one update.
    void Sort();
};

// Module steps: register the row and list classes by name and TFieldType's member names
// for the JSON form (reflection must be started). Main thread.
void InitializeTypeMappingExt();
void FinalizeTypeMappingExt();
