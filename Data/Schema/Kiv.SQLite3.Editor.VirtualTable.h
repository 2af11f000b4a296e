// The virtual-table editor: a new name alone is given in place; any other change moves
// the stored table aside, creates the edited one and leaves a gap in which the designer
// copies what rows it can before the old table is dropped. Main thread only.
#pragma once

#include "Kiv.SQLite3.Editor.Base.h"
#include "Kiv.SQLite3.Metadata.h"

class TSQLiteVirtualTableEditor : public TSQLiteBaseEditor
{
    Q_OBJECT
    Q_PROPERTY(TSQLiteVirtualTableInfo* DestTableInfo READ GetDestTableInfo WRITE SetDestTableInfo)
    Q_PROPERTY(TSQLiteVirtualTableInfo* SourceTableInfo READ GetSourceTableInfo WRITE SetSourceTableInfo)

public:
    TSQLiteVirtualTableEditor();
    ~TSQLiteVirtualTableEditor() override;

    [[nodiscard]] TSQLiteVirtualTableInfo* GetDestTableInfo() const noexcept { return FDestTableInfo; }
    void SetDestTableInfo(TSQLiteVirtualTableInfo* value);
    [[nodiscard]] TSQLiteVirtualTableInfo* GetSourceTableInfo() const noexcept { return FSourceTableInfo; }
    void SetSourceTableInfo(TSQLiteVirtualTableInfo* value);

    // The first part followed by the second.
    void GetSQL(QStringList& strings) override;
    void Refresh() override;
    // Both halves, and where the stored table is kept in the meantime (schema and
    // temporary name; empty without a gap). Throws "Cannot write a change script for %s:
    // the table does not belong to an open database." when the stored table has to be
    // moved aside but no connection can name a free temporary table.
    void GetSplitSQL(QStringList& first, QStringList& second, QString& sourceTableName);
    // The destination's ChangeScript, ChangeScript1, ChangeScript2, OldTableName, and
    // Modified.
    void Reevaluate() override;

private:
    void DestPropertyChanged(TObject* sender, const QString& propertyName);
    void ObjectDestroyed(TObject* sender) override;
    void DetachDest();

    TSQLiteVirtualTableInfo* FDestTableInfo = nullptr;   // not owned; forgotten when destroyed
    TSQLiteVirtualTableInfo* FSourceTableInfo = nullptr; // not owned; forgotten when destroyed
};
