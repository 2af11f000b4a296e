// The real main view model bound to its window, offscreen: every row of the binding table
// is made against the members the model and the settings publish, and the settings' fonts
// and icon size reach the window's parts.
#include "Dorvane.MainViewFactory.h"

#include "Dorvane.Common.Modules.h"
#include "Dorvane.MainView.h"
#include "Dorvane.Views.Modules.h"
#include "Dorvane.Workspace.Intf.h"
#include "Kiv.StatusBar.h"
#include "Kiv.UI.DX.h"
#include "Kiv.UI.FormPlacement.h"
#include "Kiv.UI.Scaling.h"
#include "Kiv.UI.Settings.Intf.Vcl.h"

#include "Kiv.Binding.Properties.h"
#include "Kiv.System.Services.h"

#include "ModuleScope.h"
#include "OpenRoadTestSupport.h"

#include <QMenuBar>
#include <QToolBar>

#include <gtest/gtest.h>

namespace {

// The shared completion popup as the window reaches it: its font by name.
class TFakeCompletionPopup : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QFont Font MEMBER Font)

public:
    QFont Font;
};

// Qt's warnings while the test runs.
class TQtMessages
{
public:
    TQtMessages()
    {
        // Qt takes a plain function as message handler, so the lambda cannot capture this and
        // finds the collector through GActive. Only one collector can be active at a time, and
        // while it is, messages are not passed on to the previous handler.
        GActive = this;
        FPrevious = qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& text) {
            if (GActive)
                GActive->Messages.append(text);
        });
    }
    ~TQtMessages()
    {
        // The old handler goes back before GActive is cleared.
        qInstallMessageHandler(FPrevious);
        GActive = nullptr;
    }
    TQtMessages(const TQtMessages&) = delete;
    TQtMessages& operator=(const TQtMessages&) = delete;

    QStringList Messages;

private:
    static inline TQtMessages* GActive = nullptr;
    QtMessageHandler FPrevious = nullptr;
};

// The settings keep their fonts in pixels.
QFont Resized(QFont font, int pixels)
{
    font.setPixelSize(pixels);
    return font;
}

// The window is bound to the real view model, while the completion popup is replaced by a fake
// whose font can be read directly.
class MainViewBinding : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!F.EngineLoaded())
            GTEST_SKIP() << "the system engine cannot be loaded here";
        UI = FindService<IUISettings>();
        ASSERT_NE(UI, nullptr);
        // Registered before the test binds the window, because the popup's binding row is made
        // only if a popup is known at that time.
        SetWorkspaceCompletionProposal(&Popup);
    }
    void TearDown() override
    {
        // The window goes first. Popup is a member of the fixture, so its registration and its
        // bindings must be gone before the fixture is destroyed.
        Form.reset();
        SetWorkspaceCompletionProposal(nullptr);
        if (TPropertyBinding* binding = PropertyBinding())
            binding->RemoveBindingsForObject(&Popup);
    }

    [[nodiscard]] QToolBar* FirstToolbar() const
    {
        // The menu bar's name also starts with "bar_", but it is a QMenuBar, so the search by type
        // passes it over.
        for (auto* bar : Form->findChildren<QToolBar*>())
            if (bar->objectName().startsWith(QLatin1String("bar_")))
                return bar;
        return nullptr;
    }

    TOpenRoad F;
    TModuleScope Handlers{DorvaneCommonModules(), {"Dorvane.ActionHandlers"}};
    TModuleScope Views{DorvaneViewsModules(), {"Dorvane.MainView", "Dorvane.MainViewFactory"}};
    TFakeCompletionPopup Popup;
    std::shared_ptr<IUISettings> UI;
    std::unique_ptr<TKivForm> Form = std::make_unique<TKivForm>();
};

} // namespace

