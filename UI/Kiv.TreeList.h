// The tree list of the views. Under the program's own skins its window has rounded corners
// and the selected or focused node's cells a rounded selection; without the radius hook it
// looks like any tree view.
#pragma once

#include "Kiv.UI.DockLayout.h"

#include "Kiv.System.SysUtils.h"

#include <QStyledItemDelegate>
#include <QTreeWidget>

#include <functional>

class TKivTreeList;

// Answers the corner radius in pixels for a tree list; unset means 0. Process-wide, set by
// the skins at start-up and cleared at shut-down; main thread.
using TTreeListCornerRadiusHook = std::function<int(const TKivTreeList* treeList)>;
[[nodiscard]] const TTreeListCornerRadiusHook& TreeListCornerRadiusHook();
void SetTreeListCornerRadiusHook(TTreeListCornerRadiusHook hook);

// Main thread only.
class TKivTreeList : public QTreeWidget, public TObject, public TDockControl
{
    Q_OBJECT
    Q_PROPERTY(Vcl::TAlign Align READ Align WRITE SetAlign)
    Q_PROPERTY(int Width READ Width WRITE SetWidth)
    Q_PROPERTY(int Height READ Height WRITE SetHeight)
    Q_PROPERTY(int ItemIndex READ ItemIndex WRITE SetItemIndex)

public:
    explicit TKivTreeList(QWidget* parent = nullptr);
    ~TKivTreeList() override;

    // The focused node's index among its siblings, -1 without one.
    [[nodiscard]] int ItemIndex() const;
    // Focuses that top-level node; a value outside 0 .. top-level count - 1 removes the
    // focus.
    void SetItemIndex(int value);

    // The hook's answer for this tree list, 0 without a hook.
    [[nodiscard]] int CornerRadius() const;
    // The rounded window region for the radius and the current size, or none when the
    // radius is 0 or twice it does not fit inside the width and the height. Runs on
    // resizing, showing and style changes; call it when the hook's answer changes.
    void UpdateCorners();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;
};

// Paints the selected or focused cells of a tree list as a rounded rectangle in the
// selection colour over the content colour, then the text; other cells, and every cell
// while the radius is 0, as the style paints them.
class TKivRoundedSelectionDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    explicit TKivRoundedSelectionDelegate(TKivTreeList* treeList);

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;

private:
    TKivTreeList* FTreeList; // the parent
};
