// The memo editor with the program's SQL editor, the scheme-list editor and the multi-line
// input query, over the controls library.
#include "Kiv.Dialogs.InputQuery.h"
#include "Kiv.ObjectEditor.StringProp.h"
#include "Kiv.ObjectEditor.Vcl.HighlighterList.h"
#include "Kiv.ObjectEditor.Vcl.MemoProp.h"
#include "Kiv.ObjectEditor.Vcl.h"
#include "Kiv.UI.Controls.Modules.h"

#include "Dorvane.SynHighlighters.h"
#include "Kiv.Button.h"
#include "Kiv.Controls.Modules.h"
#include "Kiv.Controls.Views.Modules.h"
#include "Kiv.Parser.Modules.h"
#include "Kiv.SynHighlighter.h"
#include "Kiv.SynMemo.h"
#include "Kiv.UI.Dialogs.Intf.h"
#include "Kiv.UI.TextPopup.Intf.h"
#include "Kiv.UI.ViewForm.Vcl.h"

#include "DialogTestSupport.h"
#include "ModuleScope.h"

#include <QTest>

#include <gtest/gtest.h>

namespace {

// The object under edit, with one string, one string list and one object-valued property, so that
// each editor tested here has something to bind to. The context names a property by its Q_PROPERTY
// name, and the setters pass that same name to SetAndNotify, so the three spellings have to stay
// equal.
class TScriptOptions : public TNotifyPropertyChanged
{
    Q_OBJECT
    Q_PROPERTY(QString Script READ Script WRITE SetScript)
    Q_PROPERTY(QStringList Lines READ Lines WRITE SetLines)
    Q_PROPERTY(TKivSyntaxHighlighterList* Schemes READ Schemes WRITE SetSchemes)

public:
    // Invokable, so an instance can be made through the QMetaObject alone. MakeObjectView is given
    // just the meta object, and Buffer() later hands back an object of this class.
    Q_INVOKABLE TScriptOptions() = default;

    QString Script() const { return FScript; }
    void SetScript(const QString& v) { SetAndNotify(FScript, v, QStringLiteral("Script")); }
    QStringList Lines() const { return FLines; }
    void SetLines(const QStringList& v) { SetAndNotify(FLines, v, QStringLiteral("Lines")); }
    // Null on read and discarded on write, which is enough because the scheme-list test looks at
    // the button and sets no source.
    TKivSyntaxHighlighterList* Schemes() const { return nullptr; }
    void SetSchemes(TKivSyntaxHighlighterList*) {}

    // The CRLF and the non-ASCII letter make a changed line ending or a wrong text encoding show
    // up in the memo comparisons.
    QString FScript = QStringLiteral("SELECT 1;\r\n-- ü");
    QStringList FLines{QStringLiteral("a"), QStringLiteral("b")};
};

// A view model of one property, whatever class it is asked for. The fields are read when the model
// is created, so they must be set before the sheet is made.
class TOneContext : public TObjectEditorContext
{
public:
    QString Name;
    QString Attributes;
    const QMetaObject* Descriptor = &TStringProperty::staticMetaObject;
    TOwned<TObjectViewModel> CreateViewModel(const QMetaObject*) override
    {
        TOwned<TObjectViewModel> model(new TObjectViewModel);
        model->Add(Descriptor, Name, Attributes);
        return model;
    }
};

// The counter is static because the service factory makes the instance and no test holds a pointer
// to it. The fixture sets it back to zero for each test.
class TCountingPopup : public IKivTextPopup
{
public:
    static inline int Calls = 0;
    void Popup() override { ++Calls; }
};

class SyntaxMemoSheet : public ::testing::Test
{
protected:
    SyntaxMemoSheet()
    {
        FMainForm.setFont(DialogTestFont());
        UxGuide()->SetMainForm(&FMainForm);
        FUIControls.Initialize(KivUIControlsModules());
        RegisterServiceFactory(std::unique_ptr<TServiceFactory, TObjectDeleter>(
            new TServiceFactoryOf<TCountingPopup, IKivTextPopup>));
        TCountingPopup::Calls = 0;
    }
    // FMainForm is a member and is destroyed after this body has run, so the guide has to let go
    // of its pointer here.
    ~SyntaxMemoSheet() override { UxGuide()->SetMainForm(nullptr); }

