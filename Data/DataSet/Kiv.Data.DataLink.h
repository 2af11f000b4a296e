// Data sources and data links: how grids, editors and detail datasets follow a dataset.
// A data source points at one dataset and fans its data events out to its links; either
// side may be destroyed first and the other forgets it. Main thread only.
#pragma once

#include "Kiv.Data.DataSet.h"

#include <QStringList>

#include <functional>
#include <vector>

class TDataSource : public TObject
{
public:
    using TNotifyEvent = std::function<void(TDataSource* source)>;
    using TDataChangeEvent = std::function<void(TDataSource* source, TField* field)>;

    TDataSource() = default;
    ~TDataSource() override;

    [[nodiscard]] TDataSet* DataSet() const { return FDataSet; }
    void SetDataSet(TDataSet* dataSet);
    [[nodiscard]] bool Enabled() const { return FEnabled; }
    void SetEnabled(bool value);
    // The dataset's state; dsInactive when disabled or without a dataset.
    [[nodiscard]] TDataSetState State() const;
    // True when dataSet is this source's dataset or the master behind it, at any depth.
    [[nodiscard]] bool IsLinkedTo(const TDataSet* dataSet) const;

    TNotifyEvent OnStateChange;
    TDataChangeEvent OnDataChange;
    TNotifyEvent OnUpdateData;

private:
    friend class TDataSet;
    friend class TDataLink;

    void NotifyDataLinks(TDataEvent event, std::intptr_t info);
    void DataSetDestroyed() { FDataSet = nullptr; }

    TDataSet* FDataSet = nullptr;       // observed; it tells us when it goes
    std::vector<TDataLink*> FDataLinks; // observed; each unregisters itself
    bool FEnabled = true;
    TDataSetState FLastState = dsInactive;
};

// Follows one data source. Subclasses override the notifications they need.
class TDataLink : public TObject
{
public:
    TDataLink() = default;
    ~TDataLink() override;

    [[nodiscard]] TDataSource* DataSource() const { return FDataSource; }
    void SetDataSource(TDataSource* source);
    [[nodiscard]] TDataSet* DataSet() const;
    // True while the source is enabled and its dataset open.
    [[nodiscard]] bool Active() const { return FActive; }
    [[nodiscard]] bool Editing() const { return FEditing; }
    // The ring size this link needs of the dataset.
    [[nodiscard]] int BufferCount() const { return FBufferCount; }
    void SetBufferCount(int value);
    [[nodiscard]] bool ReadOnly() const { return FReadOnly; }
    void SetReadOnly(bool value) { FReadOnly = value; }

protected:
    virtual void ActiveChanged() {}
    virtual void DataSetChanged() { RecordChanged(nullptr); }
    virtual void DataSetScrolled(int distance)
    {
        (void)distance;
        DataSetChanged();
    }
    virtual void LayoutChanged() { DataSetChanged(); }
    virtual void RecordChanged(TField* field) { (void)field; }
    virtual void EditingChanged() {}
    virtual void UpdateData() {}
    virtual void CheckBrowseMode() {}
    virtual void FocusControl(TField* field) { (void)field; }
    virtual void DataEvent(TDataEvent event, std::intptr_t info);

private:
    friend class TDataSource;

    void UpdateState();
    void SourceDestroyed()
    {
        FDataSource = nullptr;
        UpdateState();
    }

    TDataSource* FDataSource = nullptr; // observed; it tells us when it goes
    int FBufferCount = 1;
    bool FActive = false;
    bool FEditing = false;
    bool FReadOnly = false;
};

// The link a detail dataset keeps to its master's data source; the detail dataset answers
// GetDetailDataSet, so the link can be asked whom it serves.
class TDetailDataLink : public TDataLink
{
public:
    [[nodiscard]] virtual TDataSet* GetDetailDataSet() const { return nullptr; }
};

// The link of a detail dataset to its master: the master fields named by FieldNames
// (";"-separated) and a call whenever the master moves or changes.
class TMasterDataLink : public TDataLink
{
public:
    using TNotifyEvent = std::function<void()>;

    [[nodiscard]] const QString& FieldNames() const { return FFieldNames; }
    void SetFieldNames(const QString& value);
    // The master's fields of FieldNames while the link is active (empty otherwise).
    [[nodiscard]] const std::vector<TField*>& Fields() const { return FFields; }

    TNotifyEvent OnMasterChange;
    TNotifyEvent OnMasterDisable;

protected:
    void ActiveChanged() override;
    void RecordChanged(TField* field) override;
    void LayoutChanged() override;

private:
    void UpdateFields();

    QString FFieldNames;
    std::vector<TField*> FFields; // the master's fields, not owned
};
