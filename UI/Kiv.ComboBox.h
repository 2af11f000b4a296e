// The drop-down list of views built in code, with the flat style names and a dropped-down
// flag that outlasts the key or click that closes the list.
#pragma once

#include "Kiv.UI.DockLayout.h"

#include "Kiv.System.Method.h"
#include "Kiv.System.SysUtils.h"

#include <QComboBox>
#include <QStringList>

#include <utility>

// OnChange follows every change of the selection or the typed text, set or by the user,
// once per change and never for an equal value.
class TKivComboBox : public QComboBox, public TObject, public TDockControl
{
    Q_OBJECT
    Q_PROPERTY(Vcl::TAlign Align READ Align WRITE SetAlign)
    Q_PROPERTY(int Width READ Width WRITE SetWidth)
    Q_PROPERTY(int Height READ Height WRITE SetHeight)
    Q_PROPERTY(QString Text READ currentText WRITE SetText)
    Q_PROPERTY(int ItemIndex READ currentIndex WRITE setCurrentIndex)
    Q_PROPERTY(QStringList Items READ Items WRITE SetItems)
    Q_PROPERTY(bool AutoComplete READ AutoComplete WRITE SetAutoComplete)
    Q_PROPERTY(int DropDownCount READ maxVisibleItems WRITE setMaxVisibleItems)
    Q_PROPERTY(TComboBoxStyle Style READ Style WRITE SetStyle)
    Q_PROPERTY(TNotifyEvent OnChange READ OnChange WRITE SetOnChange)
    Q_PROPERTY(TNotifyEvent OnDropDown READ OnDropDown WRITE SetOnDropDown)

public:
    enum TComboBoxStyle
    {
        csDropDown,
        csSimple,
        csDropDownList,
        csOwnerDrawFixed,
        csOwnerDrawVariable
    };
    Q_ENUM(TComboBoxStyle)

    explicit TKivComboBox(QWidget* parent = nullptr);
    ~TKivComboBox() override;

    // Selects the item with that text; an editable box takes any text.
    void SetText(const QString& value);
    [[nodiscard]] QStringList Items() const;
    // Keeps the selected index while it is in range, else selects nothing.
    void SetItems(const QStringList& value);
    [[nodiscard]] bool AutoComplete() const;
    void SetAutoComplete(bool value);
    // csDropDownList for the fixed list, csDropDown for every editable style.
    [[nodiscard]] TComboBoxStyle Style() const;
    void SetStyle(TComboBoxStyle value);
    // Whether the list may be resized by the user: csOwnerDrawVariable was written.
    [[nodiscard]] bool SizeableList() const noexcept { return FSizeableList; }
    [[nodiscard]] TNotifyEvent OnChange() const { return FOnChange; }
    void SetOnChange(const TNotifyEvent& value) { FOnChange = value; }
    [[nodiscard]] TNotifyEvent OnDropDown() const { return FOnDropDown; }
    void SetOnDropDown(const TNotifyEvent& value) { FOnDropDown = value; }

    // True from the moment the list drops down until its close-up has been processed
    // entirely: still true while the key or click that closed it is being handled.
    [[nodiscard]] bool IsDroppedDown() const noexcept { return FDroppedDown; }
    // Closes the list.
    void CloseUp() { hidePopup(); }

    void showPopup() override;
    void hidePopup() override;

private:
    void Changed();

    bool FDroppedDown = false;
    bool FSizeableList = false;
    std::pair<int, QString> FLastChange; // selection and text last announced
    TNotifyEvent FOnChange;
    TNotifyEvent FOnDropDown;
};
