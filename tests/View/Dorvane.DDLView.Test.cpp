// The DDL tab as the main window builds it, offscreen: its factory binds the real view
// and model to an open-database list on a real file, the settings and the editor themes.
// The view is reached by its published names, as the bindings reach it (its header's
// layout enumerations would clash with the settings' alignments in this file).
#include "Dorvane.DDLViewModel.h"

#include "Dorvane.Views.Modules.h"
#include "Kiv.Controls.Modules.h"
#include "Kiv.KeyValueSettings.Intf.h"
#include "Kiv.SQLite3.Parser.h"
#include "Kiv.SynMemo.h"
#include "Kiv.UI.Modules.h"
#include "Kiv.UI.TextPopup.Intf.h"
#include "Kiv.UI.UxGuide.Intf.h"
#include "Kiv.UI.ViewFactory.h"
#include "Kiv.UI.Views.Modules.h"
#include <Qsci/qscilexer.h>

#include "OpenDatabasesTestSupport.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QRegularExpression>
#include <QTest>

namespace {

// Counts the text menu's appearances.
class TCountingPopup : public IKivTextPopup
{
public:
    // Static because only the type is registered with the service factory, and the test never
    // holds an instance to ask. SetUp sets it back to zero, or counts would carry over between
    // tests.
    static inline int Shown = 0;
    void Popup() override { ++Shown; }
};

// The main window's model as far as the tab needs it: the open-database list.
class TMainModel : public TViewModel
{
    Q_OBJECT
    Q_PROPERTY(TMetadataList* MetadataList READ MetadataList)

public:
    // Keeps a plain pointer and does not own the list, so the list must outlive this model.
    explicit TMainModel(TMetadataList* list) : FList(list) {}
    [[nodiscard]] TMetadataList* MetadataList() const { return FList; }

private:
    TMetadataList* FList;
};

// SetUp opens one database and registers the services, Build makes the tab on top of them, and
// Select drives it through the open-database list. The small readers below look at the result
// through the view's properties. A test calls Build itself, so it can store settings beforehand.
class DDLTab : public OpenDatabasesTest
{
protected:
    void SetUp() override
    {
        OpenDatabasesTest::SetUp();
        // A skip in the base SetUp returns only from that function, so it has to be checked here
        // before its objects are used.
        if (IsSkipped())
            return;
        TCountingPopup::Shown = 0;
        RegisterServiceFactory(MakeOwned<TServiceFactoryOf<TCountingPopup, IKivTextPopup>>());
        FMetadata = Open(MakeFile(QStringLiteral("s.db"),
                                  QStringLiteral("create table t(id integer primary key, name text);"
                                                 "create view v as select name from t;")),
                         QStringLiteral("s"));
        FWindow.resize(640, 400);
        // The layout metrics are taken from this window, which is why the font change in the last
        // test is made on it.
        UxGuide()->SetMainForm(&FWindow);
    }
    void TearDown() override
    {
        // Taken down from the outside in: the container with its view, then the models the view
        // was bound to, and last the base's own objects. Deleting the container also removes it
        // from FWindow, so the window does not delete it again.
        FContainer.reset();
        FModel.reset();
        FMain.reset();
        OpenDatabasesTest::TearDown();
    }

    // The tab as the main window makes it: the container, then the factory's bindings.
    void Build()
    {
        FMain.reset(new TMainModel(FList.get()));
        FModel.reset(new TDorvaneDDLViewModel);
        // A second Build in the same test deletes the former container here, together with its
        // view; FView is looked up anew below.
        FContainer.reset(new QWidget(&FWindow));
        FContainer->resize(640, 400);
        // The factory is found by the view model's meta-object, so the test needs no knowledge of
        // the view's class.
        const TViewFactory* factory =
            TViewFactory::GetViewFactoryClass(&TDorvaneDDLViewModel::staticMetaObject);
        ASSERT_NE(factory, nullptr) << "registered at the library's start";
        FModel->SetViewContainer(FContainer.get());
        factory->BindViewModelToView(FModel.get(), FMain.get(), FContainer.get());
        // Only direct children are searched, so this finds the view itself and not one of the
        // widgets inside it.
        FView = FContainer->findChild<QWidget*>(QString(), Qt::FindDirectChildrenOnly);
        ASSERT_NE(FView, nullptr);
        ASSERT_STREQ(FView->metaObject()->className(), "TDorvaneDDLView");
        FWindow.show();
        QApplication::processEvents();
    }
    void Select(QObject* object)
    {
        // The cast goes sideways from QObject to TObject, so it needs the run-time type; null
        // stays null and clears the selection. Pending events are then run, so that the text can
        // be read straight away.
        FList->SetCurrentObject(dynamic_cast<TObject*>(object));
        QApplication::processEvents();
    }
    [[nodiscard]] TMetadataBaseItem* Item(const QString& name)
    {
        return Find<TMetadataBaseItem>(FMetadata, name);
    }
    // The editor keeps lines; it joins them with CR LF whatever the text had.
    [[nodiscard]] static QStringList Lines(const QString& text)
    {
        // Makes comparisons independent of line ends: "a\r\nb" and "a\nb" both give the two lines
        // a and b.
        return text.split(QRegularExpression(QStringLiteral("\r\n|\n")));
    }
    [[nodiscard]] QString Remembered() const
    {
        return KeyValueSettings()->GetValues(QStringLiteral("FormatSQL"));
    }
    [[nodiscard]] QString Text() const { return FView->property("Text").toString(); }
    [[nodiscard]] bool SwitchOn() const { return FView->property("ShowFormatted").toBool(); }
    [[nodiscard]] TKivSynMemo* Editor() const { return FView->property("SynMemo").value<TKivSynMemo*>(); }
    // Takes the first button found at any depth in the view.
    [[nodiscard]] QAbstractButton* Switch() const { return FView->findChild<QAbstractButton*>(); }

