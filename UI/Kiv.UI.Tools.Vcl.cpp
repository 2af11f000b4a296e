/*
 * Keeps a nested busy-cursor count, reads and writes captions and hints through Qt's property
 * system, and marks objects that are being destroyed. The caption and hint accessors first ask
 * IsUsableComponent, which reads the property MarkDestroying sets, so a control being torn down
 * gives empty text and ignores writes. SetHintParts stores both parts in a named child object,
 * from which UpdateControlHint composes the hint.
 */
#include "Kiv.UI.Tools.Vcl.h"

#include "Kiv.UI.Actions.h"

#include "Kiv.Binding.Action.h"
#include "Kiv.Binding.Properties.h"

#include <QCoreApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QMetaProperty>

namespace {

// Counts the BeginBusyCursor() calls not yet ended; however deep, they share a single override
// cursor.
int GBusyDepth = 0;

const QString HintPartsName = QStringLiteral("KivHintParts");

// Finds declared properties only, not dynamic ones. A missing property and one of another type
// both give an invalid QMetaProperty, which callers test with isValid().
QMetaProperty StringProperty(const QObject* object, const char* name)
{
    const QMetaObject* meta = object->metaObject();
    const int index = meta->indexOfProperty(name);
    if (index < 0)
        return {};
    const QMetaProperty property = meta->property(index);
    return property.metaType().id() == QMetaType::QString ? property : QMetaProperty();
}

// "&Save && E&xit" becomes "Save & Exit"; a lone "&" at the very end has nothing to mark and is
// kept.
QString StripHotKeys(const QString& caption)
{
    QString result;
    result.reserve(caption.size());
    for (qsizetype i = 0; i < caption.size(); ++i) {
        if (caption.at(i) == u'&' && i + 1 < caption.size()) {
            ++i; // "&x" gives x, "&&" gives "&"
        }
        result.append(caption.at(i));
    }
    return result;
}

// Looks at direct children only, so the parts of a nested control are not taken for this control's
// own.
TKivHintParts* HintParts(const QObject* control)
{
    return control->findChild<TKivHintParts*>(HintPartsName, Qt::FindDirectChildrenOnly);
}

} // namespace

QString GetControlCaption(const QObject* control)
{
    if (!IsUsableComponent(control))
        return {};
    const QMetaProperty caption = StringProperty(control, "Caption");
    return caption.isValid() ? StripHotKeys(caption.read(control).toString()) : QString();
}

QString GetControlHint(const QObject* control)
{
    if (!IsUsableComponent(control))
        return {};
    const QMetaProperty hint = StringProperty(control, "Hint");
    return hint.isValid() ? hint.read(control).toString() : control->property("toolTip").toString();
}

void SetControlHint(QObject* control, const QString& hint)
{
    if (!IsUsableComponent(control))
        return;
    const QMetaProperty property = StringProperty(control, "Hint");
    if (property.isValid())
        property.write(control, hint);
    else
        control->setProperty("toolTip", hint);
}

void SetHintParts(QObject* control, const QString& hintName, const QString& description)
{
    if (!IsUsableComponent(control))
        return;
    TKivHintParts* parts = HintParts(control);
    if (!parts) {
        // The control is the parent, so it owns the parts and deletes them with itself.
        parts = new TKivHintParts(control);
        parts->setObjectName(HintPartsName);
    }
    parts->HintName = hintName;
    parts->Description = description;
    UpdateControlHint(control);
}

bool UpdateControlHint(QObject* control)
{
    const TKivHintParts* parts = control ? HintParts(control) : nullptr;
    if (!parts)
        return false;
    const QString hint = ComposeToolTip(parts->HintName, parts->Description);
    if (GetControlHint(control) != hint)
        SetControlHint(control, hint);
    // An invalid value means the control has no such property; writing it anyway would create a
    // dynamic one.
    const QVariant showHint = control->property("ShowHint");
    if (showHint.isValid() && showHint.toBool() != !hint.isEmpty())
        control->setProperty("ShowHint", !hint.isEmpty());
    return true;
}

namespace {

// A program without a GUI application (a tool, a benchmark) has no cursor to change; Qt
// crashes when asked to.
bool HasCursor()
{
    return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr;
}

} // namespace

void BeginBusyCursor()
{
    // Only the outermost call sets the cursor. The depth is counted even without a cursor, so that
    // the calls still balance.
    if (GBusyDepth == 0 && HasCursor())
        QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
    ++GBusyDepth;
}

void EndBusyCursor()
{
    if (GBusyDepth < 1)
        return;
    // Going from 2 to 1 leaves the cursor busy; going from 1 to 0 restores it.
    if (--GBusyDepth == 0 && HasCursor())
        QGuiApplication::restoreOverrideCursor();
}

int BusyCursorDepth()
{
    return GBusyDepth;
}

void FinalizeBusyCursor()
{
    // One restore is enough for any depth, because only the first BeginBusyCursor() set an
    // override.
    if (GBusyDepth > 0 && HasCursor())
        QGuiApplication::restoreOverrideCursor();
    GBusyDepth = 0;
}

static constexpr const char* DestroyingProperty = "kivDestroying";

void MarkDestroying(QObject* object)
{
    // The search is recursive, so the list holds the whole tree with the object itself in front.
    QList<QObject*> objects = object->findChildren<QObject*>();
    objects.prepend(object);
    // The whole tree is marked before the first binding goes, so anything that runs during the
    // removal already finds all these objects unusable.
    for (QObject* o : objects)
        o->setProperty(DestroyingProperty, true);
    for (QObject* o : objects) {
        if (TPropertyBinding* binding = PropertyBinding())
            binding->RemoveBindingsForObject(o);
        if (TActionBinding* binding = ActionBinding())
            binding->RemoveBindingsForObject(o);
    }
}

bool IsUsableComponent(const QObject* object)
{
    // An object never marked has no such property; the invalid QVariant converts to false, so it
    // counts as usable.
    return object && !object->property(DestroyingProperty).toBool();
}