    // Binds a new sheet to FOptions and answers the memo found in its form, or null when the
    // attributes led to another editor. A second call replaces FForm, so memo pointers from the
    // call before must not be used any more.
    TKivSynMemo* Sheet(const QString& name, const QString& attributes)
    {
        auto context = std::make_shared<TOneContext>();
        context->Name = name;
        context->Attributes = attributes;
        FForm = std::make_unique<TViewForm>();
        FSheet = static_cast<TVclHelper*>(
            ObjectEditorClass()->MakeObjectView(&TScriptOptions::staticMetaObject, FForm.get(), context));
        FSheet->SetSource(&FOptions);
        return FForm->findChild<TKivSynMemo*>();
    }
    // The sheet's working copy, not FOptions. The unchecked cast holds because the sheets here are
    // made for TScriptOptions.
    TScriptOptions& Buffer() const { return *static_cast<TScriptOptions*>(FSheet->Buffer()); }

    // Members are destroyed from the last to the first, so the form with its sheet goes before the
    // options and the main form, and the module scopes outlive them all.
    TWrapperTestModules FModules;
    TModuleScope FParser{DlParserModules(), {"Kiv.Parser.Keywords"}};
    TModuleScope FControls{
        KivControlsModules(),
        {"Kiv.UI.EditorThemes", "Kiv.SynHighlighterSQLite", "Kiv.SynHighlighter", "Dorvane.SynHighlighters"}};
    TModuleScope FControlsViews{KivControlsViewsModules(), {"Kiv.UI.EditorThemes.DX"}};
    TModuleRunner FUIControls;
    QWidget FMainForm;
    TScriptOptions FOptions;
    std::unique_ptr<TViewForm> FForm;
    TVclHelper* FSheet = nullptr;
};

} // namespace

TEST_F(SyntaxMemoSheet, SqlSyntaxGivesTheHighlightedEditorWithTenDigitLineNumbers)
{
    // Both cases ask for SQL and differ in the gutter alone. Hiding it has to switch off the line
    // numbers and take the margin width to 0, while the digit count stays 10.
    struct
    {
        const char* Attributes;
        bool Gutter;
    } const cases[] = {{"MultiLine=True,Syntax=SQL", true},
                       {"MultiLine=True,Syntax=SQL,ShowGutter=False", false}};
    for (const auto& c : cases) {
        TKivSynMemo* memo = Sheet(QStringLiteral("Script"), QString::fromLatin1(c.Attributes));
        ASSERT_NE(memo, nullptr) << c.Attributes;
        ASSERT_NE(memo->Highlighter(), nullptr);
        EXPECT_STREQ(memo->Highlighter()->metaObject()->className(), "TKivSynSQLiteSyn");
        EXPECT_EQ(memo->GutterVisible(), c.Gutter);
        EXPECT_EQ(memo->marginLineNumbers(0), c.Gutter);
        EXPECT_EQ(memo->GutterDigitCount(), 10);
        EXPECT_EQ(memo->marginWidth(0) > 0, c.Gutter) << c.Attributes;
        EXPECT_EQ(memo->Ident(), QStringLiteral("TScriptOptions.Script"));
        EXPECT_EQ(memo->GetText(), QStringLiteral("SELECT 1;\r\n-- ü"));
        // Text set in the memo reaches the buffer at once, with no posting step between.
        memo->SetText(QStringLiteral("SELECT 2"));
        EXPECT_EQ(Buffer().Script(), QStringLiteral("SELECT 2"));
    }
}

TEST_F(SyntaxMemoSheet, OtherSyntaxHasNoHighlighterAndListsBindByLines)
{
    TKivSynMemo* memo = Sheet(QStringLiteral("Lines"), QStringLiteral("Syntax=Text,ReadOnly=True"));
    ASSERT_NE(memo, nullptr);
    EXPECT_EQ(memo->Highlighter(), nullptr);
    EXPECT_TRUE(memo->isReadOnly());
    EXPECT_EQ(memo->GetLines(), (QStringList{"a", "b"}));
    // The opposite direction: a change of the buffer shows in the open memo. The two lines are
    // joined by one CRLF, with none after the last.
    Buffer().SetLines({QStringLiteral("x"), QStringLiteral("ÿ")});
    EXPECT_EQ(memo->GetText(), QStringLiteral("x\r\nÿ"));
}

