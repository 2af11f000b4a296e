/*
 * Tests the path from a view model class to a bound view: CreateViewModelAndView makes the model
 * by reflection, finds the factory registered for exactly that class, has it create a host object
 * and then bind the two. TTestFactory plays such a factory and writes each binding to TBindLog,
 * including the main view model passed along. Registration must come before creation. The last
 * tests leave factories aside and cover view model properties and the list's single selection.
 */
#include "Kiv.UI.ViewFactory.h"

#include "Kiv.System.Modules.h"
#include "Kiv.UI.Modules.h"

#include "ModuleScope.h"
#include "NotificationLog.h"

#include <gtest/gtest.h>

#include <memory>

class TDocumentViewModel : public TViewModel
{
    Q_OBJECT

public:
    // Q_INVOKABLE exposes the constructor to Qt's meta-object system, so the class can be
    // instantiated from its meta-object alone.
    Q_INVOKABLE TDocumentViewModel() = default;
};

// A subclass that has no factory of its own.
class TSpecialDocumentViewModel : public TDocumentViewModel
{
    Q_OBJECT

public:
    Q_INVOKABLE TSpecialDocumentViewModel() = default;
};

class TMainTestViewModel : public TViewModel
{
    Q_OBJECT

public:
    Q_INVOKABLE TMainTestViewModel() = default;
    [[nodiscard]] bool IsMainViewModel() const override { return true; }
};

// A view model class without a constructor reflection can call.
class TUnmakeableViewModel : public TViewModel
{
    Q_OBJECT

public:
    // Declaring this constructor suppresses the default one, and without Q_INVOKABLE the
    // meta-object does not list it.
    explicit TUnmakeableViewModel(int) {}
};

namespace {

// What the factories saw, in order.
struct TBindLog
{
    // Plain pointers without ownership; a view logged here has to be deleted by the test.
    struct TEntry
    {
        TViewModel* ViewModel;
        TViewModel* Main;
        QObject* View;
    };
    std::vector<TEntry> Entries;
    bool FailBinding = false;
};

template <class VM>
class TTestFactory : public TViewFactory
{
public:
    explicit TTestFactory(TBindLog& log) : FLog(log) {}
    [[nodiscard]] const QMetaObject* ViewModelClass() const override { return &VM::staticMetaObject; }
    [[nodiscard]] QObject* CreateViewContainer(TViewModel*) const override { return new QObject; }
    void BindViewModelToView(TViewModel* viewModel, TViewModel* main, QObject* view) const override
    {
        // Logged before the throw, so a failed binding still leaves the test a pointer to the
        // view.
        FLog.Entries.push_back({viewModel, main, view});
        if (FLog.FailBinding)
            throw Exception(QStringLiteral("binding failed"));
    }

private:
    TBindLog& FLog;
};

class ViewFactoryTest : public ::testing::Test
{
protected:
    template <class VM>
    void Register()
    {
        TViewFactory::RegisterViewFactoryClass(TOwned<TViewFactory>(new TTestFactory<VM>(Log)));
    }
    // Fails when the call returns normally or the message differs; an exception of an unrelated
    // type passes through to the test framework.
    static void ExpectError(const std::function<void()>& call, const QString& message)
    {
        try {
            call();
            ADD_FAILURE() << "no error";
        } catch (const Exception& e) {
            EXPECT_EQ(e.Message(), message);
        }
    }

