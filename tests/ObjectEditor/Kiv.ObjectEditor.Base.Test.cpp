/*
 * Drives sheet building, applying and resetting with no real widgets, so the base logic can be
 * checked by itself. A recording editor is installed as the current editor class; the builder
 * calls its hooks, which mostly log a line and hand back bare QObjects, and fake property editors
 * write to the same log. Tests compare that log, or the state of the sheet's buffer and the edited
 * source, with what they expect. The recorder has to be installed before a sheet is built, because
 * the fake property editors cast the current editor class to it. The view model tests at the start
 * need neither the fixture nor a sheet.
 */
#include "Kiv.ObjectEditor.Base.h"

#include "Kiv.ObjectEditor.ActionHandlers.h"
#include "Kiv.ObjectEditor.CheckListProp.h"
#include "Kiv.ObjectEditor.DirectoryNameProp.h"
#include "Kiv.ObjectEditor.PickListProp.h"
#include "Kiv.ObjectEditor.StringProp.h"

#include "Kiv.Binding.Modules.h"
#include "Kiv.System.Modules.h"
#include "Kiv.UI.Dialogs.Intf.h"
#include "Kiv.UI.Modules.h"

#include "EditedOptions.h"
#include "ModuleScope.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

// Every hook call in order, with the name of the descriptor or group it was for.
using TCallLog = QStringList;

// The controller made for each recorded sheet. It shares the log of the editor that made it, so
// its hook lines land in the same sequence as the editor's.
class TRecordingHelper : public TObjectEditorHelper
{
    Q_OBJECT

public:
    using TObjectEditorHelper::TObjectEditorHelper;
    // ReleaseSheet is called from this destructor because the object is still a TRecordingHelper
    // here; once the base destructor runs, virtual calls no longer reach the overrides below.
    ~TRecordingHelper() override { ReleaseSheet(); }

    // Counted instead of logged, so that button updates do not show up in the hook order the tests
    // compare.
    void UpdateButtons(TObject*, const QString&) override { ++Updates; }
    void MapListBoxToPageControl() override { Log->append(QStringLiteral("MapListBoxToPageControl")); }

    // Borrowed from the editor, not owned. It is null until CreateHelper sets it, and
    // MapListBoxToPageControl writes through it unchecked.
    TCallLog* Log = nullptr;
    int Updates = 0;
};

// A sheet builder that makes bare QObjects and records its hooks; ShowFormContainer runs
// what the test scripts in place of the user.
class TRecordingEditor : public TObjectEditor
{
public:
    void AddPageList(QObject*, TObjectEditorHelper*) override { Log.append(QStringLiteral("AddPageList")); }
    void PrepareContainer(QObject*) override { Log.append(QStringLiteral("PrepareContainer")); }
    // The returned container is a child of the group, so it is freed along with it. The
    // descriptor's name goes into the log to show which descriptors got a row and in what order.
    QObject* CreatePropertyContainer(QObject* group, TProperty* prop, const QMetaObject*,
                                     TObjectEditorHelper*) override
    {
        Log.append(QStringLiteral("CreatePropertyContainer ") + prop->Name());
        return new QObject(group);
    }
    // Gives each page the controller already knows a container of its own. The loop takes the
    // pages by reference, as a copy would leave the real pages without one.
    void AddPageControl(QObject* container, TObjectEditorHelper* controller, bool,
                        const TObjectEditorContextRef&) override
    {
        Log.append(QStringLiteral("AddPageControl"));
        for (TSheetPage& page : controller->Pages())
            page.Container = new QObject(container);
    }
    QObject* CreateLabel(TProperty* prop, QObject* container, TObjectEditorHelper*) override
    {
        Log.append(QStringLiteral("CreateLabel ") + prop->Name());
        return new QObject(container);
    }
    void ApplyHint(TProperty* prop, QObject*) override
    {
        Log.append(QStringLiteral("ApplyHint ") + prop->Name());
    }
    // Logs how many labels came in, which shows how the builder batches them: two labelled rows on
    // a page give "AlignLabelList 2".
    void AlignLabelList(const std::vector<QPointer<QObject>>& labels) override
    {
        Log.append(QStringLiteral("AlignLabelList %1").arg(labels.size()));
    }
    void SetContainerCaption(QObject*, TObjectViewModel*) override
    {
        Log.append(QStringLiteral("SetContainerCaption"));
    }
    void FitContainer(QObject*, TObjectViewModel*) override { Log.append(QStringLiteral("FitContainer")); }
    void AddButtons(QObject*, TObjectEditorHelper*, bool, bool, bool, bool) override
    {
        Log.append(QStringLiteral("AddButtons"));
    }
    // Adds " client" when the group is to fill its page. An unnamed group therefore logs
    // "CreateGroup  client" with two spaces, which the expected lists must repeat exactly.
    QObject* CreateGroup(QObject* page, const QString& group, bool alignToClient,
                         TObjectEditorHelper*) override
    {
        Log.append(QStringLiteral("CreateGroup ") + group +
                   (alignToClient ? QStringLiteral(" client") : QString()));
        return new QObject(page);
    }
    // The log pointer is set before the helper is returned, so the builder never gets one without
    // a log. Helper keeps the latest one for ShowFormContainer and the tests.
    TObjectEditorHelper* CreateHelper(QObject* container) override
    {
        Log.append(QStringLiteral("CreateHelper"));
        auto* helper = new TRecordingHelper(container);
        helper->Log = &Log;
        Helper = helper;
        return helper;
    }
    void FinishGroup(QObject*, const std::vector<QObject*>& containers) override
    {
        Log.append(QStringLiteral("FinishGroup %1").arg(containers.size()));
    }
    void AddSeparator(QObject*, TObjectEditorHelper*) override { Log.append(QStringLiteral("AddSeparator")); }
    // The form has no parent, so nothing frees it automatically; whoever asked for it has to
    // delete it.
    QObject* CreateFormContainer(const QString& name) override
    {
        auto* form = new QObject;
        form->setObjectName(name);
        return form;
    }
    // Stands in for the modal window: the script gets the sheet and its result is returned as the
    // window's. With no script set the answer is false. Helper must already be set, since it is
    // dereferenced.
    bool ShowFormContainer(QObject*) override { return Show ? Show(*Helper) : false; }

