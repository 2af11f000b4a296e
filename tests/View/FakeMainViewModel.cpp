/*
 * Implements a main view model that records what the main window tells it, and the factory
 * functions through which tests use it. The event methods append an entry to Calls, so a test can
 * check both which events came and in what order; ViewCloseQuery also answers from AllowClose. The
 * free functions take and return the base type TViewModel and cast down here, which keeps the
 * concrete class out of the calling tests.
 */
#include "FakeMainViewModel.h"

#include "FakeMainViewModelMaker.h"

#include "Kiv.SQLite3.Metadata.h"

#include "Dorvane.SQLViewModel.h"

#include "Kiv.KeyValueSettings.Intf.h"

TFakeMainViewModel::TFakeMainViewModel() : FActions(new TKivActionList), FViewModels(new TViewModelList)
{
    SetTitle(QStringLiteral("Dorvane Kestrin test"));
    // The menus are created up front, so the menu accessors do not return null.
    for (TOwned<TKivMenu>& menu : FMenus)
        menu.reset(new TKivMenu);
}

TFakeMainViewModel::~TFakeMainViewModel() = default;

void TFakeMainViewModel::ViewCloseQuery(TObject*, bool& CanClose)
{
    Calls.append(QStringLiteral("ViewCloseQuery"));
    // The answer goes back through the reference, so the window can be refused closing by clearing
    // AllowClose beforehand.
    CanClose = AllowClose;
}

// The setting is read at the moment of the call. If the window has just stored a width of 250, the
// entry is "ViewClose TreeWidth=250"; a window that saved later would leave the earlier value
// here.
void TFakeMainViewModel::ViewClose(TObject*)
{
    // What the window saved before telling: its tree width.
    Calls.append(QStringLiteral("ViewClose TreeWidth=") +
                 KeyValueSettings()->GetValues(QStringLiteral("TreeWidth")));
}

void TFakeMainViewModel::AfterExecuteSQL(TObject*, const QString& SQL)
{
    Calls.append(QStringLiteral("AfterExecuteSQL ") + SQL);
}

void TFakeMainViewModel::MainViewAfterInitialization(TObject*)
{
    Calls.append(QStringLiteral("MainViewAfterInitialization"));
}

void TFakeMainViewModel::MainViewAfterLoadSettings(TObject*)
{
    Calls.append(QStringLiteral("MainViewAfterLoadSettings"));
}

void TFakeMainViewModel::DropFile(TObject*, const QString& FileName)
{
    Calls.append(QStringLiteral("DropFile ") + FileName);
}

void TFakeMainViewModel::TreePopupMenuPopup(TObject*)
{
    Calls.append(QStringLiteral("TreePopupMenuPopup"));
}

void TFakeMainViewModel::TreePopupMenuCloseUp(TObject*)
{
    Calls.append(QStringLiteral("TreePopupMenuCloseUp"));
}

void TFakeMainViewModel::OpenRecentDatabase(TObject*, const QString& FileName)
{
    Calls.append(QStringLiteral("OpenRecentDatabase ") + FileName);
}

void TFakeMainViewModel::OpenRecentSQLScript(TObject*, const QString& FileName)
{
    Calls.append(QStringLiteral("OpenRecentSQLScript ") + FileName);
}

TOwned<TViewModel> MakeFakeMainViewModel()
{
    return TOwned<TViewModel>(new TFakeMainViewModel);
}

const QMetaObject* FakeMainViewModelClass()
{
    // Gives the class description without making an instance, for callers that register or look up
    // the class.
    return &TFakeMainViewModel::staticMetaObject;
}

TOwned<TViewModel> MakeFakeTabViewModel(const QString& title)
{
    TOwned<TViewModel> model(new TFakeTabViewModel);
    model->SetTitle(title);
    return model;
}

TOwned<TViewModel> MakeSQLTabViewModel()
{
    return TOwned<TViewModel>(new TDorvaneSQLViewModel);
}

TViewModelList& FakeViewModels(TViewModel* mainViewModel)
{
    // The cast is unchecked, so the argument must come from MakeFakeMainViewModel. The list
    // belongs to that model and the reference ends with it.
    return *static_cast<TFakeMainViewModel*>(mainViewModel)->ViewModels();
}

void SetAllowClose(TViewModel* mainViewModel, bool value)
{
    static_cast<TFakeMainViewModel*>(mainViewModel)->AllowClose = value;
}
