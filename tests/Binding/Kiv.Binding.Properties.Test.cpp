/*
 * Runs the property binding on small QObject classes and checks which values move, in which
 * direction and how often. A model as source announces a change by property name, while a control
 * as source is watched through a change event named in the Add call. Adding a model-to-control
 * binding copies the value at once, so tests often set the model first and read the control
 * straight after. The write counters and equality guards in the setters show that a two-way pair
 * comes to rest. Persisted properties react to the same kinds of change but exchange their text
 * with a fake settings object.
 */
#include "Kiv.Binding.Properties.h"

#include "Kiv.Binding.Exceptions.h"
#include "Kiv.KeyValueSettings.Intf.h"
#include "Kiv.System.NotifyProperty.h"
#include "Kiv.System.Rtti.h"
#include "Kiv.System.Variants.h"
#include "Kiv.UI.Settings.Intf.Vcl.h"

#include "BindingTestModules.h"
#include "FakeSettings.h"
#include "TestPrinters.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// A view model: announces its changes by name and counts the writes that changed a value.
class TBoundModel : public TNotifyPropertyChanged
{
    Q_OBJECT
    Q_PROPERTY(QString Title READ Title WRITE SetTitle)
    Q_PROPERTY(QString Selected READ Selected WRITE SetSelected)
    Q_PROPERTY(int Count READ Count WRITE SetCount)
    Q_PROPERTY(TBoundModel* Item READ Item WRITE SetItem)

public:
    // Q_INVOKABLE publishes the constructor to the meta-object, so an instance can also be made
    // through QMetaObject::newInstance.
    Q_INVOKABLE TBoundModel() = default;
    [[nodiscard]] QString Title() const { return FTitle; }
    void SetTitle(const QString& value)
    {
        // The counter follows the result of SetAndNotify. The tests rely on that being false for
        // an equal value, so that a title echoed back by a two-way pair is not counted.
        if (SetAndNotify(FTitle, value, QStringLiteral("Title")))
            ++TitleWrites;
    }
    [[nodiscard]] QString Selected() const { return FSelected; }
    void SetSelected(const QString& value) { SetAndNotify(FSelected, value, QStringLiteral("Selected")); }
    [[nodiscard]] int Count() const { return FCount; }
    void SetCount(int value) { SetAndNotify(FCount, value, QStringLiteral("Count")); }
    [[nodiscard]] TBoundModel* Item() const { return FItem; }
    void SetItem(TBoundModel* value) { SetAndNotify(FItem, value, QStringLiteral("Item")); }

    int TitleWrites = 0;

private:
    QString FTitle;
    QString FSelected;
    int FCount = 0;
    // Held without ownership. This class does not clear it when the item is destroyed, so a test
    // must set another item before reading it again.
    TBoundModel* FItem = nullptr;
};

// What a toolkit gives: lower-case properties, "width" read-only.
class TToolkitControl : public QObject, public TObject
{
    Q_OBJECT
    Q_PROPERTY(QString text READ text)
    Q_PROPERTY(int width READ width)

public:
    [[nodiscard]] QString text() const { return FText; }
    [[nodiscard]] int width() const { return FWidth; }

protected:
    // Protected because the toolkit class offers no setters; the wrapper below writes these fields
    // directly.
    QString FText;
    int FWidth = 0;
};

