// The view editor: a view has no data of its own, so any change drops the stored view
// and creates the edited one again with its triggers. Main thread only.
#pragma once

#include "Kiv.SQLite3.Editor.Base.h"
#include "Kiv.SQLite3.Metadata.h"

class TSQLiteViewEditor : public TSQLiteBaseEditor
{
    Q_OBJECT
    Q_PROPERTY(TSQLiteViewInfo* DestViewInfo READ GetDestViewInfo WRITE SetDestViewInfo)
    Q_PROPERTY(TSQLiteViewInfo* SourceViewInfo READ GetSourceViewInfo WRITE SetSourceViewInfo)

public:
    TSQLiteViewEditor();
    ~TSQLiteViewEditor() override;

    [[nodiscard]] TSQLiteViewInfo* GetDestViewInfo() const noexcept { return FDestViewInfo; }
    void SetDestViewInfo(TSQLiteViewInfo* value);
    [[nodiscard]] TSQLiteViewInfo* GetSourceViewInfo() const noexcept { return FSourceViewInfo; }
    void SetSourceViewInfo(TSQLiteViewInfo* value);

    void GetSQL(QStringList& strings) override;
    void Refresh() override;
    // The destination's ChangeScript, and Modified.
    void Reevaluate() override;

private:
    void DestPropertyChanged(TObject* sender, const QString& propertyName);
    void ObjectDestroyed(TObject* sender) override;
    void DetachDest();

    TSQLiteViewInfo* FDestViewInfo = nullptr;   // not owned; forgotten when destroyed
    TSQLiteViewInfo* FSourceViewInfo = nullptr; // not owned; forgotten when destroyed
};
