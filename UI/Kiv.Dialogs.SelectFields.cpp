/*
 * Runs a modal column picker over two lists of display names. FAvailableFieldNames and
 * FSelectedFieldNames hold the state, and the list boxes are views of them: the left one shows the
 * offered names not yet selected, the right one the selected names row for row. Button handlers
 * change the selected names, call FillLists and then RefreshButtons, while a reorder swaps two
 * rows and reads the names back. ShowSelectFieldsDialog translates field names to display names on
 * the way in and back again after OK.
 */
#include "Kiv.Dialogs.SelectFields.h"

#include "Kiv.Button.h"
#include "Kiv.Labels.h"
#include "Kiv.ListBox.h"
#include "Kiv.Localization.h"
#include "Kiv.Panel.h"
#include "Kiv.UI.Dialogs.Intf.h"
#include "Kiv.UI.UxGuide.Intf.h"

#include <QFontMetrics>
#include <QSet>
#include <QStyle>

#include <algorithm>
#include <memory>
#include <vector>

namespace {

// Captions pass through the localized string lookup with their English text as the key.
QString Text(const char* english)
{
    return LocalizedLoadResString(QString::fromLatin1(english));
}

// One row of the table that ShowSelectFieldsDialog searches in both directions.
struct TNameEntry
{
    QString FieldName;
    QString DisplayName;
};

} // namespace

// With content 300, caption 30 and frame 4 the outer height is 338, the outer width 338 * 4 / 3 =
// 450 and the client 442 x 300. Multiplying before dividing leaves the rounding to the last step.
QSize SelectFieldsMinimumClientSize(int content, int captionHeight, int frameWidth)
{
    const int outerHeight = content + captionHeight + 2 * frameWidth;
    return {outerHeight * 4 / 3 - 2 * frameWidth, content};
}

TfrmSelectFields::TfrmSelectFields(QWidget* parent) : TViewForm(parent)
{
    const auto guide = UxGuide();
    setFont(guide->GetMainFont());
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint);
    resize(480, 320);

    pnlTop = new TKivPanel(this);
    pnlTop->SetAlign(alClient);
    pnlLeft = new TKivPanel(pnlTop);
    pnlLeft->SetAlign(alLeft);
    lblAvailableFields = new TKivLabel(pnlLeft);
    lblAvailableFields->SetCaption(Text("Available columns") + u':');
    lblAvailableFields->SetAlign(alTop);
    lbAvailableFields = new TKivListBox(pnlLeft);
    lbAvailableFields->SetAlign(alClient);

    pnlCenter = new TKivPanel(pnlTop);
    pnlCenter->SetAlign(alLeft);
    // The move buttons share a panel and dock to its top, so their creation order below is their
    // order on screen and in the default tab chain.
    const auto makeButton = [this](const QString& caption, void (TfrmSelectFields::*click)(TObject*)) {
        auto* button = new TKivButton(pnlCenter);
        button->SetCaption(caption);
        button->SetAlign(alTop);
        button->SetOnClick(TNotifyEvent(this, click));
        return button;
    };
    btnAdd = makeButton(Text("Add") + QStringLiteral("->"), &TfrmSelectFields::btnAddClick);
    btnAddAll = makeButton(Text("Add All") + QStringLiteral(" ->"), &TfrmSelectFields::btnAddAllClick);
    btnRemove = makeButton(QStringLiteral("<- ") + Text("Remove"), &TfrmSelectFields::btnRemoveClick);
    btnRemoveAll =
        makeButton(QStringLiteral("<- ") + Text("Remove All"), &TfrmSelectFields::btnRemoveAllClick);
    btnMoveUp = makeButton(Text("Move Up"), &TfrmSelectFields::btnMoveUpClick);
    btnMoveDown = makeButton(Text("Move Down"), &TfrmSelectFields::btnMoveDownClick);

    pnlRight = new TKivPanel(pnlTop);
    pnlRight->SetAlign(alClient);
    lblSelectedFields = new TKivLabel(pnlRight);
    lblSelectedFields->SetCaption(Text("Selected columns") + u':');
    lblSelectedFields->SetAlign(alTop);
    lbSelectedFields = new TKivListBox(pnlRight);
    lbSelectedFields->SetAlign(alClient);

    pnlBottom = new TKivPanel(this);
    pnlBottom->SetAlign(alBottom);
    // Right-docked controls take their strips from the right edge in creation order.
    btnCancel = new TKivButton(pnlBottom);
    btnCancel->SetCaption(Text("Cancel"));
    btnCancel->SetCancel(true);
    btnCancel->SetModalResult(mrCancel);
    btnCancel->SetAlign(alRight);
    btnOK = new TKivButton(pnlBottom);
    btnOK->SetCaption(Text("OK"));
    btnOK->SetDefault(true);
    btnOK->SetModalResult(mrOk);
    btnOK->SetAlign(alRight);
    // The default tab chain follows creation, and Cancel was created before OK to get the outer
    // place on the right. These calls put OK ahead of Cancel for the keyboard.
    QWidget::setTabOrder(lbAvailableFields, btnAdd);
    QWidget::setTabOrder(btnMoveDown, lbSelectedFields);
    QWidget::setTabOrder(lbSelectedFields, btnOK);
    QWidget::setTabOrder(btnOK, btnCancel);

    // Covers selections made by the user. FillLists blocks these signals, so its callers refresh
    // the buttons themselves.
    connect(lbAvailableFields, &QListWidget::currentRowChanged, this, [this] { RefreshButtons(); });
    connect(lbSelectedFields, &QListWidget::currentRowChanged, this, [this] { RefreshButtons(); });
    // btnAddClick works on the current row, so the clicked item is made current first. The refill
    // deletes item, which must not be used after the call.
    connect(lbAvailableFields, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem* item) {
        lbAvailableFields->setCurrentItem(item);
        btnAddClick(this);
    });
    connect(lbSelectedFields, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem* item) {
        lbSelectedFields->setCurrentItem(item);
        btnRemoveClick(this);
    });
    // From here on resizeEvent may call Layout, which dereferences the labels, panels and buttons
    // created above.
    FInitialized = true;
}