// Our wrapper over it: capitalised published properties and change events fed by the
// control, as a user's edit would.
class TWrapperControl : public TToolkitControl
{
    Q_OBJECT
    Q_PROPERTY(QString Text READ Text WRITE SetText)
    Q_PROPERTY(int Width READ width WRITE SetWidth)
    Q_PROPERTY(int Height READ Height WRITE SetHeight)
    Q_PROPERTY(TBoundModel* Item READ Item WRITE SetItem)
    Q_PROPERTY(TNotifyEvent OnChange READ OnChange WRITE SetOnChange)
    Q_PROPERTY(TNotifyEvent OnResize READ OnResize WRITE SetOnResize)
    Q_PROPERTY(TNotifyEvent OnFixed READ OnFixed)
    Q_PROPERTY(int OnNumber READ Height)

public:
    [[nodiscard]] QString Text() const { return FText; }
    void SetText(const QString& value)
    {
        // The equality guard is what ends a round trip: text that comes back unchanged from the
        // model neither counts as a write nor raises OnChange again.
        if (FText == value)
            return;
        // The new text is stored before the event is raised, because a handler reads it back
        // through the property.
        FText = value;
        ++TextWrites;
        if (FOnChange.Assigned())
            FOnChange(this);
    }
    // Raises no event. The published Width pairs this setter with the inherited lower-case getter,
    // so both spellings read the same field.
    void SetWidth(int value) { FWidth = value; }
    [[nodiscard]] int Height() const { return FHeight; }
    void SetHeight(int value)
    {
        // The same guard as for the text: OnResize reports real changes of height only.
        if (FHeight == value)
            return;
        FHeight = value;
        if (FOnResize.Assigned())
            FOnResize(this);
    }
    [[nodiscard]] TBoundModel* Item() const { return FItem; }
    void SetItem(TBoundModel* value) { FItem = value; }
    [[nodiscard]] TNotifyEvent OnChange() const { return FOnChange; }
    void SetOnChange(const TNotifyEvent& value) { FOnChange = value; }
    [[nodiscard]] TNotifyEvent OnResize() const { return FOnResize; }
    void SetOnResize(const TNotifyEvent& value) { FOnResize = value; }
    // Read-only and always unassigned. With no setter the binding cannot install a handler here,
    // which the event error test needs.
    [[nodiscard]] TNotifyEvent OnFixed() const { return {}; }

    int TextWrites = 0;

private:
    int FHeight = 0;
    TBoundModel* FItem = nullptr;
    TNotifyEvent FOnChange;
    TNotifyEvent FOnResize;
};

// An application handler a bound control event must not carry as well.
class TAppHandler : public TObject
{
public:
    // Does nothing, since the tests only compare which object and method an event holds.
    void Changed(TObject*) {}
};

// A text type of its own, as file and folder names have: a string to the binding.
class TPathText
{
public:
    TPathText() = default;
    TPathText(const QString& value) : FValue(value) {}
    [[nodiscard]] const QString& Value() const noexcept { return FValue; }
    // Goes by the held text, the only field.
    friend bool operator==(const TPathText&, const TPathText&) = default;

private:
    QString FValue;
};

} // namespace

// The macro specialises a Qt template and so has to stand at global scope, which is why the
// unnamed namespace is closed here and opened again. It also comes before the class whose property
// uses the type.
Q_DECLARE_METATYPE(TPathText)

namespace {

// Its property is neither a QString nor a number, so a binding to a text property has to convert
// in both directions.
class TPathModel : public TNotifyPropertyChanged
{
    Q_OBJECT
    Q_PROPERTY(TPathText Path READ Path WRITE SetPath)

public:
    [[nodiscard]] TPathText Path() const { return FPath; }
    void SetPath(const TPathText& value) { SetAndNotify(FPath, value, QStringLiteral("Path")); }

private:
    TPathText FPath;
};

// Members are built in the order declared and destroyed in reverse. The modules are therefore up
// before PropertyBinding() is called, and they go down only after the control and the model are
// destroyed, in that order.
class PropertyBindingTest : public ::testing::Test
{
protected:
    TBindingModules FModules;
    TPropertyBinding& Binding = *PropertyBinding();
    TOwned<TBoundModel> Model{new TBoundModel};
    TOwned<TWrapperControl> Control{new TWrapperControl};
};

} // namespace