    TCallLog Log;
    // A QPointer turns null when the helper is destroyed, which lets a test see that the sheet is
    // gone without touching freed memory.
    QPointer<TRecordingHelper> Helper;
    std::function<bool(TRecordingHelper&)> Show;
};

// Test editors: a switch for Booleans, a check list for sets (with separators), a line
// for texts.
class TFakeEditor : public TPropertyEditor
{
    Q_OBJECT

public:
    // Attaches a controller to the sheet's helper and ties it to the property by name, without
    // making a control. The cast holds only while a TRecordingEditor is the current editor class,
    // which the fixture sees to.
    void AddPropertyEditor(const QMetaObject*, const QString& propertyName, TProperty*, QObject*,
                           TObjectEditorHelper* helper) const override
    {
        auto* controller = new TPropertyEditorHelper(helper);
        controller->SetPropertyName(propertyName);
        static_cast<TRecordingEditor*>(ObjectEditorClass())
            ->Log.append(QStringLiteral("AddPropertyEditor ") + propertyName);
    }
};

class TFakeBoolEditor : public TFakeEditor
{
    Q_OBJECT

public:
    Q_INVOKABLE TFakeBoolEditor() = default;
    // Compares the exact type, so an int or an enumeration is not taken for a switch.
    bool HandlesProperty(const QMetaProperty& propInfo, const TProperty*) const override
    {
        return propInfo.metaType() == QMetaType::fromType<bool>();
    }
};

class TFakeSetEditor : public TFakeEditor
{
    Q_OBJECT

public:
    Q_INVOKABLE TFakeSetEditor() = default;
    bool HandlesProperty(const QMetaProperty& propInfo, const TProperty*) const override
    {
        return IsSetProperty(propInfo);
    }
    // Makes the builder put a separator between a set's row and its neighbours, on whichever side
    // there is one. The other fake editors leave the base answer as it is.
    bool RequiresSeparators() const override { return true; }
};

class TFakeTextEditor : public TFakeEditor
{
    Q_OBJECT

public:
    Q_INVOKABLE TFakeTextEditor() = default;
    // Takes texts and ints. A property that none of the three fake editors accepts, such as Ratio,
    // gets no row at all.
    bool HandlesProperty(const QMetaProperty& propInfo, const TProperty*) const override
    {
        return IsStringProperty(propInfo) || propInfo.metaType() == QMetaType::fromType<int>();
    }
};

// A sheet model for the edited options with two pages and the descriptors it names.
class TTwoPageModel : public TObjectViewModel
{
    Q_OBJECT

public:
    // Each descriptor covers a case. Enabled has an empty label and so gets no label control,
    // Count fills its page, Missing names no published property, Ratio has no matching editor and
    // Display is switched off. Only Title, Enabled, Parts and Count reach the sheet.
    Q_INVOKABLE TTwoPageModel()
    {
        Add(&TProperty::staticMetaObject, QStringLiteral("Title"), QStringLiteral("Label=Title,Group=Main"));
        Add(&TProperty::staticMetaObject, QStringLiteral("Enabled"), QStringLiteral("Label=,Group=Main"));
        Add(&TProperty::staticMetaObject, QStringLiteral("Parts"), QStringLiteral("Label=Parts,Group=Main"));
        Add(&TProperty::staticMetaObject, QStringLiteral("Count"),
            QStringLiteral("Page=Advanced,Label=Count,AlignToClient=true"));
        Add(&TProperty::staticMetaObject, QStringLiteral("Missing"),
            QStringLiteral("Page=Advanced,Label=Gone"));
        Add(&TProperty::staticMetaObject, QStringLiteral("Ratio"),
            QStringLiteral("Page=Advanced,Label=Ratio"));
        Add(&TProperty::staticMetaObject, QStringLiteral("Display"),
            QStringLiteral("Page=Advanced,ShowInEditor=False"));
    }
    const QMetaObject* SourceClassType() const override { return &TEditedOptions::staticMetaObject; }
};