TfrmSelectFields::~TfrmSelectFields() = default;

// Replaces both name lists. Selected names appear on the right even when they are absent from
// available; such a name has no place on the left to return to.
void TfrmSelectFields::SetFieldNames(const QStringList& available, const QStringList& selected)
{
    FAvailableFieldNames = available;
    FSelectedFieldNames = selected;
    FillLists();
    RefreshButtons();
}

// Derives the sizes from the guide and the current font, so it can be run again at each resize and
// show.
void TfrmSelectFields::Layout()
{
    const auto guide = UxGuide();
    const int marginH = guide->GetSpacingDialogBoxMarginHorz();
    const int marginV = guide->GetSpacingDialogBoxMarginVert();
    const int labelV = guide->GetSpacingTextLabelVert();
    const int buttonHeight = guide->GetCommandButtonHeight();
    const int related = guide->GetSpacingRelatedControlsHorz();
    const QFontMetrics metrics(font());

    int centerWidth = 0;
    for (const TKivButton* button : {btnAdd, btnRemove, btnMoveUp, btnMoveDown})
        centerWidth = std::max(centerWidth, metrics.horizontalAdvance(button->Caption()));
    // Padding is added on both sides, with the standard button width as the lower bound: a 70
    // pixel caption with a gap of 11 gives 92, a 40 pixel one gives 62 and so takes a standard
    // width of 75.
    centerWidth =
        std::max(centerWidth + 2 * guide->GetSpacingUnrelatedControlsHorz(), guide->GetCommandButtonWidth());

    const int labelHeight = metrics.height();
    lblAvailableFields->SetHeight(labelHeight);
    lblAvailableFields->SetMargins({marginH, marginV, 0, labelV});
    lblSelectedFields->SetHeight(labelHeight);
    lblSelectedFields->SetMargins({0, marginV, marginH, labelV});
    lbAvailableFields->SetMargins({marginH, 0, 0, 0});
    lbSelectedFields->SetMargins({0, 0, marginH, 0});

    const int betweenV = guide->GetSpacingBetweenButtonsVert();
    for (TKivButton* button : {btnAdd, btnAddAll, btnRemove, btnRemoveAll, btnMoveUp, btnMoveDown}) {
        button->SetHeight(buttonHeight);
        button->SetMargins({related, 0, related, betweenV});
    }
    // Replaces the margin set in the loop, so it must come after it. The larger top margin lets
    // the first button start level with the lists, below the labels.
    btnAdd->SetMargins({related, labelHeight + marginV + labelV, related, betweenV});

    // The centre width must be set before it is read for the left panel. At a width of 480 and a
    // centre of 106 the left panel gets 187, and the right panel, docked as client, takes the
    // rest, including an odd pixel.
    pnlCenter->SetWidth(centerWidth + 2 * related);
    pnlLeft->SetWidth((width() - pnlCenter->Width()) / 2);

    const int unrelatedV = guide->GetSpacingUnrelatedControlsVert();
    for (TKivButton* button : {btnOK, btnCancel}) {
        button->SetWidth(guide->GetCommandButtonWidth());
        button->SetHeight(buttonHeight);
    }
    btnOK->SetMargins({0, unrelatedV, guide->GetSpacingBetweenButtonsHorz(), marginV});
    btnCancel->SetMargins({0, unrelatedV, marginH, marginV});
    pnlBottom->SetHeight(buttonHeight + unrelatedV + marginV);

    // Top margin, label row, six move buttons with five gaps, then the height given to pnlBottom.
    // A new row or button has to be added to this sum as well.
    const int content = marginV + labelHeight + labelV + 6 * buttonHeight + 5 * betweenV + buttonHeight +
                        unrelatedV + marginV;
    const int caption = style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, this);
    const int frame = style()->pixelMetric(QStyle::PM_MdiSubWindowFrameWidth, nullptr, this);
    SetMinimumClientSize(SelectFieldsMinimumClientSize(content, caption, frame));
}