TEST_F(PropertyBindingTest, TextTypeOfItsOwnBindsAsItsText)
{
    // Both converters are needed: path to text for the first binding, text to path for the second.
    const QMetaType type = QMetaType::fromType<TPathText>();
    const QMetaType text = QMetaType::fromType<QString>();
    // Converters are registered for the whole process and Qt refuses a second one for the same
    // pair, so a repeated run of the test must look first.
    if (!QMetaType::hasRegisteredConverterFunction(type, text))
        QMetaType::registerConverter<TPathText, QString>([](const TPathText& path) { return path.Value(); });
    if (!QMetaType::hasRegisteredConverterFunction(text, type))
        QMetaType::registerConverter<QString, TPathText>(
            [](const QString& value) { return TPathText(value); });
    // Tells the binding to treat the type as a string. The end of the test takes this back, after
    // the model's bindings are gone.
    RegisterPropertyKind(type, tkUString);
    TOwned<TPathModel> model(new TPathModel);
    model->SetPath(TPathText(QStringLiteral("/srv/data/shop.db3")));
    Binding.Add(model.get(), QStringLiteral("Path"), Control.get(), QStringLiteral("Text"));
    Binding.Add(Control.get(), QStringLiteral("Text"), model.get(), QStringLiteral("Path"),
                QStringLiteral("OnChange"));
    EXPECT_EQ(Control->Text(), QStringLiteral("/srv/data/shop.db3"));
    // SetText raises OnChange, the binding reads the new text, converts it to a TPathText and
    // writes it through SetPath.
    Control->SetText(QStringLiteral("/home/ann/new shop.db3"));
    EXPECT_EQ(model->Path().Value(), QStringLiteral("/home/ann/new shop.db3"));
    Binding.RemoveBindingsForObject(model.get());
    UnregisterPropertyKind(type);
}

TEST_F(PropertyBindingTest, TwoWayPairEndsAfterOneWriteEachWay)
{
    Model->SetTitle(QStringLiteral("first"));
    // The first copy happens here: the control is empty, takes "first" and counts one write. Its
    // OnChange is still unassigned.
    Binding.Add(Model.get(), QStringLiteral("Title"), Control.get(), QStringLiteral("Text"));
    // The reverse binding adds no title write, because both ends already hold "first".
    Binding.Add(Control.get(), QStringLiteral("Text"), Model.get(), QStringLiteral("Title"),
                QStringLiteral("OnChange"));
    EXPECT_EQ(Control->Text(), QStringLiteral("first"));
    EXPECT_EQ(Control->TextWrites, 1);
    EXPECT_EQ(Model->TitleWrites, 1); // only its own first write

    // One write on each side brings both counters to 2. An echo from the control's OnChange would
    // find the title equal and stop there.
    Model->SetTitle(QStringLiteral("from model"));
    EXPECT_EQ(Control->Text(), QStringLiteral("from model"));
    EXPECT_EQ(Control->TextWrites, 2);
    EXPECT_EQ(Model->TitleWrites, 2);

    // The opposite way round: the control counts its own write as the third, the model takes the
    // text as its third, and the model's notification meets an equal text in the control.
    Control->SetText(QStringLiteral("from control"));
    EXPECT_EQ(Model->Title(), QStringLiteral("from control"));
    EXPECT_EQ(Control->TextWrites, 3);
    EXPECT_EQ(Model->TitleWrites, 3);
}

TEST_F(PropertyBindingTest, UpdatesOnlyTheNotifiedPropertyNewestTargetFirst)
{
    TOwned<TWrapperControl> second(new TWrapperControl);
    Binding.Add(Model.get(), QStringLiteral("title"), Control.get(), QStringLiteral("Text")); // case ignored
    Binding.Add(Model.get(), QStringLiteral("Title"), second.get(), QStringLiteral("Text"));
    std::string order;
    // Each handler appends its letter when its control's text changes, so the string records the
    // order in which the binding wrote the targets.
    struct TOrder : TObject
    {
        TOrder(std::string& log, char name) : Log(log), Name(name) {}
        std::string& Log;
        char Name;
        void Changed(TObject*) { Log += Name; }
    } first(order, 'a'), newer(order, 'b');
    // The events are free for the test's own handlers because neither Add call above names a
    // change event.
    Control->SetOnChange(TNotifyEvent(&first, &TOrder::Changed));
    second->SetOnChange(TNotifyEvent(&newer, &TOrder::Changed));

    // No binding has Selected as its source, so its notification must reach neither control.
    Model->SetSelected(QStringLiteral("x"));
    EXPECT_TRUE(order.empty());
    Model->SetTitle(QStringLiteral("t"));
    // The letter b belongs to the second control, which was bound last and is written first.
    EXPECT_EQ(order, "ba");
    // An empty name updates every binding of the source.
    Control->SetText(QStringLiteral("changed behind the binding"));
    order.clear();
    // Only the first control differs from the model at this point; the update overwrites its text
    // with "t" although the title itself did not change.
    Binding.UpdateTargets(Model.get(), QString());
    EXPECT_EQ(Control->Text(), QStringLiteral("t"));
}

