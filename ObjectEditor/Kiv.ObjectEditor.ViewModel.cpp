/*
 * Keeps what an editor sheet needs to know about an object's properties, and finds the model class
 * that describes a given source class. Each property carries a list of Name=Value lines, which is
 * filled by splitting comma text or changed line by line, and looked up without regard to case. A
 * view model owns its properties in the order they were added, and derives its pages and groups
 * from their Page and Group lines on each call. Model classes are registered in a shared list, and
 * a second shared list remembers which source class each one describes.
 */
#include "Kiv.ObjectEditor.ViewModel.h"

#include "Kiv.ObjectEditor.Base.h"

#include "Kiv.System.Rtti.h"

#include <algorithm>

namespace {

std::vector<const QMetaObject*>& ViewModelClasses()
{
    // Built on the first call, so a class can be registered during static initialization whichever
    // source file is initialized first.
    static std::vector<const QMetaObject*> classes;
    return classes;
}

// The registered classes with the class each describes, asked once per class.
std::vector<std::pair<const QMetaObject*, const QMetaObject*>>& DescribedClasses()
{
    static std::vector<std::pair<const QMetaObject*, const QMetaObject*>> described;
    return described;
}

} // namespace

// Only commas separate items, so blanks are kept. Quotes count only at the start of an item, where
// they let it hold commas: A=1,"B=x,y", gives three items, A=1, then B=x,y and an empty one. Empty
// text gives an empty list.
QStringList SplitStrictCommaText(const QString& text)
{
    QStringList items;
    const qsizetype n = text.size();
    qsizetype i = 0;
    while (i < n) {
        QString item;
        if (text[i] == QLatin1Char('"')) {
            ++i;
            while (i < n) {
                if (text[i] == QLatin1Char('"')) {
                    // A doubled quote inside a quoted item stands for one quote character and does
                    // not end the item.
                    if (i + 1 < n && text[i + 1] == QLatin1Char('"')) {
                        item += QLatin1Char('"');
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                item += text[i++];
            }
        } else {
            const qsizetype start = i;
            while (i < n && text[i] != QLatin1Char(','))
                ++i;
            item = text.mid(start, i - start);
        }
        items.append(item);
        if (i < n && text[i] == QLatin1Char(',')) {
            ++i;
            // The loop ends here, so the empty item after a final comma has to be added now.
            if (i == n)
                items.append(QString());
        }
    }
    return items;
}

bool IsTrueText(const QString& value)
{
    return value.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0;
}

TProperty::TProperty() = default;

TProperty::~TProperty() = default;

bool TProperty::HandlesProperty(const QMetaProperty&)
{
    return true;
}

// Replaces the whole list with a single Label line, so attributes set before this call are lost.
void TProperty::Initialize(const QMetaProperty& propInfo)
{
    FName = QString::fromLatin1(propInfo.name());
    FProperties = QStringList{QStringLiteral("Label=") + FName};
}

// The first matching line wins. A line without an equals sign is compared whole, as a name with no
// value.
int TProperty::IndexOfName(const QString& name) const
{
    for (int i = 0; i < FProperties.size(); ++i) {
        const QString& line = FProperties[i];
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        const QStringView lineName = eq < 0 ? QStringView(line) : QStringView(line).left(eq);
        if (lineName.compare(name, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

// Cuts at the first equals sign only, so Filter=a=b yields a=b. A missing name, a line without a
// sign and an empty value all give an empty string.
QString TProperty::GetValue(const QString& name) const
{
    const int i = IndexOfName(name);
    if (i < 0)
        return {};
    const QString& line = FProperties[i];
    const qsizetype eq = line.indexOf(QLatin1Char('='));
    return eq < 0 ? QString() : line.mid(eq + 1);
}

// An empty value deletes the line instead of storing it. Otherwise the line is replaced in place,
// taking the caller's spelling of the name, or appended.
void TProperty::SetValue(const QString& name, const QString& value)
{
    const int i = IndexOfName(name);
    if (value.isEmpty()) {
        if (i >= 0)
            FProperties.removeAt(i);
        return;
    }
    const QString line = name + QLatin1Char('=') + value;
    if (i >= 0)
        FProperties[i] = line;
    else
        FProperties.append(line);
}

bool TProperty::IsTrue(const QString& name) const
{
    return IsTrueText(GetValue(name));
}

// Not the opposite of IsTrue: both return false when the attribute is missing or holds other text.
bool TProperty::IsFalse(const QString& name) const
{
    return GetValue(name).compare(QLatin1String("False"), Qt::CaseInsensitive) == 0;
}

void TProperty::SetProperties(const QString& value)
{
    FProperties = SplitStrictCommaText(value);
}

void TProperty::SetEditorClass(const QMetaObject* value)
{
    // Null is accepted and clears the class. The check throws before the assignment, so a rejected
    // value leaves the old class in place.
    if (value && !value->inherits(&TPropertyEditor::staticMetaObject))
        throw Exception(QStringLiteral("Invalid Value parameter in TAttribute.SetEditorClass"));
    FEditorClass = value;
}

TObjectViewModel::TObjectViewModel() = default;

TObjectViewModel::~TObjectViewModel() = default;

TProperty* TObjectViewModel::Add(const QMetaObject* aClass, const QString& name, const QString& properties)
{
    Assert(aClass && aClass->inherits(&TProperty::staticMetaObject), QStringLiteral("Assertion failure"),
           "Kiv.ObjectEditor.ViewModel");
    TInstance instance = CreateInstanceOfClass(aClass);
    // The cast is unchecked and relies on the assertion above; ownership passes from the instance
    // to the property pointer.
    TOwned<TProperty> property(static_cast<TProperty*>(instance.release()));
    property->SetName(name);
    property->SetProperties(properties);
    return AddProperty(std::move(property));
}

TProperty* TObjectViewModel::AddProperty(TOwned<TProperty> property)
{
    // Taken before the move, which empties the parameter. The property is stored and has its owner
    // before the init event fires, so a handler can already reach the model through it. The caller
    // gets a pointer it does not own, which Clear invalidates.
    TProperty* added = property.get();
    FProperties.push_back(std::move(property));
    added->FOwner = this;
    DoPropertyInit(added);
    return added;
}

TProperty* TObjectViewModel::GetPropertyByName(const QString& name) const
{
    for (const TOwned<TProperty>& property : FProperties)
        if (property->Name().compare(name, Qt::CaseInsensitive) == 0)
            return property.get();
    return nullptr;
}

void TObjectViewModel::Clear()
{
    FProperties.clear();
}

// Pages come in order of first appearance, with the spelling used first. A property without a Page
// line adds an empty name, so General, none, general gives General and the empty page.
QStringList TObjectViewModel::GetPages() const
{
    QStringList pages;
    for (const TOwned<TProperty>& property : FProperties) {
        const QString page = property->GetValue(QStringLiteral("Page"));
        if (!pages.contains(page, Qt::CaseInsensitive))
            pages.append(page);
    }
    return pages;
}

QStringList TObjectViewModel::GetGroups(const QString& page) const
{
    QStringList groups;
    for (const TOwned<TProperty>& property : FProperties) {
        if (property->GetValue(QStringLiteral("Page")).compare(page, Qt::CaseInsensitive) != 0)
            continue;
        const QString group = property->GetValue(QStringLiteral("Group"));
        if (!groups.contains(group, Qt::CaseInsensitive))
            groups.append(group);
    }
    return groups;
}

void TObjectViewModel::DoPropertyInit(TProperty* property)
{
    if (FOnPropertyInit.Assigned())
        FOnPropertyInit(this, property);
}

void RegisterObjectViewModel(const QMetaObject* modelClass)
{
    Assert(modelClass && modelClass->inherits(&TObjectViewModel::staticMetaObject),
           QStringLiteral("Assertion failure"), "Kiv.ObjectEditor.ViewModel");
    ViewModelClasses().push_back(modelClass);
}

void UnregisterObjectViewModel(const QMetaObject* modelClass)
{
    auto& classes = ViewModelClasses();
    // Searches from the end, so a class registered twice loses its latest entry. A reverse
    // iterator's base is one past its element, hence the step forward before erasing.
    if (const auto it = std::find(classes.rbegin(), classes.rend(), modelClass); it != classes.rend())
        classes.erase(std::next(it).base());
    std::erase_if(DescribedClasses(), [&](const auto& entry) { return entry.first == modelClass; });
}

// The source class must match exactly, with no search through base classes, and the earliest
// registered model wins.
const QMetaObject* FindObjectViewModelClass(const QMetaObject* sourceClass)
{
    auto& described = DescribedClasses();
    for (const QMetaObject* modelClass : ViewModelClasses()) {
        auto it = std::find_if(described.begin(), described.end(),
                               [&](const auto& entry) { return entry.first == modelClass; });
        if (it == described.end()) {
            // Asking needs an instance, so a temporary one is created the first time a class is
            // checked and only its answer is kept.
            const TInstance probe = CreateInstanceOfClass(modelClass);
            described.emplace_back(modelClass,
                                   static_cast<const TObjectViewModel*>(probe.get())->SourceClassType());
            // Adding may move the vector's storage, so the iterator is taken afresh.
            it = std::prev(described.end());
        }
        if (it->second == sourceClass)
            return modelClass;
    }
    return nullptr;
}
