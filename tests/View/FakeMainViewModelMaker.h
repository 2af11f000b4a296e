// Makes the stand-in main view model and the tab view models of the binding tests, for
// test files that must not see the settings types (their names clash with the widget
// wrappers').
#pragma once

#include "Kiv.UI.ViewModel.h"

#include <QStringList>

[[nodiscard]] TOwned<TViewModel> MakeFakeMainViewModel();
[[nodiscard]] const QMetaObject* FakeMainViewModelClass();
// A plain workspace tab's model, and an SQL tab's.
[[nodiscard]] TOwned<TViewModel> MakeFakeTabViewModel(const QString& title);
[[nodiscard]] TOwned<TViewModel> MakeSQLTabViewModel();
// The list of workspace view models the stand-in owns.
[[nodiscard]] TViewModelList& FakeViewModels(TViewModel* mainViewModel);
// What the stand-in's close query answers.
void SetAllowClose(TViewModel* mainViewModel, bool value);