// The newest binding's update removes the older one of the same notification: that record
// is freed, so it is skipped without being read again.
TEST_F(PropertyBindingTest, AnUpdateThatRemovesALaterBindingSkipsIt)
{
    TOwned<TWrapperControl> second(new TWrapperControl);
    Binding.Add(Model.get(), QStringLiteral("Title"), Control.get(), QStringLiteral("Text"));
    Binding.Add(Model.get(), QStringLiteral("Title"), second.get(), QStringLiteral("Text"));
    // Calls Remove from inside the second control's OnChange, that is, while the binding is still
    // working through the title's notification.
    struct TUnbinder : TObject
    {
        TPropertyBinding* Binding;
        TBoundModel* Model;
        TWrapperControl* Control;
        void Changed(TObject*)
        {
            Binding->Remove(Model, QStringLiteral("Title"), Control, QStringLiteral("Text"));
        }
    } unbinder;
    unbinder.Binding = &Binding;
    unbinder.Model = Model.get();
    unbinder.Control = Control.get();
    second->SetOnChange(TNotifyEvent(&unbinder, &TUnbinder::Changed));

    // The second control is written first as the newest target. Its handler then removes the first
    // control's binding, so that control keeps its empty text and one of two bindings remains.
    Model->SetTitle(QStringLiteral("t"));
    EXPECT_EQ(second->Text(), QStringLiteral("t"));
    EXPECT_EQ(Control->Text(), QString());
    EXPECT_EQ(Binding.BindingCount(), 1);
    // The unbinder is declared after the control and destroyed before it, so the event must let go
    // of it here.
    second->SetOnChange({});
}

TEST_F(PropertyBindingTest, PrefersTheWrappersCapitalisedProperty)
{
    Model->SetCount(120);
    // The name fits the read-only "width" exactly and the writable "Width" when case is ignored.
    // The value can arrive only through the second, whose setter stores 120 in the field both
    // getters share.
    Binding.Add(Model.get(), QStringLiteral("Count"), Control.get(), QStringLiteral("width"));
    EXPECT_EQ(Control->width(), 120);
}

TEST_F(PropertyBindingTest, MissingOrDottedPropertiesRaiseBeforeAnythingChanges)
{
    struct TCase
    {
        QString Source, Target, Message;
    };
    // A dotted name is not followed as a path but reported whole. The last case names a property
    // that each QObject inherits from Qt, and the binding still reports it as missing.
    const TCase cases[] = {
        {QStringLiteral("Font.Size"), QStringLiteral("Text"),
         QStringLiteral("Property Font.Size does not exist in class TBoundModel")},
        {QStringLiteral("Missing"), QStringLiteral("Text"),
         QStringLiteral("Property Missing does not exist in class TBoundModel")},
        {QStringLiteral("Title"), QStringLiteral("Caption"),
         QStringLiteral("Property Caption does not exist in class TWrapperControl")},
        {QStringLiteral("objectName"), QStringLiteral("Text"),
         QStringLiteral("Property objectName does not exist in class TBoundModel")},
    };
    for (const TCase& c : cases) {
        try {
            // The model has no OnChange property either. Getting the message about the missing
            // property shows that both property names are checked before the event.
            Binding.Add(Model.get(), c.Source, Control.get(), c.Target, QStringLiteral("OnChange"));
            ADD_FAILURE() << "no error for " << c.Source.toStdString();
        } catch (const EBindingException& e) {
            EXPECT_EQ(e.Message(), c.Message);
        }
    }
    // A refused Add leaves no record behind.
    EXPECT_EQ(Binding.BindingCount(), 0);
    EXPECT_FALSE(Control->OnChange().Assigned());
}