// A model without descriptors of its own: the sheet takes the class's published ones.
class TPublishedModel : public TObjectViewModel
{
    Q_OBJECT

public:
    Q_INVOKABLE TPublishedModel() = default;
    const QMetaObject* SourceClassType() const override { return &TEditedOptions::staticMetaObject; }
};

// A model registered for the base class of what a test edits.
class TBaseClassModel : public TObjectViewModel
{
    Q_OBJECT

public:
    Q_INVOKABLE TBaseClassModel()
    {
        Add(&TProperty::staticMetaObject, QStringLiteral("Title"),
            QStringLiteral("Label=From the base model"));
    }
    const QMetaObject* SourceClassType() const override { return &TEditedOptions::staticMetaObject; }
};

// Plays a script-side view whose apply handler is found by name through the action binding, hence
// the QObject base and the invokable method.
class TEditorView : public QObject, public TObject
{
    Q_OBJECT

public:
    // Stores the title of the target, which is the sheet's buffer, before throwing, so the test
    // can tell that the handler ran and saw the edited values.
    Q_INVOKABLE void EditorApply(TObject*, QObject*, QObject* target)
    {
        Seen = static_cast<TEditedOptions*>(target)->Title();
        throw Exception(QStringLiteral("The script failed"));
    }
    QString Seen;
};

// Counts the calls made after an apply, to show that they happen even when an apply handler has
// thrown.
class TAfterApply : public TObject
{
public:
    void After(TObject*, QObject*, QObject*) { ++Calls; }
    int Calls = 0;
};

// Loads the modules the sheets depend on and swaps in the recording editor and the fake property
// editors for each test. The module scopes are declared first, so they are set up before the
// editor and torn down after it.
class ObjectEditorTest : public ::testing::Test
{
protected:
    // The former editor class is remembered before it is replaced, so that TearDown can put it
    // back.
    void SetUp() override
    {
        FPreviousEditor = ObjectEditorClass();
        SetObjectEditorClass(&FEditor);
        for (const QMetaObject* editor : FEditors)
            TObjectEditor::RegisterPropertyEditor(editor);
    }
    // Undoes SetUp while the fixture's members still exist. Without it the current editor class
    // would point at FEditor after its destruction.
    void TearDown() override
    {
        for (const QMetaObject* editor : FEditors)
            TObjectEditor::UnregisterPropertyEditor(editor);
        SetObjectEditorClass(FPreviousEditor);
    }

    TModuleScope FSystem{
        KivSystemModules(),
        {"Kiv.System.SmartReferences", "Kiv.System.Services", "Kiv.System.Rtti", "Kiv.System.ValidObject"}};
    TModuleScope FBinding{KivBindingModules(), {"Kiv.Binding.Properties", "Kiv.Binding.Action"}};
    TModuleScope FUI{KivUIModules(),
                     {"Kiv.ObjectEditor.Base", "Kiv.ObjectEditor.ActionHandlers",
                      "Kiv.ObjectEditor.StringProp", "Kiv.ObjectEditor.FileNameProp",
                      "Kiv.ObjectEditor.BaseListProp", "Kiv.ObjectEditor.PickListProp",
                      "Kiv.ObjectEditor.CheckListProp", "Kiv.ObjectEditor.DirectoryNameProp",
                      "Kiv.ObjectEditor.FieldListProp"}};
    TRecordingEditor FEditor;
    TObjectEditor* FPreviousEditor = nullptr;
    const std::vector<const QMetaObject*> FEditors{&TFakeBoolEditor::staticMetaObject,
                                                   &TFakeSetEditor::staticMetaObject,
                                                   &TFakeTextEditor::staticMetaObject};
};

// A registered model for the test's life.
class TRegisteredModel
{
public:
    // Registers on construction and unregisters on destruction, so a failed ASSERT that leaves the
    // test early cannot leave the model behind for later tests.
    explicit TRegisteredModel(const QMetaObject* model) : FModel(model) { RegisterObjectViewModel(model); }
    ~TRegisteredModel() { UnregisterObjectViewModel(FModel); }

private:
    const QMetaObject* FModel;
};

