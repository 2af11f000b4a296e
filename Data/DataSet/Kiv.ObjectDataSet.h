// The object dataset: a list of objects shown as a dataset, one record per object and one
// field per published property of the item class, edits written back into the objects.
// The base is abstract over the list; Kiv.ObjectDataSet.Generic binds it to an object list.
#pragma once

#include "Kiv.DataSet.h"
#include "Kiv.ObjectDataSet.Data.h"

#include "Kiv.System.Rtti.h"

#include <QMetaObject>
#include <QMetaProperty>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <span>
#include <utility>
#include <vector>

// What the dataset asks of the object editor's view model: per shown property its
// Name=Value attributes ("ColumnTitle", "ColumnVisible").
class IObjectViewModelProperty
{
public:
    // The attribute's value, empty when the property has none.
    [[nodiscard]] virtual QString GetValue(const QString& name) const = 0;

protected:
    ~IObjectViewModelProperty() = default;
};

class IObjectViewModel
{
public:
    virtual ~IObjectViewModel() = default;
    // The first property of that name (ASCII letters without case), null when none.
    [[nodiscard]] virtual const IObjectViewModelProperty* GetPropertyByName(const QString& name) const = 0;
};

// The object editor's view-model factory for a class and a context; null when it has none.
using TCreateObjectViewModel =
    std::function<std::unique_ptr<IObjectViewModel>(const QMetaObject* sourceClass, QObject* context)>;

// Installs the object editor's factory (an empty one removes it). Main thread.
void SetObjectViewModelFactory(TCreateObjectViewModel factory);

// Main thread only. Items are TObjects that are also QObjects with published properties.
class TBaseObjectDataSet : public TDLDataSet
{
public:
    TBaseObjectDataSet();
    ~TBaseObjectDataSet() override;

    [[nodiscard]] int MaxStringSize() const { return FMaxStringSize; }
    // Raises EDatabaseError "Cannot perform this operation on an open dataset" when open.
    void SetMaxStringSize(int value);
    [[nodiscard]] bool ShowRecNo() const { return FShowRecNo; }
    void SetShowRecNo(bool value) { FShowRecNo = value; }
    [[nodiscard]] const QMetaObject* ItemClass() const { return GetItemClass(); }
    [[nodiscard]] TObject* Current() const { return GetCurrent(); }

    // --- The list the dataset shows ---------------------------------------------
    [[nodiscard]] virtual TObject* GetCurrent() const = 0;
    [[nodiscard]] virtual const QMetaObject* GetItemClass() const = 0;
    virtual void SetItemClass(const QMetaObject* value) = 0;
    // The list takes the object; one that cannot enter is freed.
    virtual void AddObject(TOwned<TObject> object) = 0;
    virtual void InsertObject(int index, TOwned<TObject> object) = 0;
    virtual void DeleteObject(int index) = 0;
    [[nodiscard]] virtual TObject* GetObjectAt(int index) const = 0;
    [[nodiscard]] virtual int GetObjectCount() const = 0;
    // Swaps the objects at two 1-based record numbers.
    virtual void Exchange(int recNo1, int recNo2) = 0;

    // The object of the record being edited while it is still in the list, else the
    // object at the cursor, else null.
    [[nodiscard]] TObject* EditedObject() const;
    // A new object of the item class filled from the active record; the caller owns it.
    [[nodiscard]] TInstance ActiveRecordToObject();
    // Copies object's properties into its record and shows them; nothing when the
    // object is not in the list.
    void RefreshObject(TObject* object);
    // Cancels a pending edit or insert, then reloads every object.
    void ReloadItems();
    // Reloads every object, keeping the record number.
    void RefreshItems();
    // Asks the object editor for a view model of the item class and takes the columns'
    // titles and visibility from its properties: a field without property is hidden.
    void ApplyPropertyAttributes(QObject* context);

    [[nodiscard]] TOwned<TDLDataSetData> CreateDataSetData() override;

protected:
    void InternalInitFieldDefs() override;
    void InternalOpen() override;
    void InternalEdit() override;
    void InternalInsert() override;
    void InternalPost() override;
    void InternalDelete() override;

    // The record number field gets the 1-based store position of each record.
    void NumberRecords();
    [[nodiscard]] int IndexOfObject(const TObject* object) const;
    // Drops the remembered edited object when it leaves the list.
    void ObjectLeaving(const TObject* object);
    // RefreshItems for a list that announces an item before taking it out: the leaving
    // item gets no record.
    void RefreshItemsWithout(const TObject* leaving);

    // Whether the records still follow the objects one for one: read from exactly these
    // objects in this order, with no change of theirs missed since. Not under a filter.
    [[nodiscard]] bool RecordsFollowObjects() const;
    // Whether the list holds exactly these objects in this order.
    [[nodiscard]] virtual bool ListsInOrder(const std::vector<const TObject*>& objects) const;
    // Swaps the records at two store indexes, with their numbers, while they follow the
    // objects; false, doing nothing, otherwise. The ring is not read again.
    bool ExchangeRecords(int index1, int index2);
    // ExchangeRecords for each pair of store indexes in turn, all or none: false, doing
    // nothing, when the records do not follow the objects or an index is outside them.
    // checkedCount: the pairs are known to lie below it (-1: not known).
    bool ExchangeRecordPairs(std::span<const std::pair<int, int>> pairs, int checkedCount = -1);
    // The records no longer follow the objects: the next list change reloads them.
    void ForgetRecordObjects() noexcept { FRecordsFollow = false; }
    // Reads the ring around the cursor again, after records moved in the store.
    void ResyncRecords();

    // Throws Exception "TDLObjectDataSet: Unsupported property type Name: tkKind" for a
    // property of a kind no field holds.
    void ObjectToRecord(TDLRecData* record, const TObject* object) const;
    // Converts every writable property's value first, then writes them all, so a value
    // the property cannot take (an unknown member name, text that is no JSON) raises
    // before the object changes.
    void RecordToObject(const TDLRecData* record, TObject* object) const;

private:
    void LoadItems();
    void BuildPersistentFields();

    int FMaxStringSize = 0;
    bool FShowRecNo = true;
    TObject* FEditingObject = nullptr; // observed: forgotten when it leaves the list
    // The object each store record was read from, in store order: a move of objects in
    // the list can then move the records instead of reading them all again.
    std::vector<const TObject*> FRecordObjects;
    bool FRecordsFollow = false;             // FRecordObjects is true of the store
    TDLMemDataSetData* FMemStore = nullptr;  // Store() when the records were loaded
    const TObject* FLeavingObject = nullptr; // during RefreshItemsWithout only
};
