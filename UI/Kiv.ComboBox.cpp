#include "Kiv.ComboBox.h"

#include <QCompleter>
#include <QLineEdit>
#include <QSignalBlocker>

TKivComboBox::TKivComboBox(QWidget* parent) : QComboBox(parent), TDockControl(static_cast<QWidget&>(*this))
{
    SetStyle(csDropDown);
    FLastChange = {currentIndex(), currentText()};
    connect(this, &QComboBox::currentIndexChanged, this, [this] { Changed(); });
    connect(this, &QComboBox::editTextChanged, this, [this] { Changed(); });
}

TKivComboBox::~TKivComboBox() = default;

void TKivComboBox::Changed()
{
    // Picking an item changes both the selection and the text: one announcement.
    std::pair<int, QString> now{currentIndex(), currentText()};
    if (now == FLastChange)
        return;
    FLastChange = std::move(now);
    if (FOnChange.Assigned())
        FOnChange(this);
}

void TKivComboBox::SetText(const QString& value)
{
    if (value != currentText())
        setCurrentText(value);
}

QStringList TKivComboBox::Items() const
{
    QStringList items;
    for (int i = 0; i < count(); ++i)
        items.append(itemText(i));
    return items;
}

void TKivComboBox::SetItems(const QStringList& value)
{
    if (value == Items())
        return;
    const int index = currentIndex();
    {
        // Qt would select the first of the new items; the selection stays as it was.
        const QSignalBlocker quiet(this);
        clear();
        addItems(value);
        setCurrentIndex(index < count() ? index : -1);
    }
    Changed();
}

bool TKivComboBox::AutoComplete() const
{
    return lineEdit() && lineEdit()->completer();
}

void TKivComboBox::SetAutoComplete(bool value)
{
    if (!lineEdit() || value == AutoComplete())
        return;
    if (value) {
        lineEdit()->setCompleter(new QCompleter(model(), lineEdit()));
    } else {
        delete lineEdit()->completer();
        lineEdit()->setCompleter(nullptr);
    }
}

TKivComboBox::TComboBoxStyle TKivComboBox::Style() const
{
    return isEditable() ? csDropDown : csDropDownList;
}

void TKivComboBox::SetStyle(TComboBoxStyle value)
{
    FSizeableList = value == csOwnerDrawVariable;
    setEditable(value != csDropDownList);
    // The editable fixed list never adds typed text to its items.
    setInsertPolicy(value == csOwnerDrawFixed ? QComboBox::NoInsert : QComboBox::InsertAtBottom);
}

void TKivComboBox::showPopup()
{
    if (FOnDropDown.Assigned())
        FOnDropDown(this);
    QComboBox::showPopup();
    FDroppedDown = true;
}

void TKivComboBox::hidePopup()
{
    QComboBox::hidePopup();
    // Cleared only once the event that closed the list has been handled: whoever sees
    // that key still finds the list dropped down, so Esc closes just the list.
    QMetaObject::invokeMethod(
        this, [this] { FDroppedDown = false; }, Qt::QueuedConnection);
}
