/*
 * Passes a dataset's events on to its links and keeps each link's active and editing flags
 * current. TDataSet::DataEvent calls NotifyDataLinks, which hands the event to each link's
 * DataEvent, and that picks the virtual hook to run. The flags are worked out in UpdateState, so a
 * change of source, dataset, enabling or state has to end there. TMasterDataLink builds on the
 * same hooks to tell a detail dataset when its master record moves.
 */
#include "Kiv.Data.DataLink.h"

#include "Kiv.Data.Identifier.h"

#include <algorithm>

// --- TDataSource -------------------------------------------------------------------

TDataSource::~TDataSource()
{
    // A copy, because SourceDestroyed can run an ActiveChanged override that alters FDataLinks
    // during the walk.
    const std::vector<TDataLink*> links = FDataLinks;
    for (TDataLink* link : links)
        link->SourceDestroyed();
    FDataLinks.clear();
    if (FDataSet)
        FDataSet->RemoveDataSource(this);
}

void TDataSource::SetDataSet(TDataSet* dataSet)
{
    if (dataSet == FDataSet)
        return;
    // The old dataset drops this source before FDataSet changes, and the links are updated last
    // because UpdateState reads the new dataset through the source.
    if (FDataSet)
        FDataSet->RemoveDataSource(this);
    FDataSet = dataSet;
    if (FDataSet)
        FDataSet->AddDataSource(this);
    for (TDataLink* link : std::vector<TDataLink*>(FDataLinks))
        link->UpdateState();
    // Taken over without calling OnStateChange, so the next deUpdateState is compared with the new
    // dataset's state and not with the old one's.
    FLastState = State();
}

void TDataSource::SetEnabled(bool value)
{
    if (value == FEnabled)
        return;
    FEnabled = value;
    for (TDataLink* link : std::vector<TDataLink*>(FDataLinks))
        link->UpdateState();
}

TDataSetState TDataSource::State() const
{
    return FEnabled && FDataSet ? FDataSet->State() : dsInactive;
}

bool TDataSource::IsLinkedTo(const TDataSet* dataSet) const
{
    // A chain of masters is short; the step limit only guards against a cycle that an
    // earlier check failed to refuse.
    const TDataSource* source = this;
    for (int steps = 0; source && steps < 1000; ++steps) {
        if (!source->FDataSet)
            return false;
        if (source->FDataSet == dataSet)
            return true;
        source = source->FDataSet->GetDataSource();
    }
    return false;
}

void TDataSource::NotifyDataLinks(TDataEvent event, std::intptr_t info)
{
    // Done before the FEnabled test, so a disabled source still follows its state, which State()
    // then gives as dsInactive.
    if (event == deUpdateState) {
        const TDataSetState state = State();
        if (state != FLastState) {
            FLastState = state;
            if (OnStateChange)
                OnStateChange(this);
        }
    }
    if (!FEnabled)
        return;
    // The walk uses a copy, but each link is looked up in the live list first: a handler called
    // earlier in the walk may have removed it.
    for (TDataLink* link : std::vector<TDataLink*>(FDataLinks))
        if (std::find(FDataLinks.begin(), FDataLinks.end(), link) != FDataLinks.end())
            link->DataEvent(event, info);
    // After the links, so their UpdateData has already run when the handler is called.
    if (event == deUpdateRecord && OnUpdateData)
        OnUpdateData(this);
    // info is a TField pointer for deFieldChange alone; for deDataSetScroll it is a distance, so
    // the handler gets nullptr there.
    if ((event == deFieldChange || event == deRecordChange || event == deDataSetChange ||
         event == deDataSetScroll || event == deLayoutChange) &&
        OnDataChange)
        OnDataChange(this, event == deFieldChange ? reinterpret_cast<TField*>(info) : nullptr);
}

// --- TDataLink ---------------------------------------------------------------------

TDataLink::~TDataLink()
{
    if (FDataSource)
        std::erase(FDataSource->FDataLinks, this);
    FDataSource = nullptr;
}

void TDataLink::SetDataSource(TDataSource* source)
{
    if (source == FDataSource)
        return;
    if (FDataSource) {
        // Unregistered before the recount, so the old dataset's ring can shrink to what its
        // remaining links need.
        std::erase(FDataSource->FDataLinks, this);
        if (TDataSet* dataSet = FDataSource->DataSet(); dataSet && !dataSet->DataSetDestroying())
            dataSet->UpdateBufferCount();
    }
    FDataSource = source;
    if (FDataSource) {
        FDataSource->FDataLinks.push_back(this);
        if (TDataSet* dataSet = FDataSource->DataSet())
            dataSet->UpdateBufferCount();
    }
    UpdateState();
}

