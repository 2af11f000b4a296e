// The abstract tree-view adapter: subclasses describe the data; the base keeps the
// structure observers, the text and repaint events and the observable selection.
#pragma once

#include "Kiv.UI.TreeViewAdapter.Intf.h"

#include "Kiv.System.Collections.h"
#include "Kiv.System.NotifyProperty.h"

#include <vector>

// Announces "Selection" to its property observers whenever the selection list gains,
// loses or changes items. Main thread.
class TTreeViewAdapter : public TNotifyPropertyChanged, public ITreeViewAdapter
{
    Q_OBJECT

public:
    TTreeViewAdapter();
    ~TTreeViewAdapter() override;

    using TNotifyPropertyChanged::AddObserver;
    using TNotifyPropertyChanged::RemoveObserver;

    [[nodiscard]] TKivObjectListBase* GetSelection() const override { return FSelection.get(); }
    [[nodiscard]] TKivObjectList<TObject>& Selection() const { return *FSelection; }
    // The same observer may be added twice and is then called twice.
    void AddObserver(const TKivCollectionNotifyEvent& event) override;
    // Removes the first occurrence.
    void RemoveObserver(const TKivCollectionNotifyEvent& event) override;
    [[nodiscard]] TTextChangeEvent GetOnTextChange() const override { return FOnTextChange; }
    void SetOnTextChange(const TTextChangeEvent& value) override { FOnTextChange = value; }
    [[nodiscard]] TTextChangeEvent GetOnPaintNow() const override { return FOnPaintNow; }
    void SetOnPaintNow(const TTextChangeEvent& value) override { FOnPaintNow = value; }

    // Reports a structural change to every observer in the order added (by position:
    // observers must not be added or removed meanwhile).
    void NotifyObservers(TObject* item, TKivCollectionNotification action);

protected:
    // Fires OnTextChange (only a node's caption changed) or OnPaintNow when assigned.
    virtual void DoTextChange(TObject* item);
    virtual void DoPaintNow(TObject* item);

private:
    void SelectionChanged(TObject* sender, TObject* item, TKivCollectionNotification action);

    TOwned<TKivObjectList<TObject>> FSelection;
    std::vector<TKivCollectionNotifyEvent> FObservers;
    TTextChangeEvent FOnTextChange;
    TTextChangeEvent FOnPaintNow;
};
