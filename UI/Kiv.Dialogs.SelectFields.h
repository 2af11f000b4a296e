// The column picker behind ShowSelectFields: the available columns on the left, the chosen
// ones on the right in their order, buttons between to move names across and to reorder.
// It works on display names and gives back field names.
#pragma once

#include "Kiv.UI.ViewForm.Vcl.h"

#include <QSize>
#include <QStringList>

class TKivButton;
class TKivLabel;
class TKivListBox;
class TKivPanel;

// Made for one call, shown modally and freed. Main thread.
class TfrmSelectFields : public TViewForm
{
    Q_OBJECT

public:
    explicit TfrmSelectFields(QWidget* parent = nullptr);
    ~TfrmSelectFields() override;

    // The display names offered, in their order, and those chosen, in the chosen order.
    void SetFieldNames(const QStringList& available, const QStringList& selected);
    [[nodiscard]] const QStringList& SelectedFieldNames() const noexcept { return FSelectedFieldNames; }

    // Sizes the centre column to the widest move caption, splits the rest evenly between
    // the two lists, and sets the minimum client size.
    void Layout();
    // Refills both lists from the names; each selects its first entry.
    void FillLists();
    // Enables each button for the list selections it needs.
    void RefreshButtons();

    void btnAddClick(TObject* sender);
    void btnAddAllClick(TObject* sender);
    void btnRemoveClick(TObject* sender);
    void btnRemoveAllClick(TObject* sender);
    void btnMoveUpClick(TObject* sender);
    void btnMoveDownClick(TObject* sender);

    TKivPanel* pnlTop = nullptr;
    TKivPanel* pnlLeft = nullptr;
    TKivPanel* pnlCenter = nullptr;
    TKivPanel* pnlRight = nullptr;
    TKivPanel* pnlBottom = nullptr;
    TKivLabel* lblAvailableFields = nullptr;
    TKivLabel* lblSelectedFields = nullptr;
    TKivListBox* lbAvailableFields = nullptr;
    TKivListBox* lbSelectedFields = nullptr;
    TKivButton* btnAdd = nullptr;
    TKivButton* btnAddAll = nullptr;
    TKivButton* btnRemove = nullptr;
    TKivButton* btnRemoveAll = nullptr;
    TKivButton* btnMoveUp = nullptr;
    TKivButton* btnMoveDown = nullptr;
    TKivButton* btnOK = nullptr;
    TKivButton* btnCancel = nullptr;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void SwapSelected(int index, int other);

    QStringList FAvailableFieldNames;
    QStringList FSelectedFieldNames;
    bool FInitialized = false;
};

// The client minimum of the dialog. content is the height its rows need; a caption and two
// frames are counted into the outer height, whose 4/3 is the outer width; the client is
// that less the frames.
[[nodiscard]] QSize SelectFieldsMinimumClientSize(int content, int captionHeight, int frameWidth);

// The dialog as the select-fields service, and the module steps that install and remove it.
bool ShowSelectFieldsDialog(const QStringList& fieldNames, const QStringList& displayNames,
                            QStringList& selectedFieldNames, const QString& caption);
void InitializeSelectFields();
void FinalizeSelectFields();
