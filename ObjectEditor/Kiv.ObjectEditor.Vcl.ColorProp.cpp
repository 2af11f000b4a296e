/*
 * Edits colour properties with a combo box of named colours and a "Custom..." entry that opens a
 * colour dialog. User picks and SetSelected both end in Picked, which stores the new colour in
 * FSelected and fires OnChange if it differs. PickCustom blocks the box's signals while it moves
 * the current entry, then calls Picked itself. The property editor recognises its properties by
 * the type name written in the declaration, and its helper binds "Selected" to the source both
 * ways.
 */
#include "Kiv.ObjectEditor.Vcl.ColorProp.h"

#include "Kiv.UI.UxGuide.Intf.h"

#include "Kiv.Binding.Properties.h"

#include <QApplication>
#include <QColorDialog>
#include <QPainter>
#include <QPixmap>

#include <array>
#include <utility>

namespace {

// One named entry of the box. Colours must be unique in the table, because lookups by colour stop
// at the first match.
struct TNamedColor
{
    TColor Color;
    const char* Name;
};

// Standard, extended, system colours (by palette index), then the two special entries.
constexpr std::array<TNamedColor, 33> NamedColors{{
    {RGB(0, 0, 0), "Black"},
    {RGB(128, 0, 0), "Maroon"},
    {RGB(0, 128, 0), "Green"},
    {RGB(128, 128, 0), "Olive"},
    {RGB(0, 0, 128), "Navy"},
    {RGB(128, 0, 128), "Purple"},
    {RGB(0, 128, 128), "Teal"},
    {RGB(128, 128, 128), "Gray"},
    {RGB(192, 192, 192), "Silver"},
    {RGB(255, 0, 0), "Red"},
    {RGB(0, 255, 0), "Lime"},
    {RGB(255, 255, 0), "Yellow"},
    {RGB(0, 0, 255), "Blue"},
    {RGB(255, 0, 255), "Fuchsia"},
    {RGB(0, 255, 255), "Aqua"},
    {RGB(255, 255, 255), "White"},
    {RGB(192, 220, 192), "Money Green"},
    {RGB(166, 202, 240), "Sky Blue"},
    {RGB(255, 251, 240), "Cream"},
    {RGB(160, 160, 164), "Medium Gray"},
    {clSystemColor + 0, "Scroll Bar"},
    {clSystemColor + 1, "Background"},
    {clSystemColor + 2, "Active Caption"},
    {clSystemColor + 4, "Menu"},
    {clSystemColor + 5, "Window"},
    {clSystemColor + 7, "Menu Text"},
    {clSystemColor + 8, "Window Text"},
    {clSystemColor + 13, "Highlight"},
    {clSystemColor + 14, "Highlight Text"},
    {clSystemColor + 15, "Button Face"},
    {clSystemColor + 18, "Button Text"},
    {clNoneColor, "None"},
    {clDefaultColor, "Default"},
}};

// The first entry; it carries no colour.
constexpr int CustomEntry = 0;

// Leaves the colour untouched and returns false when the dialog is cancelled, which Qt reports as
// an invalid colour. An accepted colour comes back as plain RGB, even if the dialog started from a
// system colour.
bool RunQtColorDialog(TColor& color)
{
    const QColor chosen =
        QColorDialog::getColor(TColorToQColor(ColorToRGB(color)), QApplication::activeWindow());
    if (!chosen.isValid())
        return false;
    color = RGB(chosen.red(), chosen.green(), chosen.blue());
    return true;
}

// Holds the replacement for the Qt dialog; while it is empty, PickCustom runs RunQtColorDialog.
TColorDialogRunner& ColorDialogRunner()
{
    static TColorDialogRunner runner;
    return runner;
}

} // namespace

TColorDialogRunner SetColorDialogRunner(TColorDialogRunner runner)
{
    // Returns the previous runner so that the caller can put it back.
    return std::exchange(ColorDialogRunner(), std::move(runner));
}