// Makes a context with both switches off unless asked otherwise; the second argument is the one
// that makes a sheet read-only.
std::shared_ptr<TObjectEditorContext> Context(bool acceptSameValue = false, bool readOnly = false)
{
    auto context = std::make_shared<TObjectEditorContext>();
    context->SetAcceptSameValue(acceptSameValue);
    context->SetReadOnly(readOnly);
    return context;
}

QMetaProperty Published(const char* name)
{
    return FindPublishedProperty(&TEditedOptions::staticMetaObject, QString::fromLatin1(name));
}

} // namespace

TEST(ObjectViewModel, AttributesFollowNameValueListRules)
{
    TObjectViewModel model;
    // An empty value is treated differently by the two routes: text passed to Add keeps the entry
    // "Label=", while SetValue with an empty string removes it. Names match in any case, so
    // "label" finds "Label".
    TProperty* alias =
        model.Add(&TProperty::staticMetaObject, QStringLiteral("Alias"), QStringLiteral("Label="));
    EXPECT_EQ(alias->GetValue(QStringLiteral("Label")), QString());
    EXPECT_EQ(alias->Attributes(), QStringList{QStringLiteral("Label=")});
    alias->SetValue(QStringLiteral("label"), QString());
    EXPECT_TRUE(alias->Attributes().isEmpty());

    alias->SetValue(QStringLiteral("Hint"), QStringLiteral("first"));
    // Setting the same name in another case replaces the entry and takes over the new spelling, so
    // "Hint=first" becomes "HINT=second" and there is still one entry.
    alias->SetValue(QStringLiteral("HINT"), QStringLiteral("second"));
    EXPECT_EQ(alias->Attributes(), QStringList{QStringLiteral("HINT=second")});
    EXPECT_EQ(model.GetPropertyByName(QStringLiteral("alias")), alias);
    EXPECT_EQ(model.GetPropertyByName(QStringLiteral("Other")), nullptr);

    // Only the word true counts, in any case. "1" and "yes" are false, and the attribute's own
    // name is matched without regard to case too.
    for (const auto& [value, isTrue] :
         {std::pair{"True", true}, std::pair{"true", true}, std::pair{"TRUE", true}, std::pair{"1", false},
          std::pair{"yes", false}}) {
        alias->SetValue(QStringLiteral("AlignToClient"), QString::fromLatin1(value));
        EXPECT_EQ(alias->IsTrue(QStringLiteral("alignToClient")), isTrue) << value;
    }
}

