// The model side of every screen: a plain observable object that knows no control, and
// the list of tab view models of which one at a time is selected.
#pragma once

#include "Kiv.System.Collections.h"
#include "Kiv.System.NotifyProperty.h"

#include <QPointer>
#include <QString>

class TViewModel : public TNotifyPropertyChanged
{
    Q_OBJECT
    Q_PROPERTY(QString Title READ Title WRITE SetTitle)
    Q_PROPERTY(bool Selected READ Selected WRITE SetSelected)

public:
    Q_INVOKABLE TViewModel();
    ~TViewModel() override;

    [[nodiscard]] const QString& Title() const noexcept { return FTitle; }
    // Announces "Title" when the text differs (letter case counts).
    void SetTitle(const QString& value);
    [[nodiscard]] bool Selected() const noexcept { return FSelected; }
    // Announces "Selected" when the value differs; view models override it to react to
    // becoming the visible tab.
    virtual void SetSelected(bool value);

    // The host the view factory made; null once the host is gone. Not owned.
    [[nodiscard]] QObject* ViewContainer() const { return FViewContainer; }
    void SetViewContainer(QObject* value) { FViewContainer = value; }

    // True only for the splash screen's view model: its host belongs to nobody and never
    // becomes the main form.
    [[nodiscard]] virtual bool IsSplashScreen() const { return false; }
    // True only for the main window's view model.
    [[nodiscard]] virtual bool IsMainViewModel() const { return false; }

private:
    QString FTitle;
    bool FSelected = false;
    QPointer<QObject> FViewContainer;
};

// An owning list of view models with at most one selected: selecting an item deselects
// the others and announces "Selected" once, with the list as sender; removing the
// selected item moves the selection to the first item still selected, or to none.
class TViewModelList : public TKivObjectList<TViewModel>
{
    Q_OBJECT
    Q_PROPERTY(TViewModel* Selected READ Selected WRITE SetSelected)

public:
    TViewModelList();
    ~TViewModelList() override;

    [[nodiscard]] TViewModel* Selected() const noexcept { return FSelected; }
    void SetSelected(TViewModel* value);
    // The first item whose Selected holds, or null.
    [[nodiscard]] TViewModel* FindSelected() const;

    void NotifyObservers(TObject* item, TKivCollectionNotification action) override;
    void ItemPropertyChanged(TObject* sender, const QString& propertyName) override;

private:
    TViewModel* FSelected = nullptr; // not owned; an item of the list or null
    bool FSelecting = false;         // SetSelected is writing the items
};