TDataSet* TDataLink::DataSet() const
{
    return FDataSource ? FDataSource->DataSet() : nullptr;
}

void TDataLink::SetBufferCount(int value)
{
    // Zero and negative sizes become 1. The dataset takes the largest request of its links, so a
    // smaller value here shrinks the ring only if no other link needs more.
    value = std::max(value, 1);
    if (value == FBufferCount)
        return;
    FBufferCount = value;
    if (TDataSet* dataSet = DataSet())
        dataSet->UpdateBufferCount();
}

void TDataLink::UpdateState()
{
    // A dataset that is still opening has no fields yet: its links wake once it browses.
    const bool active = FDataSource && FDataSource->Enabled() && FDataSource->DataSet() &&
                        FDataSource->DataSet()->Active() && FDataSource->DataSet()->State() != dsOpening;
    // The flag is stored before the hook runs, so an override sees the new value in Active().
    // Editing follows because it depends on active; a change made by SetReadOnly counts from the
    // next call.
    if (active != FActive) {
        FActive = active;
        ActiveChanged();
    }
    const bool editing =
        active && (FDataSource->State() == dsEdit || FDataSource->State() == dsInsert) && !FReadOnly;
    if (editing != FEditing) {
        FEditing = editing;
        EditingChanged();
    }
}

void TDataLink::DataEvent(TDataEvent event, std::intptr_t info)
{
    // Record events reach an active link only. State changes must pass regardless, since they are
    // what wakes a link, and so does deFocusControl.
    switch (event) {
    case deUpdateState:
        UpdateState();
        break;
    case deFieldChange:
        if (FActive)
            RecordChanged(reinterpret_cast<TField*>(info));
        break;
    case deRecordChange:
        if (FActive)
            RecordChanged(nullptr);
        break;
    case deDataSetChange:
        if (FActive)
            DataSetChanged();
        break;
    case deDataSetScroll:
        if (FActive)
            DataSetScrolled(int(info));
        break;
    case deLayoutChange:
    case dePropertyChange:
        if (FActive)
            LayoutChanged();
        break;
    case deUpdateRecord:
        if (FActive)
            UpdateData();
        break;
    case deCheckBrowseMode:
        if (FActive)
            CheckBrowseMode();
        break;
    case deFocusControl:
        FocusControl(reinterpret_cast<TField*>(info));
        break;
    default:
        break;
    }
}

// --- TMasterDataLink ---------------------------------------------------------------

void TMasterDataLink::SetFieldNames(const QString& value)
{
    if (value == FFieldNames)
        return;
    FFieldNames = value;
    UpdateFields();
}

void TMasterDataLink::UpdateFields()
{
    // Emptied first, because FieldByName raises on an unknown name; OnMasterChange is then not
    // reached.
    FFields.clear();
    if (Active() && DataSet()) {
        QStringList names;
        SplitIdentifierList(FFieldNames, names);
        for (const QString& name : names)
            if (!name.trimmed().isEmpty())
                FFields.push_back(DataSet()->FieldByName(name.trimmed()));
    }
    if (OnMasterChange && Active())
        OnMasterChange();
}

void TMasterDataLink::ActiveChanged()
{
    // The pointers belong to the master's fields, which may be gone once it closes, so they are
    // dropped before any handler runs.
    FFields.clear();
    if (Active()) {
        UpdateFields();
    } else if (OnMasterDisable) {
        OnMasterDisable();
    }
}

void TMasterDataLink::RecordChanged(TField* field)
{
    // The detail stays put while the master is being edited. After a post or cancel, the resync's
    // deDataSetChange arrives here as a null field and brings the detail up to date.
    if (!OnMasterChange || DataSource()->State() == dsEdit || DataSource()->State() == dsInsert)
        return;
    // A null field means the whole record may differ. With FieldNames "A;B", a change of field C
    // is ignored.
    if (!field || std::find(FFields.begin(), FFields.end(), field) != FFields.end())
        OnMasterChange();
}

void TMasterDataLink::LayoutChanged()
{
    // A layout change may have replaced the field objects, so they are looked up by name again.
    UpdateFields();
}
