// The toolkit-free model of a property sheet: one descriptor per edited property with its
// Name=Value attributes, the sheet model that holds them in sheet order with its pages and
// buttons, and the list of sheet models registered for classes.
#pragma once

#include "Kiv.System.Method.h"
#include "Kiv.System.SysUtils.h"

#include <QMetaObject>
#include <QMetaProperty>
#include <QObject>
#include <QStringList>

#include <vector>

class TObjectViewModel;

// The controller that asks, the edited object (the sheet's buffer), the list to fill.
using TGetItemsEvent = TMethod<TObject*, QObject*, QStringList&>;

// The items of a comma text: split at every comma (blanks are kept), an item that starts
// with a double quote runs to its closing quote ("" stands for one quote), and a comma at
// the very end adds an empty item.
[[nodiscard]] QStringList SplitStrictCommaText(const QString& text);

// The descriptor of one property of the edited class. A descriptor class is a class
// reference (its meta-object) made with its Q_INVOKABLE constructor.
class TProperty : public QObject, public TObject
{
    Q_OBJECT
    Q_PROPERTY(QString Name READ Name WRITE SetName)

public:
    Q_INVOKABLE TProperty();
    ~TProperty() override;

    // Whether this descriptor class describes such a published property when a sheet
    // model is filled from the published properties: every property here.
    [[nodiscard]] static bool HandlesProperty(const QMetaProperty& propInfo);
    // Fills a descriptor made for a published property: Name and the single line
    // "Label=" + name.
    virtual void Initialize(const QMetaProperty& propInfo);

    [[nodiscard]] const QString& Name() const noexcept { return FName; }
    void SetName(const QString& value) { FName = value; }
    [[nodiscard]] TObjectViewModel* Owner() const noexcept { return FOwner; }

    // The attribute's value ("" when absent); names ignore case.
    [[nodiscard]] QString GetValue(const QString& name) const;
    // Sets the attribute, adding its line when absent; an empty value removes the line.
    void SetValue(const QString& name, const QString& value);
    // Whether the attribute is "True" (any case); any other value counts as not set.
    [[nodiscard]] bool IsTrue(const QString& name) const;
    // Whether the attribute is "False" (any case).
    [[nodiscard]] bool IsFalse(const QString& name) const;
    // Replaces every attribute with the items of a strict comma text.
    void SetProperties(const QString& value);
    // The attribute lines, Name=Value each.
    [[nodiscard]] const QStringList& Attributes() const noexcept { return FProperties; }

    // A class that overrides the registry's choice of editor; null by default.
    [[nodiscard]] const QMetaObject* EditorClass() const noexcept { return FEditorClass; }
    // Accepts null or a TPropertyEditor descendant; anything else raises Exception
    // "Invalid Value parameter in TAttribute.SetEditorClass" and keeps the old class.
    void SetEditorClass(const QMetaObject* value);

    [[nodiscard]] const TGetItemsEvent& OnGetItems() const noexcept { return FOnGetItems; }
    void SetOnGetItems(const TGetItemsEvent& value) { FOnGetItems = value; }

private:
    friend class TObjectViewModel;

    [[nodiscard]] int IndexOfName(const QString& name) const;

    QString FName;
    QStringList FProperties;
    TObjectViewModel* FOwner = nullptr;
    const QMetaObject* FEditorClass = nullptr;
    TGetItemsEvent FOnGetItems;
};

using TPropertyInit = TMethod<TObject*, TProperty*>;

// The model of one sheet: its descriptors in sheet order (owned), its caption, and which
// buttons and page lists it offers. A sheet-model class is a class reference made with its
// Q_INVOKABLE constructor.
class TObjectViewModel : public QObject, public TObject
{
    Q_OBJECT

public:
    Q_INVOKABLE TObjectViewModel();
    ~TObjectViewModel() override;

    // The class of the objects this sheet model's class describes: QObject here, which has
    // no published property, so a plain model stays empty.
    [[nodiscard]] virtual const QMetaObject* SourceClassType() const { return &QObject::staticMetaObject; }

    // A new descriptor of aClass (a TProperty class) named name with exactly the attributes
    // of the comma text; Initialize is not called. Answers the descriptor, owned here.
    TProperty* Add(const QMetaObject* aClass, const QString& name, const QString& properties);
    // Appends a descriptor made elsewhere and takes it over.
    TProperty* AddProperty(TOwned<TProperty> property);
    // The first descriptor of that name (case ignored), else null.
    [[nodiscard]] TProperty* GetPropertyByName(const QString& name) const;
    void Clear();

    [[nodiscard]] const std::vector<TOwned<TProperty>>& Properties() const noexcept { return FProperties; }

    // The distinct "Page" values in list order of first occurrence (case ignored, the first
    // form wins); a descriptor without a page gives "".
    [[nodiscard]] QStringList GetPages() const;
    // The distinct "Group" values of the page's descriptors in order of first occurrence.
    [[nodiscard]] QStringList GetGroups(const QString& page) const;

    [[nodiscard]] const TPropertyInit& OnAttributeInit() const noexcept { return FOnPropertyInit; }
    void SetOnAttributeInit(const TPropertyInit& value) { FOnPropertyInit = value; }
    [[nodiscard]] const QString& Title() const noexcept { return FTitle; }
    void SetTitle(const QString& value) { FTitle = value; }
    bool ShowList = true;
    bool ShowTabs = true;
    bool ShowOkButton = true;
    bool ShowCancelButton = true;
    bool ShowApplyButton = true;
    bool ShowResetButton = false;

protected:
    // Runs for every descriptor added; fires OnAttributeInit. Subclasses adjust attributes.
    virtual void DoPropertyInit(TProperty* property);

private:
    TPropertyInit FOnPropertyInit;
    std::vector<TOwned<TProperty>> FProperties;
    QString FTitle;
};

// Appends a sheet-model class (a TObjectViewModel descendant) to the registered list, no
// duplicate check; module initialization. Main thread.
void RegisterObjectViewModel(const QMetaObject* modelClass);
void UnregisterObjectViewModel(const QMetaObject* modelClass);
// The first registered model class whose described class is exactly sourceClass, or null.
[[nodiscard]] const QMetaObject* FindObjectViewModelClass(const QMetaObject* sourceClass);

// "True" ignoring case.
[[nodiscard]] bool IsTrueText(const QString& value);