TEST_F(PropertyBindingTest, DestroyedObjectLeavesTargetsAndBindings)
{
    // Created with plain new because the test destroys it by hand halfway through.
    auto* pushed = new TBoundModel;
    Model->SetItem(pushed);
    // Here the object is the value being carried, while in the next two bindings it is the source
    // and then the target.
    Binding.Add(Model.get(), QStringLiteral("Item"), Control.get(), QStringLiteral("Item"));
    Binding.Add(pushed, QStringLiteral("Title"), Control.get(), QStringLiteral("Text"));
    Binding.Add(Control.get(), QStringLiteral("Text"), pushed, QStringLiteral("Title"));
    ASSERT_EQ(Control->Item(), pushed);
    ASSERT_EQ(Binding.BindingCount(), 3);

    auto* other = new TBoundModel; // made first, so it cannot reuse the freed address
    // The two bindings that have the object as an end disappear, so 3 becomes 1. The control's
    // Item, which held it only as a value, is set to null through the remaining binding.
    pushed->Free();
    EXPECT_EQ(Control->Item(), nullptr);
    EXPECT_EQ(Binding.BindingCount(), 1);

    // The surviving binding still works.
    Model->SetItem(other);
    EXPECT_EQ(Control->Item(), other);
    // Destroying the target end removes the last binding as well.
    Control.reset();
    EXPECT_EQ(Binding.BindingCount(), 0);
    // Freed by hand, since neither the model nor the control owns its item.
    other->Free();
}

TEST_F(PropertyBindingTest, ChangeEventIsHookedOncePerControl)
{
    Binding.Add(Control.get(), QStringLiteral("Text"), Model.get(), QStringLiteral("Title"),
                QStringLiteral("OnChange"));
    // The event already holds the binding's own handler, so a second binding on it is accepted,
    // unlike an application's handler. The lower-case spelling must be recognised as the same
    // event.
    Binding.Add(Control.get(), QStringLiteral("Text"), Model.get(), QStringLiteral("Selected"),
                QStringLiteral("onchange"));
    EXPECT_TRUE(Control->OnChange().Assigned());

    // The handler has to stay after this removal, because the binding to Selected still depends on
    // it.
    Binding.Remove(Control.get(), QStringLiteral("Text"), Model.get(), QStringLiteral("Title"),
                   QStringLiteral("OnChange"));
    EXPECT_TRUE(Control->OnChange().Assigned());
    // Selected follows the edit, while Title, now unbound, does not.
    Control->SetText(QStringLiteral("still bound"));
    EXPECT_EQ(Model->Selected(), QStringLiteral("still bound"));
    EXPECT_NE(Model->Title(), QStringLiteral("still bound"));

    // This was the last binding on the event, so the event is emptied. The spelling differs from
    // the Add call to show that Remove ignores case too.
    Binding.Remove(Control.get(), QStringLiteral("TEXT"), Model.get(), QStringLiteral("selected"),
                   QStringLiteral("OnChange"));
    EXPECT_FALSE(Control->OnChange().Assigned());
}