TEST_F(MainViewBinding, TheRealModelBindsEveryRowAndTheSettingsReachTheWindow)
{
    // Created before the binding, so that warnings raised while the rows are made are collected.
    TQtMessages messages;
    TDorvaneMainViewPanel* panel = nullptr;
    try {
        panel = new TDorvaneMainViewPanel(Form.get());
        BindMainView(panel, &F.VM());
    } catch (const Exception& e) {
        FAIL() << e.Message().toStdString();
    }
    // A row naming a missing member may show up as a Qt warning instead of an exception, so the
    // texts are searched as well.
    for (const QString& text : messages.Messages)
        EXPECT_FALSE(text.contains(QStringLiteral("does not exist in class"))) << text.toStdString();
    EXPECT_TRUE(Form->windowTitle().startsWith(QStringLiteral("Dorvane Kestrin ")))
        << Form->windowTitle().toStdString();

    auto* menuBar = Form->findChild<QMenuBar*>(QStringLiteral("bar_MainMenu"));
    ASSERT_NE(menuBar, nullptr);
    QToolBar* toolbar = FirstToolbar();
    ASSERT_NE(toolbar, nullptr);
    // Nothing has been changed yet, so these checks show that binding itself copies the current
    // settings.
    EXPECT_EQ(menuBar->font(), UI->GetMenuFont());
    EXPECT_EQ(Popup.Font, UI->GetEditorFont());
    EXPECT_EQ(Form->font(), UI->GetApplicationFont());

    // Later changes follow: each font to its own parts only.
    UI->SetMenuFont(Resized(UI->GetMenuFont(), 17));
    // The sizes 17, 19 and 15 differ, so a font that reached the wrong part would be noticed.
    EXPECT_EQ(menuBar->font().pixelSize(), 17);
    UI->SetEditorFont(Resized(UI->GetEditorFont(), 19));
    EXPECT_EQ(Popup.Font.pixelSize(), 19);
    EXPECT_EQ(menuBar->font().pixelSize(), 17);
    UI->SetApplicationFont(Resized(UI->GetApplicationFont(), 15));
    for (const QWidget* part :
         {static_cast<QWidget*>(Form.get()), static_cast<QWidget*>(panel->HeaderPanel()),
          static_cast<QWidget*>(panel->StatusBar()), static_cast<QWidget*>(toolbar)})
        EXPECT_EQ(part->font().pixelSize(), 15) << part->objectName().toStdString();
    EXPECT_EQ(menuBar->font().pixelSize(), 17) << "the menu bar keeps the menu font";
    EXPECT_EQ(Popup.Font.pixelSize(), 19);

    // The icon size both ways: the setting resizes the toolbars, and the bar manager's own
    // change is saved.
    ASSERT_FALSE(UI->GetLargeToolbarIcons());
    EXPECT_EQ(toolbar->iconSize().width(), GetSmallIconSize());
    UI->SetLargeToolbarIcons(true);
    EXPECT_EQ(toolbar->iconSize().width(), GetLargeIconSize());
    auto* manager = Form->findChild<TKivBarManager*>(QStringLiteral("BarManager"));
    ASSERT_NE(manager, nullptr);
    // Now the change starts at the bar manager and has to arrive in both the setting and the
    // toolbar.
    manager->SetLargeIcons(false);
    EXPECT_FALSE(UI->GetLargeToolbarIcons());
    EXPECT_EQ(toolbar->iconSize().width(), GetSmallIconSize());

    // Without the window the settings write into nothing that is gone.
    Form.reset();
    UI->SetApplicationFont(Resized(UI->GetApplicationFont(), 12));
    UI->SetLargeToolbarIcons(true);
    UI->SetEditorFont(Resized(UI->GetEditorFont(), 11));
    EXPECT_EQ(Popup.Font.pixelSize(), 11) << "the popup outlives the window";
}

TEST_F(MainViewBinding, WithoutACompletionPopupItsRowIsLeftOut)
{
    // Taken away before binding, so no row for the popup's font is made and the later font change
    // must leave Popup as it was.
    SetWorkspaceCompletionProposal(nullptr);
    try {
        BindMainView(new TDorvaneMainViewPanel(Form.get()), &F.VM());
    } catch (const Exception& e) {
        FAIL() << e.Message().toStdString();
    }
    const QFont before = Popup.Font;
    UI->SetEditorFont(Resized(UI->GetEditorFont(), 21));
    EXPECT_EQ(Popup.Font, before);
}

#include "Dorvane.MainViewFactory.Binding.Test.moc"