// Filters the offered names through the selected ones without changing either list. Since the
// offered order is kept, a name that is removed from the selection reappears at its old place on
// the left.
void TfrmSelectFields::FillLists()
{
    const QSet<QString> selected(FSelectedFieldNames.cbegin(), FSelectedFieldNames.cend());
    QStringList available;
    available.reserve(FAvailableFieldNames.size());
    for (const QString& name : FAvailableFieldNames)
        if (!selected.contains(name))
            available.append(name);
    for (auto [list, names] :
         {std::pair{lbAvailableFields, &available}, std::pair{lbSelectedFields, &FSelectedFieldNames}}) {
        // Clearing and refilling would otherwise run RefreshButtons on half-filled lists through
        // currentRowChanged.
        const QSignalBlocker blocker(list);
        list->clear();
        list->addItems(*names);
        list->SetItemIndex(names->isEmpty() ? -1 : 0);
    }
}

// FillLists gives a non-empty list a current row, so a row index of 0 or more also serves as the
// test that Add All and Remove All have something to move. With three selected names, row 0 can
// only move down and row 2 only up.
void TfrmSelectFields::RefreshButtons()
{
    const bool available = lbAvailableFields->ItemIndex() >= 0;
    const int index = lbSelectedFields->ItemIndex();
    btnAdd->setEnabled(available);
    btnAddAll->setEnabled(available);
    btnRemove->setEnabled(index >= 0);
    btnRemoveAll->setEnabled(index >= 0);
    btnMoveUp->setEnabled(index > 0);
    btnMoveDown->setEnabled(index >= 0 && index < lbSelectedFields->count() - 1);
}

void TfrmSelectFields::btnAddClick(TObject*)
{
    const int index = lbAvailableFields->ItemIndex();
    if (index < 0)
        return;
    // The text is read before FillLists, which deletes the item.
    FSelectedFieldNames.append(lbAvailableFields->item(index)->text());
    FillLists();
    // Keeps the row, so repeated clicks walk down the list. Taking row 2 of three leaves two
    // entries and selects row 1; taking the last one gives -1, no selection.
    lbAvailableFields->SetItemIndex(std::min(index, lbAvailableFields->count() - 1));
    lbSelectedFields->SetItemIndex(lbSelectedFields->count() - 1);
    RefreshButtons();
}

void TfrmSelectFields::btnAddAllClick(TObject*)
{
    // Reads the visible left list and not FAvailableFieldNames, so names already selected are not
    // added twice. The new ones follow them in the order shown.
    for (int i = 0; i < lbAvailableFields->count(); ++i)
        FSelectedFieldNames.append(lbAvailableFields->item(i)->text());
    FillLists();
    RefreshButtons();
}

void TfrmSelectFields::btnRemoveClick(TObject*)
{
    const int index = lbSelectedFields->ItemIndex();
    if (index < 0)
        return;
    // The row serves directly as the index into the names because the right list mirrors them one
    // to one.
    const QString name = FSelectedFieldNames.takeAt(index);
    FillLists();
    const QList<QListWidgetItem*> found =
        lbAvailableFields->findItems(name, Qt::MatchExactly | Qt::MatchCaseSensitive);
    // Nothing is found when the name was not among the offered ones; the left list then keeps the
    // first entry chosen by FillLists.
    if (!found.isEmpty())
        lbAvailableFields->SetItemIndex(lbAvailableFields->row(found.constFirst()));
    // The entry that moved up into the gap becomes current, or the new last one when the end was
    // removed.
    lbSelectedFields->SetItemIndex(std::min(index, lbSelectedFields->count() - 1));
    RefreshButtons();
}

