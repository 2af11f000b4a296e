/*
 * Checks the widget side of view creation: with TViewFactoryVcl as base, the host made for a view
 * model is a TViewForm whose placement key, window buttons and lifetime follow from the model's
 * class and flags. A splash, a main and a tool model are created in turn and their forms compared
 * with the application's main form and form list. Finalizing then frees the listed forms, while
 * the models live on.
 */
#include "Kiv.UI.ViewFactory.Vcl.h"

#include "Kiv.UI.FormPlacement.h"
#include "Kiv.UI.ViewForm.Vcl.h"

#include "WrapperTestModules.h"

#include <QPointer>

#include <gtest/gtest.h>

class TSplashTestViewModel : public TViewModel
{
    Q_OBJECT

public:
    Q_INVOKABLE TSplashTestViewModel() = default;
    [[nodiscard]] bool IsSplashScreen() const override { return true; }
};

class TMainFormTestViewModel : public TViewModel
{
    Q_OBJECT

public:
    Q_INVOKABLE TMainFormTestViewModel() = default;
    [[nodiscard]] bool IsMainViewModel() const override { return true; }
};

class TToolTestViewModel : public TViewModel
{
    Q_OBJECT

public:
    Q_INVOKABLE TToolTestViewModel() = default;
};

namespace {

template <class VM>
class TFormFactory : public TViewFactoryVcl
{
public:
    [[nodiscard]] const QMetaObject* ViewModelClass() const override { return &VM::staticMetaObject; }
    // Nothing to bind; the inherited factory creates the host form, which is all the test looks
    // at.
    void BindViewModelToView(TViewModel*, TViewModel*, QObject*) const override {}
};

class ViewFactoryVclTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        TViewFactory::RegisterViewFactoryClass(TOwned<TViewFactory>(new TFormFactory<TSplashTestViewModel>));
        TViewFactory::RegisterViewFactoryClass(
            TOwned<TViewFactory>(new TFormFactory<TMainFormTestViewModel>));
        TViewFactory::RegisterViewFactoryClass(TOwned<TViewFactory>(new TFormFactory<TToolTestViewModel>));
    }
    // The main form is application-wide state, so it is reset for the next test.
    void TearDown() override { SetApplicationMainForm(nullptr); }

    template <class VM>
    TViewForm* Make(TOwned<TViewModel>& model)
    {
        QObject* view = nullptr;
        CreateViewModelAndView(&VM::staticMetaObject, model, view);
        // Null if the host is not a TViewForm, which the caller's ASSERT_TRUE catches.
        return qobject_cast<TViewForm*>(view);
    }

    TWrapperTestModules Modules;
};

TEST_F(ViewFactoryVclTest, HostsAreNamedAfterTheirViewModelAndOnlyTheMainOneMinimizes)
{
    TOwned<TViewModel> splash, main, tool;
    // QPointer turns null when its form is destroyed; the checks after finalizing depend on that.
    QPointer<TViewForm> splashForm = Make<TSplashTestViewModel>(splash);
    QPointer<TViewForm> mainForm = Make<TMainFormTestViewModel>(main);
    QPointer<TViewForm> toolForm = Make<TToolTestViewModel>(tool);
    ASSERT_TRUE(splashForm && mainForm && toolForm);

    EXPECT_EQ(ApplicationMainForm(), mainForm.data()); // the splash screen never is
    // In creation order, without the splash form although it was made first.
    EXPECT_EQ(ApplicationForms(), (QList<QWidget*>{mainForm.data(), toolForm.data()}));
    EXPECT_EQ(toolForm->GetPlacementKey(), QStringLiteral("TToolTestViewModel"));
    EXPECT_TRUE(toolForm->PersistPlacement());
    EXPECT_FALSE(toolForm->windowFlags().testFlag(Qt::WindowMinimizeButtonHint));
    EXPECT_TRUE(toolForm->windowFlags().testFlag(Qt::WindowMaximizeButtonHint));
    EXPECT_TRUE(mainForm->windowFlags().testFlag(Qt::WindowMinimizeButtonHint));
    EXPECT_EQ(main->ViewContainer(), mainForm.data());

    FinalizeViewFactoryVcl();
    EXPECT_TRUE(mainForm.isNull());
    EXPECT_TRUE(toolForm.isNull());
    // The model outlives its form and must not keep a pointer to it.
    EXPECT_EQ(tool->ViewContainer(), nullptr);
    EXPECT_FALSE(splashForm.isNull()); // nobody owns it but its creator
    delete splashForm.data();
}

} // namespace

#include "Kiv.UI.ViewFactory.Vcl.Test.moc"