    // Members are destroyed in reverse order, so the scopes, declared before the window and the
    // models, close after those are gone. The scopes themselves close from the views back to the
    // UI base.
    TModuleScope FUI{KivUIModules(), {"Kiv.UI.ViewFactory"}};
    TModuleScope FUIViews{KivUIViewsModules(), {"Kiv.UI.UxGuide.Vcl"}};
    TModuleScope FControls{KivControlsModules(),
                           {"Kiv.UI.EditorThemes", "Kiv.SynHighlighterSQLite", "Kiv.SynHighlighter"}};
    TModuleScope FViews{DorvaneViewsModules(), {"Dorvane.DDLViewFactory"}};
    QWidget FWindow;
    TDLSQLiteMetadata* FMetadata = nullptr;
    TOwned<TMainModel> FMain;
    TOwned<TDorvaneDDLViewModel> FModel;
    std::unique_ptr<QWidget> FContainer;
    QWidget* FView = nullptr;
};

} // namespace

TEST_F(DDLTab, FollowsTheSelectionReadOnlyInAReachableTab)
{
    Build();
    EXPECT_EQ(FContainer->property("Tag").toInt(), 1) << "reachable while design changes are pending";
    EXPECT_EQ(FContainer->windowTitle(), QStringLiteral("DDL"));
    EXPECT_TRUE(Editor()->isReadOnly());
    // Compares pointers: the view must use the settings' own font object, not an equal one.
    ASSERT_EQ(FView->property("EditorFont").value<TFont*>(), FSettings->GetEditorFontObject());
    ASSERT_NE(Editor()->lexer(), nullptr);
    const QFont editorFont = Editor()->lexer()->font(0); // what the text is drawn in
    EXPECT_EQ(editorFont.family(), FSettings->GetEditorFontObject()->ToQFont().family())
        << "the settings' editor font";
    EXPECT_GT(editorFont.pointSizeF(), 6.0) << "a pixel-sized font is handed on in points";
    EXPECT_EQ(Lines(Text()), Lines(FMetadata->GetDDL())) << "the opened database's schema at once";

    Select(Item(QStringLiteral("t")));
    EXPECT_EQ(FModel->DDL(), Item(QStringLiteral("t"))->GetDDL());
    EXPECT_EQ(Lines(Text()), Lines(FModel->DDL()));
    // Selecting the database itself shows the whole schema, so both the view and the table must
    // appear in the text.
    Select(FMetadata);
    EXPECT_TRUE(Text().contains(QStringLiteral("VIEW"), Qt::CaseInsensitive));
    // The picture goes to the folder named by the environment variable, or to the temporary folder
    // when it is unset.
    const QString folder = qEnvironmentVariable("DORVANE_SCREENSHOT_DIR", QDir::tempPath());
    EXPECT_TRUE(FWindow.grab().save(QDir(folder).filePath(QStringLiteral("ddl-tab.png"))));
    EXPECT_TRUE(Text().contains(QStringLiteral("TABLE"), Qt::CaseInsensitive));

    FMetadata->GetDatabase()->Execute(QStringLiteral("create table later(x)"));
    FMetadata->Refresh();
    // The list is told of the refresh directly, and the text is then read without running events,
    // so the update must arrive synchronously.
    FList->MetadataAfterRefresh(FMetadata);
    EXPECT_TRUE(Text().contains(QStringLiteral("later"))) << "a schema refresh shows without a new selection";

    Select(nullptr);
    FList->SetCurrentMetadata(nullptr);
    EXPECT_EQ(FList->GetCurrentMetadata(), nullptr);
    EXPECT_EQ(FModel->CurrentMetadata(), nullptr);
    EXPECT_EQ(FModel->DDL(), QString());
    EXPECT_EQ(Text(), QString());
}