TEST(ObjectViewModel, CommaTextSplitsStrictlyAndQuotesGroup)
{
    // Only commas split: the blank in ", Hint=x" stays in the item as " Hint=x". Quotes around an
    // item protect its commas, and a doubled quote inside them stands for one. A leading or
    // trailing comma yields an empty item, but empty text yields no items at all.
    struct
    {
        const char* Text;
        QStringList Items;
    } const cases[] = {
        {"Syntax=Text,AlignToClient=", {"Syntax=Text", "AlignToClient="}},
        {",ShowInEditor=False,ReadOnly=True", {"", "ShowInEditor=False", "ReadOnly=True"}},
        {"Label=Name of it, Hint=x", {"Label=Name of it", " Hint=x"}},
        {"\"Label=a, b\",Hint=c", {"Label=a, b", "Hint=c"}},
        {"\"Hint=say \"\"hi\"\"\",Page=P", {"Hint=say \"hi\"", "Page=P"}},
        {"Page=P,", {"Page=P", ""}},
        {"", {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SplitStrictCommaText(QString::fromUtf8(c.Text)), c.Items) << c.Text;

    TProperty property;
    // SetProperties has to split by the same rules; if the quoted comma ended the item, Label
    // would come out as "a" with part of the text lost.
    property.SetProperties(QStringLiteral("\"Label=a, b\",Group=G"));
    EXPECT_EQ(property.GetValue(QStringLiteral("Label")), QStringLiteral("a, b"));
    EXPECT_EQ(property.GetValue(QStringLiteral("group")), QStringLiteral("G"));
}

TEST(ObjectViewModel, PagesAndGroupsKeepTheirFirstForm)
{
    TObjectViewModel model;
    // A names no page and so lands on the page with the empty name, which comes first because A
    // was added first.
    model.Add(&TProperty::staticMetaObject, QStringLiteral("A"), QStringLiteral("Label=A"));
    model.Add(&TProperty::staticMetaObject, QStringLiteral("B"), QStringLiteral("Page=General,Group=One"));
    model.Add(&TProperty::staticMetaObject, QStringLiteral("C"), QStringLiteral("Page=general,Group=Two"));
    // "GENERAL" and "one" differ only in case from the page and group that B introduced, so D adds
    // neither. The lists stay at two entries each, in B's spelling.
    model.Add(&TProperty::staticMetaObject, QStringLiteral("D"), QStringLiteral("Page=GENERAL,Group=one"));
    EXPECT_EQ(model.GetPages(), (QStringList{QString(), QStringLiteral("General")}));
    EXPECT_EQ(model.GetGroups(QStringLiteral("general")),
              (QStringList{QStringLiteral("One"), QStringLiteral("Two")}));
}

TEST(ObjectViewModel, AttributeInitRunsOnceWithTheOwnerSet)
{
    class TInitLog : public TObject
    {
    public:
        // Reads the owner during the call, not afterwards, so the test fails if the event fires
        // before the model has claimed the descriptor.
        void Init(TObject*, TProperty* property)
        {
            ++Calls;
            Owner = property->Owner();
        }
        int Calls = 0;
        TObjectViewModel* Owner = nullptr;
    } log;
    TObjectViewModel model;
    // The handler has to be in place before Add, because the event fires while the descriptor is
    // being added.
    model.SetOnAttributeInit(TPropertyInit(&log, &TInitLog::Init));
    model.Add(&TProperty::staticMetaObject, QStringLiteral("Alias"), QString());
    EXPECT_EQ(log.Calls, 1);
    EXPECT_EQ(log.Owner, &model);
}

TEST_F(ObjectEditorTest, EditorClassAcceptsOnlyPropertyEditors)
{
    TProperty property;
    property.SetEditorClass(&TFakeBoolEditor::staticMetaObject);
    // A class that is not a property editor is refused by exception, and the editor class set
    // earlier must survive the refused call. Null is accepted and clears it.
    try {
        property.SetEditorClass(&TEditedOptions::staticMetaObject);
        FAIL() << "no exception";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Invalid Value parameter in TAttribute.SetEditorClass"));
    }
    EXPECT_EQ(property.EditorClass(), &TFakeBoolEditor::staticMetaObject);
    property.SetEditorClass(nullptr);
    EXPECT_EQ(property.EditorClass(), nullptr);
}

TEST_F(ObjectEditorTest, BaseContextAcceptsAnyObject)
{
    TEditedOptions options;
    EXPECT_TRUE(TObjectEditorContext().IsValid(&options));
    // The base context reports no errors even for a null object; it is up to derived contexts to
    // be stricter.
    EXPECT_TRUE(TObjectEditorContext().IsValid(nullptr));
}

// A context that only overrides Validate answers IsValid from what Validate reports.
TEST_F(ObjectEditorTest, ValidityFollowsTheContextsValidation)
{
    class TListingContext : public TObjectEditorContext
    {
    public:
        // Appends to the caller's list. IsValid is true while nothing is appended and turns false
        // with the first message, without being overridden itself.
        void Validate(QObject*, QStringList& errors) override { errors << Errors; }
        QStringList Errors;
    };
    TEditedOptions options;
    TListingContext context;
    EXPECT_TRUE(context.IsValid(&options));
    context.Errors = {QStringLiteral("Alias is blank")};
    EXPECT_FALSE(context.IsValid(&options));
}

TEST_F(ObjectEditorTest, DescriptorClassesFollowThePropertyType)
{
    // Sets, enumerations and folders have descriptor classes of their own, while a Boolean, a text
    // and an int share the base list class.
    struct
    {
        const char* Property;
        const QMetaObject* Class;
    } const cases[] = {
        {"Folder", &TDirectoryNameProperty::staticMetaObject},
        {"Parts", &TCheckListProperty::staticMetaObject},
        {"Display", &TPickListProperty::staticMetaObject},
        {"Enabled", &TBaseListProperty::staticMetaObject},
        {"Title", &TBaseListProperty::staticMetaObject},
        {"Count", &TBaseListProperty::staticMetaObject},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TObjectEditor::FindPropertyClass(Published(c.Property)), c.Class) << c.Property;

    TObjectViewModel model;
    TOwned<TPickListProperty> display(new TPickListProperty);
    // Initialize takes the items from the enumeration's key names, in their declared order,
    // repeats them as display values and labels the descriptor with the property's name.
    display->Initialize(Published("Display"));
    EXPECT_EQ(display->Items(), (QStringList{"dGrid", "dText", "dLines"}));
    EXPECT_EQ(display->DisplayValues(), display->Items());
    EXPECT_EQ(display->Attributes(), QStringList{QStringLiteral("Label=Display")});
    TOwned<TCheckListProperty> parts(new TCheckListProperty);
    // A check list also takes its items from the key names, but leaves the display values empty.
    parts->Initialize(Published("Parts"));
    EXPECT_EQ(parts->Items(), (QStringList{"pHeader", "pBody", "pFooter"}));
    EXPECT_TRUE(parts->DisplayValues().isEmpty());
}

TEST_F(ObjectEditorTest, ModelsAreFoundForTheExactClassOnly)
{
    const TRegisteredModel registered(&TBaseClassModel::staticMetaObject);
    TOwned<TObjectViewModel> exact =
        TObjectEditor::CreateViewModel(&TEditedOptions::staticMetaObject, nullptr);
    EXPECT_EQ(exact->metaObject(), &TBaseClassModel::staticMetaObject);
    // The model registered for TEditedOptions must not be used for TResetableOptions. The result
    // is a plain model with no descriptors, not null.
    TOwned<TObjectViewModel> derived =
        TObjectEditor::CreateViewModel(&TResetableOptions::staticMetaObject, nullptr);
    EXPECT_EQ(derived->metaObject(), &TObjectViewModel::staticMetaObject);
    EXPECT_TRUE(derived->Properties().empty());
}

TEST_F(ObjectEditorTest, ReadOnlyContextMarksEveryDescriptor)
{
    const auto readOnly = Context(false, true);
    {
        const TRegisteredModel registered(&TTwoPageModel::staticMetaObject);
        TOwned<TObjectViewModel> model =
            TObjectEditor::CreateViewModel(&TEditedOptions::staticMetaObject, readOnly);
        // Guards the loop below, which would pass without checking anything if the model had no
        // descriptors.
        ASSERT_FALSE(model->Properties().empty());
        for (const auto& property : model->Properties())
            EXPECT_TRUE(property->IsTrue(QStringLiteral("ReadOnly"))) << property->Name().toStdString();
    }
    // A sheet filled from the published properties is as read-only.
    const TRegisteredModel published(&TPublishedModel::staticMetaObject);
    QObject container;
    TObjectEditorHelper* sheet =
        FEditor.MakeObjectView(&TEditedOptions::staticMetaObject, &container, readOnly);
    // The model has no descriptors of its own, so these seven come from the published properties.
    // The count also keeps the loop from passing on an empty list.
    ASSERT_EQ(sheet->ViewModel()->Properties().size(), 7U);
    for (const auto& property : sheet->ViewModel()->Properties())
        EXPECT_TRUE(property->IsTrue(QStringLiteral("ReadOnly"))) << property->Name().toStdString();
}

TEST_F(ObjectEditorTest, BuildsThroughTheHooksInOrder)
{
    const TRegisteredModel registered(&TTwoPageModel::staticMetaObject);
    QObject container;
    TObjectEditorHelper* sheet =
        FEditor.MakeObjectView(&TEditedOptions::staticMetaObject, &container, Context());
    // The exact sequence for the two pages. Enabled has no CreateLabel line because its label is
    // empty, and the separator stands before Parts because of the set editor. Main finishes with
    // three containers, Title, Enabled and Parts, but only two labels. Labels are aligned page by
    // page once both pages have been built.
    const QStringList expected{
        "PrepareContainer",
        "SetContainerCaption",
        "CreateHelper",
        "AddButtons",
        "AddPageList",
        "AddPageControl",
        "CreateGroup Main",
        "CreatePropertyContainer Title",
        "CreateLabel Title",
        "AddPropertyEditor Title",
        "ApplyHint Title",
        "CreatePropertyContainer Enabled",
        "AddPropertyEditor Enabled",
        "ApplyHint Enabled",
        "AddSeparator",
        "CreatePropertyContainer Parts",
        "CreateLabel Parts",
        "AddPropertyEditor Parts",
        "ApplyHint Parts",
        "FinishGroup 3",
        "CreateGroup  client",
        "CreatePropertyContainer Count",
        "CreateLabel Count",
        "AddPropertyEditor Count",
        "ApplyHint Count",
        "FinishGroup 1",
        "AlignLabelList 2",
        "AlignLabelList 1",
        "MapListBoxToPageControl",
        "FitContainer",
    };
    EXPECT_EQ(FEditor.Log, expected);
    ASSERT_EQ(sheet->Pages().size(), 2U);
    EXPECT_EQ(sheet->Pages()[1].Name, QStringLiteral("Advanced"));
    // Pages are found by name in any case: "advanced" gives the container of "Advanced".
    EXPECT_EQ(sheet->GetContainer(QStringLiteral("advanced")), sheet->Pages()[1].Container);
    // A sheet gets its buffer, an object of the edited class, even before a source is set.
    EXPECT_EQ(sheet->Source(), nullptr);
    ASSERT_NE(sheet->Buffer(), nullptr);
    EXPECT_EQ(sheet->Buffer()->metaObject(), &TEditedOptions::staticMetaObject);
}

TEST_F(ObjectEditorTest, PageListNeedsShowListAndTwoPages)
{
    struct
    {
        bool ShowList;
        bool TwoPages;
        bool List;
    } const cases[] = {{true, true, true}, {false, true, false}, {true, false, false}};
    for (const auto& c : cases) {
        // Builds its model directly in place of a registered one, so each case can choose the page
        // count and the ShowList switch by itself.
        class TContext : public TObjectEditorContext
        {
        public:
            TOwned<TObjectViewModel> CreateViewModel(const QMetaObject*) override
            {
                TOwned<TObjectViewModel> model(new TObjectViewModel);
                model->ShowList = ShowList;
                model->Add(&TProperty::staticMetaObject, QStringLiteral("Title"), QStringLiteral("Label=T"));
                // Without a page attribute Count joins Title on the unnamed page, which leaves the
                // model with one page.
                model->Add(&TProperty::staticMetaObject, QStringLiteral("Count"),
                           TwoPages ? QStringLiteral("Page=Two") : QString());
                return model;
            }
            bool ShowList = true;
            bool TwoPages = true;
        };
        auto context = std::make_shared<TContext>();
        context->ShowList = c.ShowList;
        context->TwoPages = c.TwoPages;
        // The editor is shared by all the cases, so an AddPageList line left from an earlier one
        // would be found again.
        FEditor.Log.clear();
        QObject container;
        FEditor.MakeObjectView(&TEditedOptions::staticMetaObject, &container, context);
        EXPECT_EQ(FEditor.Log.contains(QStringLiteral("AddPageList")), c.List) << c.ShowList << c.TwoPages;
    }
}

TEST_F(ObjectEditorTest, SeparatorsOnlyBesideEditorsThatAskForThem)
{
    class TContext : public TObjectEditorContext
    {
    public:
        TOwned<TObjectViewModel> CreateViewModel(const QMetaObject*) override
        {
            TOwned<TObjectViewModel> model(new TObjectViewModel);
            for (const QString& name : Names)
                model->Add(&TProperty::staticMetaObject, name, QString());
            return model;
        }
        QStringList Names;
    };
    // Separators stand only between rows, never before the first. Parts, Title, Enabled gives one,
    // after Parts; Enabled, Parts, Title gives two, one on each side of Parts. Rows with no set
    // among them get none.
    struct
    {
        QStringList Names;
        int Separators;
    } const cases[] = {
        {{"Enabled", "Parts"}, 1},
        {{"Enabled", "Enabled"}, 0},
        {{"Parts", "Title", "Enabled"}, 1},
        {{"Enabled", "Parts", "Title"}, 2},
    };
    for (const auto& c : cases) {
        auto context = std::make_shared<TContext>();
        context->Names = c.Names;
        FEditor.Log.clear();
        QObject container;
        FEditor.MakeObjectView(&TEditedOptions::staticMetaObject, &container, context);
        EXPECT_EQ(FEditor.Log.count(QStringLiteral("AddSeparator")), c.Separators)
            << c.Names.join(',').toStdString();
    }
}

TEST_F(ObjectEditorTest, DescriptorsWithoutPropertyOrEditorAreLeftOff)
{
    const TRegisteredModel registered(&TTwoPageModel::staticMetaObject);
    QObject container;
    FEditor.MakeObjectView(&TEditedOptions::staticMetaObject, &container, Context());
    // Three different reasons lead to the same result: Missing has no such property, no editor
    // handles Ratio, and Display has ShowInEditor=False.
    for (const char* name : {"Missing", "Ratio", "Display"})
        EXPECT_FALSE(FEditor.Log.contains(QStringLiteral("CreatePropertyContainer ") + name)) << name;
}

TEST_F(ObjectEditorTest, CancelLeavesTheObjectAndApplyWritesIt)
{
    TEditedOptions options;
    // The script edits the buffer, not the object. Cancelling drops the edit, so the object keeps
    // its title "Report".
    FEditor.Show = [](TRecordingHelper& sheet) {
        static_cast<TEditedOptions*>(sheet.Buffer())->SetTitle(QStringLiteral("Changed"));
        sheet.Cancel(nullptr);
        return false;
    };
    EXPECT_FALSE(FEditor.EditObject(&options, Context()));
    EXPECT_EQ(options.Title(), QStringLiteral("Report"));

    FEditor.Show = [](TRecordingHelper& sheet) {
        static_cast<TEditedOptions*>(sheet.Buffer())->SetTitle(QStringLiteral("Applied"));
        sheet.Apply(nullptr);
        // This edit comes after Apply and so stays in the buffer. Cancel drops it and Count is
        // still 10, while the title applied before it remains.
        static_cast<TEditedOptions*>(sheet.Buffer())->SetCount(99);
        sheet.Cancel(nullptr);
        return false;
    };
    EXPECT_FALSE(FEditor.EditObject(&options, Context()));
    EXPECT_EQ(options.Title(), QStringLiteral("Applied"));
    EXPECT_EQ(options.Count(), 10);
    EXPECT_EQ(FEditor.Helper, nullptr) << "the window and its sheet are freed";
}

TEST_F(ObjectEditorTest, ApplyHandlerFailureKeepsTheEditsAndStillRunsAfter)
{
    TEditedOptions options;
    TEditorView view;
    TAfterApply after;
    QObject container;
    TObjectEditorHelper* sheet =
        FEditor.MakeObjectView(&TEditedOptions::staticMetaObject, &container, Context());
    sheet->SetSource(&options);
    // Leaves the writing to the apply handlers. This one throws and writes nothing, so the source
    // must still have its old title at the end.
    sheet->SetCustomApplyChanges(true);
    ActionBinding()->Add(sheet, QStringLiteral("OnApplyChanges"), &view, QStringLiteral("EditorApply"));
    sheet->SetAfterApplyChanges(TApplyChangesEvent(&after, &TAfterApply::After));
    QObject* buffer = sheet->Buffer();
    static_cast<TEditedOptions*>(buffer)->SetTitle(QStringLiteral("Edited"));
    // The handler's exception must come out of Apply unchanged. Even so the after-apply event runs
    // once, and the sheet keeps the same buffer object with the edits in it, so the user could try
    // again.
    try {
        sheet->Apply(nullptr);
        FAIL() << "no exception";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("The script failed"));
    }
    EXPECT_EQ(view.Seen, QStringLiteral("Edited"));
    EXPECT_EQ(after.Calls, 1);
    EXPECT_EQ(sheet->Buffer(), buffer);
    EXPECT_EQ(static_cast<TEditedOptions*>(sheet->Buffer())->Title(), QStringLiteral("Edited"));
    EXPECT_EQ(options.Title(), QStringLiteral("Report"));
    // The view is a local object, so its binding is removed before it goes out of scope.
    ActionBinding()->RemoveBindingsForObject(&view);
}

TEST_F(ObjectEditorTest, CustomApplyLetsTheHandlersWriteThenRefreshesTheBuffer)
{
    class TWriter : public TObject
    {
    public:
        // Writes the buffer's title plus "!" to the source. The extra character shows that the
        // value came from this handler and not from an ordinary copy.
        void Apply(TObject*, QObject* source, QObject* target)
        {
            static_cast<TEditedOptions*>(source)->SetTitle(static_cast<TEditedOptions*>(target)->Title() +
                                                           "!");
        }
    } writer;
    TEditedOptions options;
    QObject container;
    TObjectEditorHelper* sheet =
        FEditor.MakeObjectView(&TEditedOptions::staticMetaObject, &container, Context());
    sheet->SetSource(&options);
    sheet->SetCustomApplyChanges(true);
    sheet->SetOnApplyChanges(TApplyChangesEvent(&writer, &TWriter::Apply));
    static_cast<TEditedOptions*>(sheet->Buffer())->SetTitle(QStringLiteral("New"));
    sheet->Apply(nullptr);
    EXPECT_EQ(options.Title(), QStringLiteral("New!"));
    // After a custom apply the buffer is read back from the source, so it shows "New!" and not the
    // "New" that was typed.
    EXPECT_EQ(static_cast<TEditedOptions*>(sheet->Buffer())->Title(), QStringLiteral("New!"));
}

TEST_F(ObjectEditorTest, ResetAsksOnlyForResetableBuffers)
{
    QStringList asked;
    int answer = 7;
    // The handler captures the local list and answer by reference, so the former handler must be
    // put back before the test returns.
    const TMessageDialogHandler previous = SetMessageDialogHandler(
        [&](const QString& msg, TMsgDlgType type, TMsgDlgButtons buttons, int, int, int, const QString&) {
            EXPECT_EQ(type, mtWarning);
            EXPECT_EQ(buttons, (TMsgDlgButtons{mbYes, mbNo}));
            asked.append(msg);
            return answer;
        });
    {
        TEditedOptions plain;
        QObject container;
        TObjectEditorHelper* sheet =
            FEditor.MakeObjectView(&TEditedOptions::staticMetaObject, &container, Context());
        sheet->SetSource(&plain);
        static_cast<TEditedOptions*>(sheet->Buffer())->SetCount(5);
        sheet->Reset(nullptr);
        EXPECT_TRUE(asked.isEmpty());
        EXPECT_EQ(static_cast<TEditedOptions*>(sheet->Buffer())->Count(), 5);
    }
    TResetableOptions options;
    QObject container;
    TObjectEditorHelper* sheet =
        FEditor.MakeObjectView(&TResetableOptions::staticMetaObject, &container, Context());
    sheet->SetSource(&options);
    auto* buffer = static_cast<TResetableOptions*>(sheet->Buffer());
    buffer->SetCount(5);
    // The question is asked, but with the answer 7 the buffer keeps its 5. With 6, further down,
    // the count goes back to 10.
    sheet->Reset(nullptr);
    EXPECT_EQ(asked, QStringList{QStringLiteral("Reset to default values?")});
    EXPECT_EQ(buffer->Count(), 5);
    answer = 6;
    sheet->Reset(nullptr);
    EXPECT_EQ(buffer->Count(), 10);
    EXPECT_EQ(options.Count(), 10) << "only the buffer is reset";
    SetMessageDialogHandler(previous);
}

#include "Kiv.ObjectEditor.Base.Test.moc"