TColorBox::TColorBox(QWidget* parent) : QComboBox(parent), TDockControl(static_cast<QWidget&>(*this))
{
    // Must be added first to match CustomEntry. It has no item data, so findData does not find it
    // for a colour.
    addItem(QStringLiteral("Custom..."));
    for (const TNamedColor& entry : NamedColors)
        AddColor(entry.Color);
    setCurrentIndex(findData(QVariant::fromValue(int(FSelected))));
    // Connected last: the first item added to an empty combo box becomes current, and with the
    // connection in place that would open the colour dialog.
    connect(this, &QComboBox::currentIndexChanged, this, [this](int index) { Picked(index); });
}

TColorBox::~TColorBox() = default;

QString TColorBox::ColorName(TColor color)
{
    for (const TNamedColor& entry : NamedColors)
        if (entry.Color == color)
            return QString::fromLatin1(entry.Name);
    // A colour without a name is shown as eight hexadecimal digits: 0x80FF becomes "$000080FF".
    return QStringLiteral("$%1").arg(quint32(color), 8, 16, QLatin1Char('0')).toUpper();
}

int TColorBox::AddColor(TColor color)
{
    QPixmap swatch(12, 12);
    if (color == clNoneColor || color == clDefaultColor) {
        swatch.fill(Qt::transparent);
    } else {
        swatch.fill(TColorToQColor(ColorToRGB(color)));
        // The outline of an 11 by 11 rectangle covers pixels 0 to 11, the edge of the 12-pixel
        // swatch. The temporary painter ends with this statement, before the icon is made from the
        // pixmap.
        QPainter(&swatch).drawRect(0, 0, 11, 11);
    }
    addItem(QIcon(swatch), ColorName(color), QVariant::fromValue(int(color)));
    return count() - 1;
}

void TColorBox::SetSelected(TColor value)
{
    // The index test lets a box without a current entry still find the entry of its selected
    // colour.
    if (value == FSelected && currentIndex() >= 0)
        return;
    int index = findData(QVariant::fromValue(int(value)));
    if (index < 0) {
        // A colour not yet listed gets its own entry, which stays in the list for later lookups.
        const QSignalBlocker blocker(this);
        index = AddColor(value);
    }
    if (index != currentIndex()) {
        // The index change calls Picked through the signal, so the direct call below is left for
        // an entry that is already current.
        setCurrentIndex(index);
        return;
    }
    Picked(index);
}

void TColorBox::Picked(int index)
{
    if (index < 0)
        return;
    // FSelected still holds the old colour here, which PickCustom uses as the starting colour and
    // to go back to after a cancel.
    if (index == CustomEntry) {
        PickCustom();
        return;
    }
    const TColor color = TColor(itemData(index).toInt());
    if (color == FSelected)
        return;
    // Stored before the event fires, so a handler that reads the selection gets the new colour.
    FSelected = color;
    if (FOnChange.Assigned())
        FOnChange(this);
}

void TColorBox::PickCustom()
{
    TColor color = FSelected;
    // Works on a copy, so the runner stays alive even if it is replaced while its dialog is open.
    const TColorDialogRunner runner = ColorDialogRunner();
    const bool chosen = runner ? runner(color) : RunQtColorDialog(color);
    if (!chosen) {
        // Back to the entry of the colour that stays selected, without a change event.
        const QSignalBlocker blocker(this);
        // Leaving the "Custom..." entry also lets the user pick it again, as the signal comes only
        // when the index changes.
        setCurrentIndex(findData(QVariant::fromValue(int(FSelected))));
        return;
    }
    int index = findData(QVariant::fromValue(int(color)));
    if (index < 0) {
        const QSignalBlocker blocker(this);
        index = AddColor(color);
    }
    {
        const QSignalBlocker blocker(this);
        setCurrentIndex(index);
    }
    // The signals were blocked, so the pick is reported by hand; accepting the colour already
    // selected fires no event.
    Picked(index);
}