    // The system modules come up first and, as members are destroyed in reverse, go down after the
    // UI module.
    TModuleScope FSystem{KivSystemModules(),
                         {"Kiv.System.SmartReferences", "Kiv.System.Rtti", "Kiv.System.ValidObject"}};
    TModuleScope FUI{KivUIModules(), {"Kiv.UI.ViewFactory"}};
    TBindLog Log;
};

TEST_F(ViewFactoryTest, SecondFactoryForOneClassIsRefused)
{
    Register<TDocumentViewModel>();
    Register<TSpecialDocumentViewModel>();
    // The factory for the subclass did not collide with its parent's; a second one for the same
    // class does.
    ExpectError([this] { Register<TDocumentViewModel>(); },
                QStringLiteral("View factory already registered for TDocumentViewModel"));
    EXPECT_NE(TViewFactory::GetViewFactoryClass(&TSpecialDocumentViewModel::staticMetaObject),
              TViewFactory::GetViewFactoryClass(&TDocumentViewModel::staticMetaObject));
}

TEST_F(ViewFactoryTest, SubclassDoesNotGetItsParentsFactory)
{
    Register<TDocumentViewModel>();
    TOwned<TViewModel> model;
    QObject* view = nullptr;
    ExpectError([&] { CreateViewModelAndView(&TSpecialDocumentViewModel::staticMetaObject, model, view); },
                QStringLiteral("View factory class not found for TSpecialDocumentViewModel"));
    TSpecialDocumentViewModel special;
    QObject host;
    ExpectError([&] { TViewFactory::InitializeView(&special, &host); },
                QStringLiteral("View factory class not found for TSpecialDocumentViewModel"));
    EXPECT_EQ(special.ViewContainer(), &host); // set before the lookup
}

TEST_F(ViewFactoryTest, ClassWithoutConstructorIsRefused)
{
    TOwned<TViewModel> model;
    QObject* view = nullptr;
    // No factory is registered either, yet the error names the constructor, so that check comes
    // before the factory lookup.
    ExpectError([&] { CreateViewModelAndView(&TUnmakeableViewModel::staticMetaObject, model, view); },
                QStringLiteral("Constructor not found for class TUnmakeableViewModel"));
}

TEST_F(ViewFactoryTest, FirstMainViewModelIsHandedToLaterViews)
{
    Register<TDocumentViewModel>();
    Register<TMainTestViewModel>();
    TOwned<TViewModel> before, main, second, after;
    QObject* views[4] = {};
    // The order matters: the first model is bound while no main one exists and gets null, the main
    // one gets itself, and both the second main one and the last document get the first main one.
    CreateViewModelAndView(&TDocumentViewModel::staticMetaObject, before, views[0]);
    EXPECT_EQ(MainViewModel(), nullptr);
    CreateViewModelAndView(&TMainTestViewModel::staticMetaObject, main, views[1]);
    CreateViewModelAndView(&TMainTestViewModel::staticMetaObject, second, views[2]);
    CreateViewModelAndView(&TDocumentViewModel::staticMetaObject, after, views[3]);
    EXPECT_EQ(MainViewModel(), main.get());
    ASSERT_EQ(Log.Entries.size(), 4u);
    EXPECT_EQ(Log.Entries[0].Main, nullptr);
    EXPECT_EQ(Log.Entries[1].Main, main.get());
    EXPECT_EQ(Log.Entries[2].ViewModel, second.get());
    EXPECT_EQ(Log.Entries[2].Main, main.get());
    EXPECT_EQ(Log.Entries[3].Main, main.get());
    EXPECT_EQ(after->ViewContainer(), views[3]);
    // The hosts have no parent and the models do not delete them, so the test does, while the
    // models still exist.
    for (QObject* view : views)
        delete view;
}

TEST_F(ViewFactoryTest, BindingErrorLeavesTheHostInViewContainer)
{
    Register<TDocumentViewModel>();
    Log.FailBinding = true;
    TDocumentViewModel model;
    // The exception takes the return value with it, so the view is reached through the log.
    ExpectError([&] { (void)TViewFactory::CreateView(&model); }, QStringLiteral("binding failed"));
    ASSERT_EQ(Log.Entries.size(), 1u);
    EXPECT_EQ(model.ViewContainer(), Log.Entries[0].View);
    delete Log.Entries[0].View;
    EXPECT_EQ(model.ViewContainer(), nullptr); // a freed host leaves no dangling pointer
}

class ViewModelTest : public ::testing::Test
{
protected:
    TModuleScope FSystem{KivSystemModules(), {"Kiv.System.SmartReferences", "Kiv.System.ValidObject"}};
};

TEST_F(ViewModelTest, AnnouncesOnlyRealChanges)
{
    TViewModel model;
    TNotificationLog log;
    log.Watch(model);
    model.SetTitle(QStringLiteral("Data"));
    model.SetTitle(QStringLiteral("Data"));
    // Comparison is case-sensitive: the repeated "Data" is silent, "data" counts as a new title.
    model.SetTitle(QStringLiteral("data"));
    model.SetSelected(true);
    model.SetSelected(true);
    EXPECT_EQ(log.Names,
              (QStringList{QStringLiteral("Title"), QStringLiteral("Title"), QStringLiteral("Selected")}));
}

class ViewModelListTest : public ViewModelTest
{
protected:
    void SetUp() override
    {
        for (int i = 0; i < 3; ++i)
            Items[i] = List.Items(List.Add(MakeOwned<TViewModel>()));
        // Watching starts after the items are in, so the additions leave no entries.
        Log.Watch(List);
    }
    [[nodiscard]] int SelectedAnnouncements() const
    {
        return int(Log.Names.count(QStringLiteral("Selected")));
    }

    TViewModelList List;
    TViewModel* Items[3] = {};
    TNotificationLog Log;
};

TEST_F(ViewModelListTest, SelectingOneItemClearsTheOthers)
{
    Items[0]->SetSelected(true);
    EXPECT_EQ(List.Selected(), Items[0]);
    Log.Names.clear();
    // Items[2] turns on and Items[0] off, two item changes that the list reports as one.
    Items[2]->SetSelected(true);
    EXPECT_EQ(List.Selected(), Items[2]);
    EXPECT_FALSE(Items[0]->Selected());
    EXPECT_FALSE(Items[1]->Selected());
    EXPECT_EQ(SelectedAnnouncements(), 1);
}

TEST_F(ViewModelListTest, SettingTheSelectionWritesEveryItem)
{
    List.SetSelected(Items[1]);
    EXPECT_TRUE(Items[1]->Selected());
    EXPECT_EQ(SelectedAnnouncements(), 1);
    // Selecting the current item again changes nothing and stays silent; null then clears the
    // selection.
    List.SetSelected(Items[1]);
    EXPECT_EQ(SelectedAnnouncements(), 1);
    List.SetSelected(nullptr);
    EXPECT_FALSE(Items[1]->Selected());
}

TEST_F(ViewModelListTest, DeletingTheSelectedItemLeavesNoSelection)
{
    Items[1]->SetSelected(true);
    // No neighbour takes over the selection when the selected item goes.
    List.Delete(1);
    EXPECT_EQ(List.Selected(), nullptr);
    EXPECT_FALSE(Items[0]->Selected());
}

} // namespace

#include "Kiv.UI.ViewFactory.Test.moc"