TEST_F(PropertyBindingTest, ChangeEventErrorsNameTheEvent)
{
    TAppHandler app;
    TWrapperControl withHandler;
    withHandler.SetOnChange(TNotifyEvent(&app, &TAppHandler::Changed));
    struct TCase
    {
        TWrapperControl* Control;
        QString Event, Message;
    };
    // Four separate refusals: the event is taken by the application, no such property exists, the
    // property is an int, and the event can be read but not set.
    const TCase cases[] = {
        {&withHandler, QStringLiteral("OnChange"), QStringLiteral("Change event handler already assigned")},
        {Control.get(), QStringLiteral("OnMissing"),
         QStringLiteral("TWrapperControl.OnMissing is not published")},
        {Control.get(), QStringLiteral("OnNumber"),
         QStringLiteral("TWrapperControl.OnNumber is not TNotifyEvent")},
        {Control.get(), QStringLiteral("OnFixed"),
         QStringLiteral("Change event OnFixed not found in class TWrapperControl")},
    };
    for (const TCase& c : cases) {
        try {
            Binding.Add(c.Control, QStringLiteral("Text"), Model.get(), QStringLiteral("Title"), c.Event);
            ADD_FAILURE() << "no error for " << c.Event.toStdString();
        } catch (const EBindingException& e) {
            EXPECT_EQ(e.Message(), c.Message);
        }
    }
    EXPECT_EQ(Binding.BindingCount(), 0);
    // The refused Add must leave the application's handler in place.
    EXPECT_TRUE(withHandler.OnChange() == TNotifyEvent(&app, &TAppHandler::Changed));

    // Unhooking checks what the event holds.
    Binding.Add(Control.get(), QStringLiteral("Text"), Model.get(), QStringLiteral("Title"),
                QStringLiteral("OnChange"));
    // Replaces the binding's handler behind its back. Remove then finds a foreign handler in the
    // event and raises instead of clearing it.
    Control->SetOnChange(TNotifyEvent(&app, &TAppHandler::Changed));
    try {
        Binding.Remove(Control.get(), QStringLiteral("Text"), Model.get(), QStringLiteral("Title"),
                       QStringLiteral("OnChange"));
        ADD_FAILURE() << "no error";
    } catch (const EBindingException& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Change event handler assigned to a different object"));
    }
    withHandler.SetOnChange({});
    Binding.RemoveBindingsForObject(&withHandler);
}

class PersistedPropertyTest : public PropertyBindingTest
{
protected:
    // The base fixture is built first, so the modules are up when the fake is registered. Tests
    // fill and read this object directly, while the code under test reaches it through the
    // settings accessors.
    std::shared_ptr<TFakeSettings> Settings = RegisterFakeSettings();
};

TEST_F(PersistedPropertyTest, RestoresAndStoresTheGridHeight)
{
    // Each entry is a name, an equals sign and a value. The wanted entry stands second, so it must
    // be found by name and not by position.
    Settings->StoredProperties = {QStringLiteral("ExtensionsGridHeight=90"),
                                  QStringLiteral("DbPropertiesGridHeight=250")};
    Binding.Persist(Control.get(), QStringLiteral("Height"), QStringLiteral("DbPropertiesGridHeight"),
                    QStringLiteral("OnResize"));
    EXPECT_EQ(Control->Height(), 250);
    // Restoring changes Height from 0 to 250, and that change must not be written back as if the
    // user had resized the grid.
    EXPECT_EQ(Settings->StoredPropertiesWrites, 0); // restoring stores nothing

    // SetHeight raises OnResize, which makes the binding store 300. The entry is replaced where it
    // stands and its neighbour is untouched.
    Control->SetHeight(300);
    EXPECT_EQ(Settings->StoredProperties, (QStringList{QStringLiteral("ExtensionsGridHeight=90"),
                                                       QStringLiteral("DbPropertiesGridHeight=300")}));
    Binding.RemoveBindingsForObject(Control.get());
}

TEST_F(PersistedPropertyTest, AbsentKeyKeepsTheValueAndEmptyTextRemovesIt)
{
    Control->SetHeight(40);
    // Nothing is stored under this name, so the height stays at 40, and that current value is not
    // written out either.
    Binding.Persist(Control.get(), QStringLiteral("Height"), QStringLiteral("ObjectEditorListWidth"),
                    QStringLiteral("OnResize"));
    EXPECT_EQ(Control->Height(), 40);
    EXPECT_TRUE(Settings->StoredProperties.isEmpty());

    // No event is named for a model: its own change notification triggers the storing.
    Binding.Persist(Model.get(), QStringLiteral("Title"), QStringLiteral("LastTitle"));
    Model->SetTitle(QStringLiteral("kept"));
    EXPECT_EQ(Settings->StoredProperties, QStringList{QStringLiteral("LastTitle=kept")});
    // An empty text removes the entry altogether instead of leaving a name with nothing after the
    // equals sign.
    Model->SetTitle(QString());
    EXPECT_TRUE(Settings->StoredProperties.isEmpty());
    Binding.RemoveBindingsForObject(Control.get());
    Binding.RemoveBindingsForObject(Model.get());
}