void TfrmSelectFields::btnRemoveAllClick(TObject*)
{
    FSelectedFieldNames.clear();
    FillLists();
    RefreshButtons();
}

// Both rows must exist, since item() gives null outside the list; the two callers check this. The
// texts are swapped in the list box and the names rebuilt from it, which keeps view and state
// equal.
void TfrmSelectFields::SwapSelected(int index, int other)
{
    QListWidgetItem* a = lbSelectedFields->item(index);
    QListWidgetItem* b = lbSelectedFields->item(other);
    const QString text = a->text();
    a->setText(b->text());
    b->setText(text);
    FSelectedFieldNames.clear();
    for (int i = 0; i < lbSelectedFields->count(); ++i)
        FSelectedFieldNames.append(lbSelectedFields->item(i)->text());
    RefreshButtons();
}

void TfrmSelectFields::btnMoveUpClick(TObject*)
{
    const int index = lbSelectedFields->ItemIndex();
    if (index > 0)
        SwapSelected(index, index - 1);
}

void TfrmSelectFields::btnMoveDownClick(TObject*)
{
    const int index = lbSelectedFields->ItemIndex();
    if (index >= 0 && index < lbSelectedFields->count() - 1)
        SwapSelected(index, index + 1);
}

void TfrmSelectFields::resizeEvent(QResizeEvent* event)
{
    TViewForm::resizeEvent(event);
    if (FInitialized)
        Layout();
}

void TfrmSelectFields::showEvent(QShowEvent* event)
{
    // Each show starts from freshly filled lists with their first entries current, laid out before
    // the base class handles the event.
    FillLists();
    RefreshButtons();
    Layout();
    TViewForm::showEvent(event);
}

// The caller's list is written only after OK; on any other result it keeps its content.
bool ShowSelectFieldsDialog(const QStringList& fieldNames, const QStringList& displayNames,
                            QStringList& selectedFieldNames, const QString& caption)
{
    std::vector<TNameEntry> table;
    table.reserve(std::size_t(fieldNames.size()));
    // A display name list that is too short is filled up with field names: with three fields and
    // two display names, the third field appears under its own name.
    for (qsizetype i = 0; i < fieldNames.size(); ++i)
        table.push_back({fieldNames[i], i < displayNames.size() ? displayNames[i] : fieldNames[i]});

    const auto form = std::make_unique<TfrmSelectFields>();
    form->setObjectName(QStringLiteral("TfrmSelectFields"));
    form->SetPersistPlacement(true);
    form->setWindowTitle(caption);
    form->Layout();

    QStringList available;
    available.reserve(qsizetype(table.size()));
    for (const TNameEntry& entry : table)
        available.append(entry.DisplayName);
    QStringList selected;
    for (const QString& name : selectedFieldNames) {
        const auto entry = std::find_if(table.begin(), table.end(),
                                        [&name](const TNameEntry& item) { return item.FieldName == name; });
        // Selected names that fieldNames does not contain are dropped here, so they are also gone
        // from the list returned after OK.
        if (entry != table.end())
            selected.append(entry->DisplayName);
    }
    form->SetFieldNames(available, selected);
    if (form->ShowModal() != mrOk)
        return false;

    QStringList chosen;
    // Display names are the keys on the way back and the search takes the first match, so they
    // need to be distinct.
    for (const QString& name : form->SelectedFieldNames()) {
        const auto entry = std::find_if(table.begin(), table.end(),
                                        [&name](const TNameEntry& item) { return item.DisplayName == name; });
        // The names shown all came from table, so a miss means the two have gone out of step. The
        // check has to stand before entry is dereferenced.
        Assert(entry != table.end(), QStringLiteral("Display name not found: ") + name,
               "Kiv.Dialogs.SelectFields");
        chosen.append(entry->FieldName);
    }
    selectedFieldNames = chosen;
    return true;
}

void InitializeSelectFields()
{
    SetSelectFieldsHandler(&ShowSelectFieldsDialog);
}

// An empty handler takes the dialog out of service again.
void FinalizeSelectFields()
{
    SetSelectFieldsHandler({});
}