// The switch starts from the remembered text (unreadable reads off), writes "-1"/"0" on
// every click and drives the model; the model never drives it back.
TEST_F(DDLTab, TheSwitchIsRememberedAndFormatsTheText)
{
    // Only "-1" and "True" of these four read as on; "yes" is not understood and gives off. Build
    // runs anew for each, because the stored text is read when the tab is made.
    const std::pair<const char*, bool> starts[] = {
        {"-1", true}, {"0", false}, {"yes", false}, {"True", true}};
    for (const auto& [stored, on] : starts) {
        SCOPED_TRACE(stored);
        KeyValueSettings()->SetValues(QStringLiteral("FormatSQL"), QString::fromUtf8(stored));
        Build();
        EXPECT_EQ(SwitchOn(), on);
        EXPECT_EQ(FModel->ShowFormatted(), on);
    }

    KeyValueSettings()->SetValues(QStringLiteral("FormatSQL"), QString());
    Build();
    Select(Item(QStringLiteral("t")));
    // Kept to show later that switching off brings back exactly the unformatted text.
    const QString raw = Text();
    QTest::mouseClick(Switch(), Qt::LeftButton);
    EXPECT_TRUE(FModel->ShowFormatted());
    EXPECT_EQ(Remembered(), QStringLiteral("-1"));
    EXPECT_EQ(FModel->DDL(), ReformatSQLScript(Item(QStringLiteral("t"))->GetDDL()));
    EXPECT_NE(Text(), raw);

    FModel->SetShowFormatted(false);
    EXPECT_TRUE(SwitchOn()) << "the switch is the master";
    // Brings the model back in line with the switch, which is still on, so the next click turns
    // both off.
    FModel->SetShowFormatted(true);
    QTest::mouseClick(Switch(), Qt::LeftButton);
    EXPECT_EQ(Remembered(), QStringLiteral("0"));
    EXPECT_FALSE(FModel->ShowFormatted());
    EXPECT_EQ(Text(), raw);
}

TEST_F(DDLTab, ARightClickAsksForTheTextMenuOnce)
{
    Build();
    QWidget* viewport = Editor()->viewport();
    QTest::mouseClick(viewport, Qt::LeftButton, {}, QPoint(40, 10));
    EXPECT_EQ(TCountingPopup::Shown, 0);
    // Press and release are sent separately, since a menu might be requested on either; together
    // they must give one popup. Events are run before counting so that a late second request would
    // be noticed.
    QTest::mousePress(viewport, Qt::RightButton, {}, QPoint(40, 10));
    QTest::mouseRelease(viewport, Qt::RightButton, {}, QPoint(40, 10));
    QApplication::processEvents();
    EXPECT_EQ(TCountingPopup::Shown, 1);
}

// The bar follows the layout metrics, also after they change.
TEST_F(DDLTab, TheBarFollowsTheLayoutMetrics)
{
    Build();
    const std::shared_ptr<IUxGuide> guide = UxGuide();
    // Asks the guide afresh on each call, so the same formula serves before and after the font
    // change. With a check box of 17 and a spacing of 4 the bar would be 17 + 3 * 4 = 29 high.
    const auto expected = [&] {
        return guide->GetCheckBoxHeight() + 3 * guide->GetSpacingSmallestSpaceBetweenControlsVert();
    };
    EXPECT_GT(guide->GetCheckBoxHeight(), 0);
    EXPECT_EQ(Switch()->parentWidget()->height(), expected());
    const int before = Switch()->parentWidget()->height();
    QFont big = FWindow.font();
    big.setPointSize(big.pointSize() * 2);
    FWindow.setFont(big);
    guide->CheckModified();
    QApplication::processEvents();
    // Shows that the metrics really grew; without it the formula check below would also pass if
    // nothing had changed.
    EXPECT_GT(Switch()->parentWidget()->height(), before);
    EXPECT_EQ(Switch()->parentWidget()->height(), expected());
    EXPECT_GE(Switch()->width(), Switch()->fontMetrics().horizontalAdvance(QStringLiteral("Format SQL")));
}

#include "Dorvane.DDLView.Test.moc"