TEST_F(PersistedPropertyTest, BadStoredTextRaisesAndKeepsTheProperty)
{
    Settings->StoredProperties = {QStringLiteral("DbPropertiesGridHeight=tall")};
    Control->SetHeight(70);
    // The text "tall" cannot become an int, so the conversion raises before the setter runs.
    // Height stays at 70 and the stored text is kept.
    EXPECT_THROW(Binding.Persist(Control.get(), QStringLiteral("Height"),
                                 QStringLiteral("DbPropertiesGridHeight"), QStringLiteral("OnResize")),
                 EVariantTypeCastError);
    EXPECT_EQ(Control->Height(), 70);
    EXPECT_EQ(Settings->StoredProperties, QStringList{QStringLiteral("DbPropertiesGridHeight=tall")});
    Binding.RemoveBindingsForObject(Control.get());
}

TEST_F(PropertyBindingTest, SettingsAccessorsNeedASettingsObject)
{
    // Uses the fixture that registers no settings. This accessor then answers with null, so its
    // callers must check, while the two below raise.
    EXPECT_EQ(PersistedProperties(), nullptr);
    try {
        static_cast<void>(KeyValueSettings());
        ADD_FAILURE() << "no error";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(),
                  QStringLiteral("Service factory not found for {B56ABFF2-A096-40D9-A9E4-49588B8C73BB}"));
    }
    try {
        static_cast<void>(UISettings());
        ADD_FAILURE() << "no error";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(),
                  QStringLiteral("Service factory not found for {F263D053-1D41-4F9A-9A7F-8C962A04B33C}"));
    }
}

TEST_F(PersistedPropertyTest, KeyValueSettingsStoreAndRemoveTexts)
{
    const auto values = KeyValueSettings();
    // The value contains an equals sign itself and must come back whole.
    values->SetValues(QStringLiteral("LastFolder"), QStringLiteral("/tmp/a=b"));
    // The lookup ignores case; an unknown name gives an empty string rather than an error.
    EXPECT_EQ(values->GetValues(QStringLiteral("lastfolder")), QStringLiteral("/tmp/a=b"));
    EXPECT_EQ(values->GetValues(QStringLiteral("Missing")), QString());
    // As with persisted properties, storing an empty text deletes the entry.
    values->SetValues(QStringLiteral("LastFolder"), QString());
    EXPECT_TRUE(Settings->KeyValues.isEmpty());
    EXPECT_EQ(UISettings()->GetTabWidth(), 4);
    // The accessor hands out the registered object itself. The cast selects its
    // IPersistedProperties base, so that two pointers of the same type are compared.
    EXPECT_EQ(PersistedProperties().get(), static_cast<IPersistedProperties*>(Settings.get()));
}

#include "Kiv.Binding.Properties.Test.moc"

TEST_F(PropertyBindingTest, NamesSourcesAndTargetsUntilUnbound)
{
    TOwned<TWrapperControl> unbound{new TWrapperControl};
    Binding.Add(Model.get(), QStringLiteral("Title"), Control.get(), QStringLiteral("Text"));
    EXPECT_TRUE(Binding.Names(Model.get()));
    EXPECT_TRUE(Binding.Names(Control.get()));
    EXPECT_FALSE(Binding.Names(unbound.get()));
    // Removing by the target end is enough: the model had only this binding, so it is no longer
    // named either.
    Binding.RemoveBindingsForObject(Control.get());
    EXPECT_FALSE(Binding.Names(Model.get()));
    EXPECT_FALSE(Binding.Names(Control.get()));
}