QByteArray DeclaredPropertyTypeName(const QMetaProperty& propInfo)
{
    // moc keeps the name a property's type was written with only in its own tables (Qt 6:
    // five words per property, the type word an unresolved string index for a name it does
    // not know); QMetaProperty answers the resolved type's name instead.
    const QMetaObject* owner = propInfo.enclosingMetaObject();
    constexpr uint IsUnresolvedType = 0x80000000;
    // Older table layouts, and a property without an enclosing class, fall back to typeName().
    if (owner && owner->d.data && owner->d.data[0] >= 10) {
        const uint* data = owner->d.data;
        // propertyIndex() counts inherited properties too, while the table holds those of this
        // class alone.
        const int relative = propInfo.propertyIndex() - owner->propertyOffset();
        // Word 7 is where the property records start, and the type is the second word of a record.
        // With a start of 40, property 2 has its type at 40 + 10 + 1 = 51.
        const uint typeWord = data[data[7] + 5 * uint(relative) + 1];
        if (typeWord & IsUnresolvedType) {
            const uint index = typeWord & ~IsUnresolvedType;
            const uint* strings = owner->d.stringdata;
            // The string table begins with pairs of byte offset and length, the offset counted
            // from the start of the table; the QByteArray copies the text.
            return QByteArray(reinterpret_cast<const char*>(strings) + strings[2 * index],
                              qsizetype(strings[2 * index + 1]));
        }
    }
    return QByteArray(propInfo.typeName());
}

bool TVclColorPropertyEditor::HandlesProperty(const QMetaProperty& propInfo, const TProperty*) const
{
    // The declared spelling decides, so a property written with the underlying integer type is not
    // taken for a colour.
    return DeclaredPropertyTypeName(propInfo) == "TColor";
}

void TVclColorPropertyEditor::AddPropertyEditor(const QMetaObject*, const QString& propertyName,
                                                TProperty* prop, QObject* container,
                                                TObjectEditorHelper* helper) const
{
    auto* parent = qobject_cast<QWidget*>(container);
    Assert(parent != nullptr, QStringLiteral("Assertion failure"), "Kiv.ObjectEditor.Vcl.ColorProp");
    auto* controller = new TColorPropertyHelper(helper);
    controller->SetPropertyName(propertyName);
    auto* box = new TColorBox(parent);
    box->SetAlign(alClient);
    // Centred once, as the container is now; the margins do not follow later metrics.
    const int boxHeight = UxGuide()->GetTextBoxHeight();
    const int top = (parent->height() - boxHeight) / 2;
    // A container of 31 and a box of 22 give margins of 4 above and 5 below; the odd pixel goes to
    // the bottom.
    box->SetMargins({0, top, 0, parent->height() - top - boxHeight});
    box->setEnabled(!prop->IsTrue(QStringLiteral("ReadOnly")));
    controller->ColorBox = box;
}

void TColorPropertyHelper::HookSource()
{
    if (!Source() || !ColorBox)
        return;
    PropertyBinding()->Add(Source(), PropertyName(), ColorBox, QStringLiteral("Selected"));
    // Runs on OnChange, which Picked fires after a real change, so setting the same colour again
    // writes nothing back.
    PropertyBinding()->Add(ColorBox, QStringLiteral("Selected"), Source(), PropertyName(),
                           QStringLiteral("OnChange"));
}

void TColorPropertyHelper::UnhookSource()
{
    // The box is an end of both bindings, so naming it covers both directions.
    if (ColorBox && PropertyBinding())
        PropertyBinding()->RemoveBindingsForObject(ColorBox);
}

void InitializeColorPropEditor()
{
    TObjectEditor::RegisterPropertyEditor(&TVclColorPropertyEditor::staticMetaObject);
}

void FinalizeColorPropEditor()
{
    TObjectEditor::UnregisterPropertyEditor(&TVclColorPropertyEditor::staticMetaObject);
}