TEST_F(SyntaxMemoSheet, SavedSchemesRecolourAnOpenMemo)
{
    TKivSynMemo* memo = Sheet(QStringLiteral("Script"), QStringLiteral("MultiLine=True,Syntax=SQL"));
    ASSERT_NE(memo, nullptr);
    TKivSyntaxHighlighterList saved;
    ResetDefaultHighlighters(saved);
    // Both the light and the dark scheme get the colour, so the result does not depend on which of
    // them the memo uses.
    for (const bool dark : {false, true})
        saved.Find(QStringLiteral("SQL"), dark)
            ->FindAttribute(QStringLiteral("ReservedWord"))
            ->SetForeground(0x123456);
    // The colour must differ beforehand, or the check after Assign would pass without any
    // recolouring.
    ASSERT_NE(memo->Highlighter()->FindAttribute(QStringLiteral("ReservedWord"))->GetForeground(), 0x123456);
    ApplicationHighlighters()->Assign(saved);
    EXPECT_EQ(memo->Highlighter()->FindAttribute(QStringLiteral("ReservedWord"))->GetForeground(), 0x123456);
}

TEST_F(SyntaxMemoSheet, RightClickCallsTheTextPopupOnce)
{
    TKivSynMemo* memo = Sheet(QStringLiteral("Script"), QStringLiteral("MultiLine=True,Syntax=SQL"));
    ASSERT_NE(memo, nullptr);
    // The left click comes first and must leave the count at 0, so the 1 at the end belongs to the
    // right click alone.
    QTest::mouseClick(memo->viewport(), Qt::LeftButton, {}, QPoint(20, 5));
    EXPECT_EQ(TCountingPopup::Calls, 0);
    QTest::mouseClick(memo->viewport(), Qt::RightButton, {}, QPoint(20, 5));
    EXPECT_EQ(TCountingPopup::Calls, 1);
}

TEST_F(SyntaxMemoSheet, SchemeListEditorHidesModifyWhenReadOnly)
{
    for (const bool readOnly : {false, true}) {
        // Built by hand and not through Sheet(), because the property needs another descriptor and
        // there is no memo to look for.
        auto context = std::make_shared<TOneContext>();
        context->Name = QStringLiteral("Schemes");
        context->Descriptor = &TProperty::staticMetaObject;
        context->Attributes = readOnly ? QStringLiteral("ReadOnly=True") : QString();
        FForm = std::make_unique<TViewForm>();
        FSheet = static_cast<TVclHelper*>(
            ObjectEditorClass()->MakeObjectView(&TScriptOptions::staticMetaObject, FForm.get(), context));
        TKivButton* modify = nullptr;
        for (TKivButton* button : FForm->findChildren<TKivButton*>())
            if (button->Caption() == QStringLiteral("Modify"))
                modify = button;
        ASSERT_NE(modify, nullptr) << readOnly;
        // The form is not shown, so isVisible() would be false in both passes; isHidden() tells
        // whether the button itself was hidden.
        EXPECT_EQ(modify->isHidden(), readOnly);
    }
}

TEST_F(SyntaxMemoSheet, MultiLineInputQueryFillsThePageWithTheTextEditor)
{
    for (const bool gutter : {false, true}) {
        // Installed before ShowInputQuery, which does not return until the dialog is closed. The
        // handler ends by clicking OK, and that lets the call below come back.
        WhenModal([gutter](QWidget* dialog) {
            auto* memo = dialog->findChild<TKivSynMemo*>();
            ASSERT_NE(memo, nullptr) << "several lines get the text editor";
            EXPECT_EQ(memo->Highlighter(), nullptr);
            EXPECT_EQ(memo->marginLineNumbers(0), gutter);
            memo->SetText(QStringLiteral("line 1\r\nline ü"));
            for (TKivButton* button : dialog->findChildren<TKivButton*>())
                if (button->Caption() == QStringLiteral("OK"))
                    button->click();
        });
        // Starts empty in each pass, so the text compared at the end can only have come from the
        // dialog.
        QString value;
        EXPECT_TRUE(ShowInputQuery(QStringLiteral("Edit"), QStringLiteral("Text:"), value, QString(), false,
                                   gutter, true));
        EXPECT_EQ(value, QStringLiteral("line 1\r\nline ü"));
    }
}

#include "Kiv.ObjectEditor.Vcl.MemoProp.Test.moc"
