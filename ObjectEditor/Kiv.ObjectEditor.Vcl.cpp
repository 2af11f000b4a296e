/*
 * Builds object editor sheets from Qt widgets: page list, page control, groups, property panels,
 * labels and buttons. Layout functions registered with the controls take sizes from the UX guide
 * and read dock sides, parents and dynamic properties, which must therefore be set before
 * registration. TVclHelper, whose parent is the container, handles focus, page index and button
 * states, and asks TSourceMatches whether the working copy still equals the original. TValidator
 * shows the context's messages. FitContainer measures the finished tree, so it relies on the
 * heights and margins the layout functions have set.
 */
#include "Kiv.ObjectEditor.Vcl.h"

#include "Kiv.ObjectEditor.Vcl.ColorProp.h"

#include "Kiv.Button.h"
#include "Kiv.CheckBox.h"
#include "Kiv.ComboBox.h"
#include "Kiv.Edit.h"
#include "Kiv.GroupBox.h"
#include "Kiv.Labels.h"
#include "Kiv.Memo.h"
#include "Kiv.PageControl.h"
#include "Kiv.Panel.h"
#include "Kiv.RadioButton.h"
#include "Kiv.SpinEdit.h"
#include "Kiv.Splitter.h"
#include "Kiv.ToggleSwitch.h"
#include "Kiv.TreeList.h"
#include "Kiv.UI.DockLayout.h"
#include "Kiv.UI.FormPlacement.h"
#include "Kiv.UI.Tools.Vcl.h"
#include "Kiv.UI.UxGuide.Intf.h"
#include "Kiv.UI.UxGuideNotify.Intf.h"
#include "Kiv.UI.ViewForm.Vcl.h"

#include "Kiv.Binding.Properties.h"
#include "Kiv.Localization.h"
#include "Kiv.System.Collections.h"
#include "Kiv.System.NotifyProperty.h"
#include "Kiv.System.Rtti.h"

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>

#include <algorithm>
#include <functional>
#include <span>
#include <unordered_map>
#include <utility>
#include <vector>

namespace {

constexpr const char* ModuleName = "Kiv.ObjectEditor.Vcl";

void Check(bool condition)
{
    Assert(condition, QStringLiteral("Assertion failure"), ModuleName);
}

QWidget* Windowed(QObject* object)
{
    auto* widget = qobject_cast<QWidget*>(object);
    Check(widget != nullptr);
    return widget;
}

std::shared_ptr<IUxGuide> Guide()
{
    return UxGuide();
}

// A cross cast to the docking interface, null for plain widgets, so callers test the result unless
// they know the control. The const_cast lets the const measuring functions share it.
TDockControl* Dock(const QWidget* widget)
{
    return dynamic_cast<TDockControl*>(const_cast<QWidget*>(widget));
}

// How a control docks: by its dock layout's record (which also knows the client widgets
// added without a dock side), else by its own dock side. A page of the page control and
// the content of a scroll box fill their parent.
TAlign AlignOf(const QWidget* widget)
{
    if (qobject_cast<const TKivTabSheet*>(widget))
        return alClient;
    if (const QWidget* parent = widget->parentWidget()) {
        // Qt puts a scroll area's content inside a viewport widget, so the scroll area is the
        // grandparent of the content, not its parent.
        if (const auto* viewport = parent->parentWidget();
            viewport && qobject_cast<const QScrollArea*>(viewport) &&
            static_cast<const QScrollArea*>(viewport)->widget() == widget)
            return alClient;
        if (const auto* layout = dynamic_cast<const TDockLayout*>(parent->layout())) {
            const TAlign align = layout->AlignOf(widget);
            if (align != alNone)
                return align;
        }
    }
    const TDockControl* dock = Dock(widget);
    return dock ? dock->Align() : alNone;
}

// With a guide notifier the function is handed over together with its target; without one it runs
// once, right here. Whatever proc reads from the target must therefore be in place before this
// call.
void Register(TObjectEditorHelper* controller, QObject* target, TControlAlignProc proc)
{
    if (IUxGuideNotify* notify = controller->UxGuideNotify())
        notify->Add(target, proc);
    else
        proc(target);
}

bool OnForm(const QWidget* panel)
{
    return panel->parentWidget() && panel->parentWidget()->isWindow();
}

// The panel's height matches the margins ButtonLayout gives the buttons. With a command button
// height of 23 and a spacing of 7, a panel on a form is 23 + 3 * 7 = 44 high: 7 above the button
// and 14 below. Embedded, it is 37 with 7 on both sides. Change the factors in both functions
// together.
void ButtonPanelLayout(QObject* target)
{
    auto* panel = static_cast<TKivPanel*>(target);
    const auto g = Guide();
    const int spacing = g->GetSpacingSmallestSpaceBetweenControlsVert();
    panel->SetHeight(g->GetCommandButtonHeight() + (OnForm(panel) ? 3 : 2) * spacing);
}

void ButtonLayout(QObject* target)
{
    auto* button = static_cast<TKivButton*>(target);
    const auto g = Guide();
    const int spacing = g->GetSpacingSmallestSpaceBetweenControlsVert();
    button->SetWidth(g->GetCommandButtonWidth());
    TMargins margins;
    margins.Top = spacing;
    margins.Bottom = (button->parentWidget() && OnForm(button->parentWidget()) ? 2 : 1) * spacing;
    if (button->Align() == alLeft) {
        margins.Left = g->GetSpacingDialogBoxMarginHorz();
    } else {
        // The button marked by AddButtons is the outermost on the right and keeps the dialog
        // margin; the later ones keep the smaller gap to their right neighbour.
        margins.Right = button->property("KivFirstButton").toBool() ? g->GetSpacingDialogBoxMarginHorz()
                                                                    : g->GetSpacingBetweenButtonsHorz();
    }
    button->SetMargins(margins);
}

// The panel, not the list, gets the margin and the minimum width. The cast relies on AddPageList
// creating the list directly inside a TPageListPanel.
void PageListLayout(QObject* target)
{
    auto* list = static_cast<TKivTreeList*>(target);
    const auto g = Guide();
    auto* panel = static_cast<TPageListPanel*>(list->parentWidget());
    TMargins margins;
    margins.Left = g->GetSpacingDialogBoxMarginHorz();
    panel->SetMargins(margins);
    int widest = 0;
    const QFontMetrics metrics(list->font());
    for (int i = 0; i < list->topLevelItemCount(); ++i)
        widest = std::max(widest, metrics.horizontalAdvance(list->topLevelItem(i)->text(0)));
    // Room for the longest page name, a gap on both sides and a scroll bar: a name of 80, gaps of
    // 7 and a bar of 17 give 14 + 80 + 17 = 111.
    panel->setMinimumWidth(2 * g->GetSpacingSmallestSpaceBetweenControlsHorz() + widest +
                           list->style()->pixelMetric(QStyle::PM_ScrollBarExtent));
}

void SplitterLayout(QObject* target)
{
    static_cast<TKivSplitter*>(target)->SetWidth(Guide()->GetDefaultSplitterWidth());
}

void PagePanelLayout(QObject* target)
{
    auto* panel = static_cast<QWidget*>(target);
    const auto g = Guide();
    TDockLayout::Of(panel)->setContentsMargins(g->GetSpacingSmallestSpaceBetweenControlsHorz(), 0,
                                               g->GetSpacingDialogBoxMarginHorz(), 0);
}

// KivRows is set by AddPageControl before registration. RequiredHeight uses the same product for
// this memo, so the two must stay alike.
void ValidatorLayout(QObject* target)
{
    auto* memo = static_cast<TKivMemo*>(target);
    memo->SetHeight(Guide()->GetTextBoxHeight() * memo->property("KivRows").toInt());
}

void PageControlLayout(QObject* target)
{
    auto* pages = static_cast<TKivPageControl*>(target);
    const int spacing = Guide()->GetSpacingSmallestSpaceBetweenControlsVert();
    pages->SetMargins({0, spacing, 0, spacing});
}

// A group box's height follows its panel: the panel's height, its margins and the room of
// the caption above the first control.
void UpdateGroupBoxHeight(QWidget* panel)
{
    auto* box = qobject_cast<TKivGroupBox*>(panel->parentWidget());
    // A client-aligned panel takes its height from the box, so deriving the box's height from the
    // panel would go round in a circle.
    if (!box || AlignOf(panel) == alClient)
        return;
    const TMargins& m = Dock(panel)->Margins();
    const int height = panel->height() + m.Top + m.Bottom + Guide()->GetSpacingFirstControlInGroupBoxVert();
    if (box->height() != height)
        box->SetHeight(height);
}

void GroupBoxLayout(QObject* target)
{
    auto* box = static_cast<TKivGroupBox*>(target);
    const auto g = Guide();
    // Only the topmost group adds a margin above itself. The later ones are already set apart by
    // the bottom margin of the group before them, and a second margin would double the gap.
    const bool first = TDockLayout::Of(box->parentWidget())->NeighbourBefore(box) == nullptr;
    box->SetMargins({g->GetSpacingDialogBoxMarginHorz(), first ? g->GetSpacingDialogBoxMarginVert() : 0,
                     g->GetSpacingDialogBoxMarginHorz(), g->GetSpacingDialogBoxMarginVert()});
}

// The group panel is as high as its stacked property panels and separators.
void FitGroupPanel(QWidget* panel)
{
    // A client panel fills its parent; its height is not the sum of its children.
    if (AlignOf(panel) == alClient)
        return;
    int height = 0;
    // Only strips docked to the top add up, margins included. Two property panels of 27 and a
    // separator of 2 give 56, plus the layout's top and bottom padding.
    for (QWidget* child : panel->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        if (AlignOf(child) == alTop)
            height += OuterHeight(*child);
    const QMargins padding = panel->layout() ? panel->layout()->contentsMargins() : QMargins();
    Dock(panel)->SetHeight(height + padding.top() + padding.bottom());
    UpdateGroupBoxHeight(panel);
}

void GroupPanelLayout(QObject* target)
{
    auto* panel = static_cast<TKivPanel*>(target);
    const auto g = Guide();
    // The margins come before the fit, because UpdateGroupBoxHeight adds them to the height of the
    // surrounding box.
    panel->SetMargins(
        {g->GetSpacingSmallestSpaceBetweenControlsHorz(), g->GetSpacingSmallestSpaceBetweenControlsVert(),
         g->GetSpacingSmallestSpaceBetweenControlsHorz(), g->GetSpacingLastControlInGroupBoxVert()});
    FitGroupPanel(panel);
}

void PropertyPanelLayout(QObject* target)
{
    auto* panel = static_cast<TKivPanel*>(target);
    const TAlign align = panel->Align();
    // Panels docked left, right or client get their height from the parent. For the others
    // KivHeightUnits counts text box heights: 3 units of 23 with a related-controls gap of 4 give
    // 73.
    if (align != alLeft && align != alRight && align != alClient) {
        const auto g = Guide();
        panel->SetHeight(g->GetTextBoxHeight() * panel->property("KivHeightUnits").toInt() +
                         g->GetSpacingRelatedControlsVert());
    }
    // The group's height is the sum of its property panels, so any change here has to be carried
    // on to the group and, through it, to the group box.
    if (QWidget* group = panel->parentWidget())
        FitGroupPanel(group);
}

void LabelLayout(QObject* target)
{
    static_cast<TKivLabel*>(target)->SetMargins({0, 0, Guide()->GetSpacingBetweenButtonsHorz(), 0});
}

void SeparatorLayout(QObject* target)
{
    auto* separator = static_cast<TKivPanel*>(target);
    const int margin = Guide()->GetSpacingDialogBoxMarginHorz();
    separator->SetMargins({margin, 0, margin, 0});
}

// The children that take part in a layout, in creation order (the order docked strips
// stack in): dock controls and the client widgets of a dock layout; for a page control its
// pages, for a scroll box its content. A control's own internal widgets do not count.
QList<QWidget*> Children(const QWidget* control)
{
    QList<QWidget*> children;
    if (const auto* pages = qobject_cast<const TKivPageControl*>(control)) {
        for (int i = 0; i < pages->count(); ++i)
            children.append(pages->widget(i));
        return children;
    }
    if (const auto* scroll = qobject_cast<const QScrollArea*>(control)) {
        if (scroll->widget())
            children.append(scroll->widget());
        return children;
    }
    const auto* layout = dynamic_cast<const TDockLayout*>(control->layout());
    // Dialogs and other windows parented to the control are left out, as they take no room inside
    // it. Without a dock layout only dock controls qualify.
    for (QWidget* child : control->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        if (!child->isWindow() && (Dock(child) || (layout && layout->indexOf(child) >= 0)))
            children.append(child);
    return children;
}

// The text editors whose content does not tell their width: they ask for 50 average
// characters. Memos ask for at least five lines.
bool IsTextEditor(const QWidget* control)
{
    // TKivSynMemo is recognised by its class name through the meta-object, which needs no include
    // of its header.
    return qobject_cast<const TKivEdit*>(control) || qobject_cast<const TKivSpinEdit*>(control) ||
           qobject_cast<const TKivComboBox*>(control) || qobject_cast<const TKivMemo*>(control) ||
           qobject_cast<const TColorBox*>(control) || control->inherits("TKivSynMemo");
}

bool IsMemo(const QWidget* control)
{
    return qobject_cast<const TKivMemo*>(control) || control->inherits("TKivSynMemo");
}

// Hidden controls take no room, with two exceptions. A window is measured before it is shown, and
// the sheets of pages that are not current are hidden too, yet the size has to suit them as well.
bool Counts(const QWidget* control)
{
    return control->isWindow() || !control->isHidden() || qobject_cast<const TKivTabSheet*>(control);
}

QMargins Padding(const QWidget* control)
{
    return control->layout() ? control->layout()->contentsMargins() : QMargins();
}

// What the sheet's first focus may land on.
bool IsFocusTarget(QWidget* widget)
{
    // isVisibleTo asks whether the widget would show once its window does, so the test also works
    // before the window appears.
    if (!widget->isEnabled() || !widget->isVisibleTo(widget->window()) ||
        widget->focusPolicy() == Qt::NoFocus)
        return false;
    // In a radio group only the checked button qualifies, so that the focus lands on the current
    // choice and not simply on the first button.
    if (auto* radio = qobject_cast<TKivRadioButton*>(widget))
        return radio->isChecked();
    return qobject_cast<TKivEdit*>(widget) || qobject_cast<TKivComboBox*>(widget) ||
           qobject_cast<TKivCheckBox*>(widget) || qobject_cast<TKivToggleSwitch*>(widget) ||
           qobject_cast<TKivMemo*>(widget) || qobject_cast<TKivSpinEdit*>(widget) ||
           qobject_cast<TKivButton*>(widget) || widget->inherits("TKivDBGrid") ||
           widget->inherits("TKivSynMemo");
}

// The position of widget relative to top, with top's own position left out. An edit at (5, 3) in a
// panel at (0, 40) directly on top gives (5, 43).
QPoint SummedPosition(const QWidget* widget, const QWidget* top)
{
    QPoint sum;
    for (const QWidget* w = widget; w && w != top; w = w->parentWidget())
        sum += w->pos();
    return sum;
}

// Created at the first call and kept until the program ends, so the pointer given to
// SetObjectEditorClass stays valid and comparable.
TVclObjectEditor& VclObjectEditor()
{
    static TVclObjectEditor editor;
    return editor;
}

// Holds the editor that was set before InitializeObjectEditorVcl, for FinalizeObjectEditorVcl to
// put back.
TObjectEditor*& ReplacedEditor()
{
    static TObjectEditor* editor = nullptr;
    return editor;
}

} // namespace

// Centres a control of text box height in its parent by means of margins, for a control that docks
// to fill the height. The bottom margin takes the rounding remainder: in a parent of 30 with a box
// of 23 the top gets 3 and the bottom 4. It reads the parent's current height, so the parent has
// to be sized first.
void AlignTextBox(QObject* control)
{
    auto* widget = static_cast<QWidget*>(control);
    TDockControl* dock = Dock(widget);
    if (!dock || !widget->parentWidget())
        return;
    const int boxHeight = Guide()->GetTextBoxHeight();
    const int client = widget->parentWidget()->contentsRect().height();
    const int top = (client - boxHeight) / 2;
    dock->SetMargins({0, top, 0, client - top - boxHeight});
}

// The margins from AlignTextBox leave a text box's height, and giving the width the same measure
// makes the button square.
void AlignSquareButton(QObject* control)
{
    AlignTextBox(control);
    auto* widget = static_cast<QWidget*>(control);
    if (TDockControl* dock = Dock(widget))
        dock->SetWidth(Guide()->GetTextBoxHeight());
}

QPoint GetClientInset(const QWidget* control)
{
    // A page control's client area starts below its tab row and inside its frame.
    if (const auto* pages = qobject_cast<const TKivPageControl*>(control)) {
        const int frame = pages->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, pages);
        // The tab row's size hint is used, as it does not depend on the tab bar having been laid
        // out already.
        const int tabs = pages->tabBar()->isHidden() ? 0 : pages->tabBar()->sizeHint().height();
        return {frame, tabs + frame};
    }
    const QRect contents = control->contentsRect();
    return {contents.left(), contents.top()};
}

// Measures recursively, without resizing anything. A window, and a control docked top, bottom or
// client, has its width dictated by its parent, so what it needs comes from its children. A
// control docked left or right answers with its present width, and an undocked one with its
// minimum width. withTabs tells whether the tab row must fit too.
int RequiredWidth(const QWidget* control, bool withTabs)
{
    if (!Counts(control))
        return 0;
    const TAlign align = AlignOf(control);
    int w = 0;
    if (control->isWindow() || align == alTop || align == alBottom || align == alClient) {
        const int inset = 2 * GetClientInset(control).x();
        const QList<QWidget*> children = Children(control);
        // Client children go first, so that the strips beside them add to their width. With no
        // insets, a client needing 200 and a list of 120 docked left give 320; a top strip needing
        // 260 then changes nothing, as it only has to fit within.
        for (const QWidget* child : children)
            if (AlignOf(child) == alClient)
                w = std::max(w, RequiredWidth(child, withTabs) + inset);
        if (IsTextEditor(control)) {
            // This replaces whatever the children gave, so the inner parts of an editor do not
            // count. With a base unit of 6 an edit asks for 300.
            w = 50 * Guide()->GetHorzBaseUnits();
        } else {
            for (const QWidget* child : children) {
                const TAlign childAlign = AlignOf(child);
                if (childAlign == alClient)
                    continue;
                const int cw = RequiredWidth(child, withTabs) + inset;
                if (childAlign == alNone || childAlign == alLeft || childAlign == alRight)
                    w += cw;
                else
                    w = std::max(w, cw);
            }
        }
        if (const auto* pages = qobject_cast<const TKivPageControl*>(control); pages && withTabs) {
            int tabs = 0;
            const QTabBar* bar = pages->tabBar();
            // Hidden tabs, and a hidden tab bar as on a lone page, ask for no width.
            if (!bar->isHidden())
                for (int i = 0; i < bar->count(); ++i)
                    if (bar->isTabVisible(i))
                        tabs += bar->tabRect(i).width();
            w = std::max(w, tabs > 0 ? tabs + inset : 0);
        }
        const QMargins padding = Padding(control);
        w += padding.left() + padding.right();
    } else {
        w = align != alNone ? control->width() : 0;
    }
    // Margins lie outside the control, so the parent has to provide them on top of the control's
    // own width.
    if (const TDockControl* dock = Dock(control); dock && align != alNone)
        w += dock->Margins().Left + dock->Margins().Right;
    // An explicit minimum wins over a smaller result, for example the one PageListLayout sets on
    // the page list's panel. FitContainer clears the container's own minimum beforehand for the
    // same reason.
    return std::max(w, control->minimumWidth());
}

// The counterpart of RequiredWidth with the directions swapped: controls docked left, right or
// client are measured from their children, while top and bottom strips answer with their present
// height. Those heights come from the layout functions, which must have run before.
int RequiredHeight(const QWidget* control)
{
    // Asked before the visibility test, because the validator memo starts hidden and appears only
    // when there are messages. Its room is reserved from the start, so that messages do not
    // squeeze the pages.
    if (qobject_cast<const TKivMemo*>(control) && control->objectName() == QLatin1String("mmoValidator"))
        return Guide()->GetTextBoxHeight() * control->property("KivRows").toInt();
    if (!Counts(control))
        return 0;
    const TAlign align = AlignOf(control);
    int h = 0;
    if (control->isWindow() || align == alLeft || align == alRight || align == alClient) {
        const QPoint insets = GetClientInset(control);
        // y covers the upper edge including the tab row, and x stands for the frame at the bottom.
        // With a frame of 2 and tabs of 22 the insets are (2, 24), together 26.
        const int inset = insets.x() + insets.y();
        // The client child first: the strips above and below it add to its height.
        const QList<QWidget*> children = Children(control);
        for (const QWidget* child : children)
            if (AlignOf(child) == alClient)
                h = std::max(h, RequiredHeight(child) + inset);
        for (const QWidget* child : children) {
            const TAlign childAlign = AlignOf(child);
            if (childAlign == alClient)
                continue;
            const int ch = RequiredHeight(child) + inset;
            if (childAlign == alNone || childAlign == alTop || childAlign == alBottom)
                h += ch;
            else
                h = std::max(h, ch);
        }
        const QMargins padding = Padding(control);
        h += padding.top() + padding.bottom();
    } else {
        h = align != alNone ? control->height() : 0;
    }
    // With a vertical base unit of 13 a memo gets at least 65, however small it is at present.
    if (IsMemo(control))
        h = std::max(h, 5 * Guide()->GetVertBaseUnits());
    if (const TDockControl* dock = Dock(control); dock && align != alNone)
        h += dock->Margins().Top + dock->Margins().Bottom;
    return h;
}

// Answers whether the working copy still equals the original, as ComparePublishedProperties
// does, remembering the items of their lists found equal. A later answer compares again
// only the items that changed since, or that moved to another place: after moving rows
// that is a look-up per item instead of every column's every property. Items count as
// unchanged while they announce no change: the observable items announce every change of
// their content, their nested lists' included. Any change of the original forgets all.
class TSourceMatches : public TObject
{
public:
    // onForget is called when items remembered as equal have been dropped, so the owner knows that
    // its last answer may be out of date.
    explicit TSourceMatches(std::function<void()> onForget) : FOnForget(std::move(onForget)) {}
    ~TSourceMatches() override { Reset(); }

    // Unsubscribes from everything watched; the next answer compares fully.
    void Reset()
    {
        // The map's key may point to a freed item, so only the guard stored beside it is used to
        // reach the item.
        for (const auto& [item, alive] : FWatchedItems)
            if (alive)
                alive->RemoveObserver(TPropertyChangedEvent(this, &TSourceMatches::BufferItemChanged));
        FWatchedItems.clear();
        for (const QPointer<TKivObjectListBase>& list : FBufferLists)
            if (list)
                list->RemoveObserver(TKivCollectionNotifyEvent(this, &TSourceMatches::BufferListChanged));
        FBufferLists.clear();
        for (const QPointer<TKivObjectListBase>& list : FSourceLists)
            if (list)
                list->RemoveObserver(TKivCollectionNotifyEvent(this, &TSourceMatches::SourceListChanged));
        FSourceLists.clear();
        if (FWatchedSource)
            FWatchedSource->RemoveObserver(TPropertyChangedEvent(this, &TSourceMatches::SourceChanged));
        FWatchedSource.clear();
        FMatches.clear();
        FOrders.clear();
        FSource = nullptr;
        FBuffer = nullptr;
    }

    [[nodiscard]] bool Same(QObject* source, QObject* buffer)
    {
        // An object equals itself, so nothing needs to be watched.
        if (source == buffer)
            return true;
        // Nulls, objects of different classes and lists passed directly take the plain comparison.
        // Nothing is remembered for them, and a pair tracked before stays as it is.
        if (!source || !buffer || source->metaObject() != buffer->metaObject() ||
            dynamic_cast<const IObjectList*>(buffer))
            return ComparePublishedProperties(source, buffer);
        Track(source, buffer);
        const QMetaObject* meta = source->metaObject();
        for (const auto& [property, name] : ClassProperties(meta)) {
            const TPropertyComparer& comparer = TPropertyComparer::GetComparer(property.metaType());
            // Only pairs of lists that RememberedLists accepts take the short way; every other
            // property is compared anew in each answer.
            if (const auto [a, b] = RememberedLists(property, comparer, source, buffer); a) {
                if (!SameList(*a, *b))
                    return false;
                continue;
            }
            bool same = true;
            try {
                same = comparer.SameProperty(source, buffer, name);
            } catch (...) {
                // The original exception travels inside the new one, which adds the class and the
                // property that could not be compared.
                throw EReflectionError(
                    QStringLiteral("Can not compare property %1.%2")
                        .arg(QString::fromLatin1(meta->className()), QString::fromLatin1(property.name())),
                    std::current_exception());
            }
            if (!same)
                return false;
        }
        return true;
    }

    // A working copy just cloned from source: its lists' items are remembered as equal
    // without comparing them, as a full answer finding them equal would leave them.
    void AssumeSame(QObject* source, QObject* buffer)
    {
        if (!source || !buffer || source == buffer || source->metaObject() != buffer->metaObject() ||
            dynamic_cast<const IObjectList*>(buffer))
            return;
        Track(source, buffer);
        for (const auto& [property, name] : ClassProperties(source->metaObject())) {
            const TPropertyComparer& comparer = TPropertyComparer::GetComparer(property.metaType());
            // SameList still checks class and count before it remembers anything, so its result
            // can be ignored here: lists that do not match are just compared fully later.
            if (const auto [a, b] = RememberedLists(property, comparer, source, buffer); a)
                (void)SameList(*a, *b, true);
        }
    }

private:
    // A class's published properties past QObject's with their names, listed once per class:
    // the sheet asks after every change. Classes are compiled in, so their lists never go
    // stale; the comparers are still looked up per answer, as they may be replaced. Main
    // thread, as the sheet.
    static const std::vector<std::pair<QMetaProperty, QString>>& ClassProperties(const QMetaObject* meta)
    {
        static std::unordered_map<const QMetaObject*, std::vector<std::pair<QMetaProperty, QString>>> known;
        // The returned reference stays valid as more classes are added, because a rehash of an
        // unordered_map does not move its elements.
        const auto [entry, added] = known.try_emplace(meta);
        if (added)
            for (int i = QObject::staticMetaObject.propertyCount(); i < meta->propertyCount(); ++i) {
                const QMetaProperty property = meta->property(i);
                entry->second.emplace_back(property, QString::fromLatin1(property.name()));
            }
        return entry->second;
    }

    // An owning list with no published properties of its own compares by its items alone.
    static bool Remembers(const TKivObjectListBase& list)
    {
        // A property count equal to QObject's means that the list class adds none of its own, so
        // comparing the items leaves nothing out.
        return list.OwnsObjects() &&
               list.metaObject()->propertyCount() == QObject::staticMetaObject.propertyCount();
    }

    // Starts watching a new pair; the same pair keeps what was found.
    void Track(QObject* source, QObject* buffer)
    {
        // The pair is recognised by address alone. A new copy could get the address of a freed
        // one, which is why BufferReplacing calls Reset.
        if (source == FSource && buffer == FBuffer)
            return;
        Reset();
        FSource = source;
        FBuffer = buffer;
        // A source that announces no changes of its properties is not watched itself; its lists
        // still are, through Watch.
        if (auto* observable = qobject_cast<TNotifyPropertyChanged*>(source)) {
            FWatchedSource = observable;
            observable->AddObserver(TPropertyChangedEvent(this, &TSourceMatches::SourceChanged));
        }
    }

    // The pair of lists property holds when they compare item by item, else two nulls.
    static std::pair<TKivObjectListBase*, TKivObjectListBase*>
    RememberedLists(const QMetaProperty& property, const TPropertyComparer& comparer, QObject* source,
                    QObject* buffer)
    {
        if (property.metaType() != QMetaType::fromType<TKivObjectListBase*>() ||
            comparer.GetTypeInfo().isValid() || !property.isReadable() || !property.isWritable())
            return {};
        auto* a = property.read(source).value<TKivObjectListBase*>();
        auto* b = property.read(buffer).value<TKivObjectListBase*>();
        // One and the same list on both sides, a missing list, or one that does not qualify is
        // left to the property's comparer.
        if (a && b && a != b && Remembers(*a) && Remembers(*b))
            return {a, b};
        return {};
    }

    // known: the lists are equal by construction; their items are only remembered.
    bool SameList(TKivObjectListBase& source, TKivObjectListBase& buffer, bool known = false)
    {
        if (source.metaObject() != buffer.metaObject())
            return false;
        Watch(source, buffer);
        if (source.Count() != buffer.Count())
            return false;
        const std::span<TObject* const> mineItems = buffer.Objects();
        const std::span<TObject* const> theirItems = source.Objects();
        // Rows moved back to an order found equal before: every pair of it is still
        // remembered, so two walks over the pointers answer.
        const auto order = FOrders.find(&buffer);
        // The form of std::equal with both ends also compares the lengths, so a list that has
        // grown or shrunk does not match.
        if (order != FOrders.end() && order->second.Source == &source &&
            std::equal(mineItems.begin(), mineItems.end(), order->second.Mine.begin(),
                       order->second.Mine.end()) &&
            std::equal(theirItems.begin(), theirItems.end(), order->second.Theirs.begin(),
                       order->second.Theirs.end()))
            return true;
        bool allRemembered = true;
        for (std::size_t i = 0; i < mineItems.size(); ++i) {
            TObject* mine = mineItems[i];
            TObject* theirs = theirItems[i];
            // An item is skipped only while it faces the same partner. If A was found equal to a
            // and B to b, then after swapping A and B in the working copy, B faces a and is
            // compared in full.
            if (const auto it = FMatches.find(mine); it != FMatches.end() && it->second == theirs)
                continue;
            if (known) {
                // Only the items that announce their changes can be remembered.
                if (auto* observable = dynamic_cast<TNotifyPropertyChanged*>(mine))
                    Remember(observable, mine, theirs);
                else
                    allRemembered = false;
                continue;
            }
            const auto* a = dynamic_cast<const QObject*>(theirs);
            const auto* b = dynamic_cast<const QObject*>(mine);
            // Items that are not QObjects have no published properties to compare, so only the
            // very same object counts as equal.
            if (!a || !b) {
                if (mine != theirs)
                    return false;
                allRemembered = false;
                continue;
            }
            if (!ComparePublishedProperties(a, b))
                return false;
            if (auto* observable = dynamic_cast<TNotifyPropertyChanged*>(mine))
                Remember(observable, mine, theirs);
            else
                allRemembered = false;
        }
        // An order may be kept only when every item in it reports its changes. With one silent
        // item, its change would go unnoticed and the shortcut above would go on answering true.
        if (allRemembered) {
            TOrder& kept = FOrders[&buffer];
            kept.Source = &source;
            kept.Mine.assign(mineItems.begin(), mineItems.end());
            kept.Theirs.assign(theirItems.begin(), theirItems.end());
        }
        return true;
    }

    // mine (observable, its other face) equals theirs until it announces a change.
    void Remember(TNotifyPropertyChanged* observable, const TObject* mine, const TObject* theirs)
    {
        // An item may be compared while it is leaving its list and then freed: the guard
        // tells a freed item from a live one at the same address.
        if (QPointer<TNotifyPropertyChanged>& watched = FWatchedItems[observable]; !watched) {
            watched = observable;
            // Subscribed only when the guard was empty, so an item compared many times still calls
            // back once per change.
            observable->AddObserver(TPropertyChangedEvent(this, &TSourceMatches::BufferItemChanged));
        }
        FMatches[mine] = theirs;
    }

    void Watch(TKivObjectListBase& source, TKivObjectListBase& buffer)
    {
        // Each list gets one subscription. The stored guards turn null when a list is freed, so a
        // new list at the old address is not mistaken for it and is subscribed as well.
        if (std::find(FBufferLists.begin(), FBufferLists.end(), &buffer) == FBufferLists.end()) {
            buffer.AddObserver(TKivCollectionNotifyEvent(this, &TSourceMatches::BufferListChanged));
            FBufferLists.emplace_back(&buffer);
        }
        if (std::find(FSourceLists.begin(), FSourceLists.end(), &source) == FSourceLists.end()) {
            source.AddObserver(TKivCollectionNotifyEvent(this, &TSourceMatches::SourceListChanged));
            FSourceLists.emplace_back(&source);
        }
    }

    void Forget(TObject* item)
    {
        // Items that are not remembered cause no call. After its first change an item therefore
        // stays quiet until a later comparison finds it equal again.
        if (FMatches.erase(item) == 0)
            return;
        // All kept orders go, since they do not tell which of them contain the item.
        FOrders.clear();
        if (FOnForget)
            FOnForget();
    }

    void BufferItemChanged(TObject* sender, const QString&) { Forget(sender); }

    void BufferListChanged(TObject*, TObject* item, TKivCollectionNotification action)
    {
        if (!item)
            return;
        // An item that leaves the list may live on elsewhere, so its subscription ends here. The
        // entry is erased even when its guard is already null, which keeps dead keys out of the
        // map.
        if (action == vnRemoved || action == vnExtracted) {
            if (auto* observable = dynamic_cast<TNotifyPropertyChanged*>(item)) {
                if (const auto it = FWatchedItems.find(observable); it != FWatchedItems.end()) {
                    if (it->second)
                        observable->RemoveObserver(
                            TPropertyChangedEvent(this, &TSourceMatches::BufferItemChanged));
                    FWatchedItems.erase(it);
                }
            }
        }
        // An added item may sit where a freed one was remembered.
        Forget(item);
    }

    void SourceChanged(TObject*, const QString&) { ForgetAll(); }

    void SourceListChanged(TObject*, TObject*, TKivCollectionNotification action)
    {
        // The start and end of a bulk update change no content themselves; any other notice from
        // an original list drops everything remembered.
        if (action != vnBeginUpdate && action != vnEndUpdate)
            ForgetAll();
    }

    void ForgetAll()
    {
        // Cleared before the early return: two empty lists leave a kept order although no item is
        // remembered.
        FOrders.clear();
        if (FMatches.empty())
            return;
        FMatches.clear();
        if (FOnForget)
            FOnForget();
    }

    std::function<void()> FOnForget;
    // FSource and FBuffer serve only to recognise the pair by address and are not dereferenced
    // later, so they need no guard.
    QObject* FSource = nullptr;
    QObject* FBuffer = nullptr;
    QPointer<TNotifyPropertyChanged> FWatchedSource;
    std::unordered_map<const TObject*, const TObject*> FMatches; // working copy's item → original's
    // Per working-copy list, the last order found equal whose every pair FMatches holds.
    struct TOrder
    {
        const TKivObjectListBase* Source = nullptr;
        // The lists' own pointer type: the look-back is then one block compare per list.
        std::vector<TObject*> Mine, Theirs;
    };
    std::unordered_map<const TKivObjectListBase*, TOrder> FOrders;
    std::unordered_map<TNotifyPropertyChanged*, QPointer<TNotifyPropertyChanged>> FWatchedItems;
    std::vector<QPointer<TKivObjectListBase>> FBufferLists;
    std::vector<QPointer<TKivObjectListBase>> FSourceLists;
};

TVclHelper::TVclHelper(QObject* owner) : TObjectEditorHelper(owner), FAsync(CreateAsync()) {}

TVclHelper::~TVclHelper()
{
    ReleaseSheet();
    FMatches.reset();
}

// Called ahead of a change of the working copy: dropping the watches and the remembered pair here
// makes the next answer start afresh.
void TVclHelper::BufferReplacing()
{
    if (FMatches)
        FMatches->Reset();
}

void TVclHelper::BufferCloned()
{
    // Created on first need, here or in UpdateButtons, with the same callback: forgetting a match
    // asks for a new look at the buttons.
    if (!FMatches)
        FMatches.reset(new TSourceMatches([this] { RequestButtonUpdate(nullptr, QString()); }));
    FMatches->AssumeSame(Source(), Buffer());
}

void TVclHelper::SetTabIndex(int value)
{
    if (value != FTabIndex) {
        FTabIndex = value;
        // The focus move is queued, and not queued again while one is still waiting. After
        // StopAsync there is no queue and this step is left out.
        if (FAsync)
            FAsync->DoLater(TThreadMethod(this, &TVclHelper::FocusFirstControl), toIfNotQueued);
        if (FOnChange.Assigned())
            FOnChange(this);
    }
    // On a visible form the focus moves at once as well, even when the index has not changed.
    if (FForm && FForm->isVisible())
        FocusFirstControl();
}

// Sets the buttons from two answers, whether the copy differs from the original and whether it is
// valid. For an unchanged valid copy, Apply is off, and OK is on only without a context or when
// the context accepts the same value. Cancel on a form stays enabled, since it also closes the
// form. Sheets without a working copy are left alone.
void TVclHelper::UpdateButtons(TObject*, const QString&)
{
    if (!Buffered())
        return;
    if (!FMatches)
        FMatches.reset(new TSourceMatches([this] { RequestButtonUpdate(nullptr, QString()); }));
    const bool differs = Source() && Buffer() && !FMatches->Same(Source(), Buffer());
    // Without a context there is nothing to validate against, so the copy counts as valid.
    const bool valid = !Context() || Context()->IsValid(Buffer());
    if (FOkButton)
        FOkButton->setEnabled(valid && (differs || !Context() || Context()->GetAcceptSameValue()));
    if (FApplyButton)
        FApplyButton->setEnabled(differs && valid);
    if (FCancelButton)
        FCancelButton->setEnabled(differs || FForm);
}

// Calls may be nested; only the outermost one switches painting off. FVisualLocked records whether
// it really did, so that EndVisualUpdate does not switch on a container whose updates somebody
// else had disabled.
void TVclHelper::BeginVisualUpdate()
{
    if (++FVisualLock != 1)
        return;
    auto* owner = qobject_cast<QWidget*>(parent());
    FVisualLocked = owner && owner->updatesEnabled();
    if (FVisualLocked)
        owner->setUpdatesEnabled(false);
}

void TVclHelper::EndVisualUpdate()
{
    // A surplus call does not push the counter below zero, which would make the next
    // BeginVisualUpdate miss its turn.
    if (FVisualLock > 0)
        --FVisualLock;
    if (FVisualLock != 0 || !FVisualLocked)
        return;
    FVisualLocked = false;
    if (auto* owner = qobject_cast<QWidget*>(parent())) {
        owner->setUpdatesEnabled(true);
        owner->update();
    }
}

void TVclHelper::StopAsync()
{
    if (FAsync)
        FAsync->StopAllTasks();
    FAsync.reset();
}

// Ties the page list and the page control together by index, which works because both were filled
// from the controller's pages in the same order. Each side checks the other's index before setting
// it, and this ends the round trip after one step.
void TVclHelper::MapListBoxToPageControl()
{
    if (!FTreeList || !FPageControl)
        return;
    connect(FTreeList, &QTreeWidget::currentItemChanged, FPageControl, [this] {
        // The index is negative while the list has no current item; the page then stays as it is.
        if (FTreeList->ItemIndex() >= 0 && FPageControl->TabIndex() != FTreeList->ItemIndex())
            FPageControl->SetTabIndex(FTreeList->ItemIndex());
    });
    connect(FPageControl, &QTabWidget::currentChanged, FTreeList, [this](int index) {
        if (FTreeList->ItemIndex() != index)
            FTreeList->SetItemIndex(index);
    });
    if (FTreeList->topLevelItemCount() > 0) {
        FTreeList->SetItemIndex(0);
        FPageControl->SetTabIndex(0);
    }
}

void TVclHelper::FocusFirstControl()
{
    // Someone walking through the page list with the arrow keys changes the page at every step;
    // taking the focus away would stop that.
    if (FTreeList && FTreeList->hasFocus())
        return;
    // With pages only the current one is searched, otherwise the whole container.
    QWidget* root = FPageControl && FPageControl->currentWidget() ? FPageControl->currentWidget()
                                                                  : qobject_cast<QWidget*>(parent());
    if (!root)
        return;
    QList<QWidget*> candidates;
    for (QWidget* widget : root->findChildren<QWidget*>())
        if (IsFocusTarget(widget))
            candidates.append(widget);
    if (candidates.isEmpty())
        return;
    // Reading order: from top to bottom, then from left to right. Of controls at (120, 40), (90,
    // 10) and (5, 10) the last gets the focus. Positions are taken relative to root, because the
    // controls sit in different panels.
    std::stable_sort(candidates.begin(), candidates.end(), [root](const QWidget* a, const QWidget* b) {
        const QPoint pa = SummedPosition(a, root);
        const QPoint pb = SummedPosition(b, root);
        return pa.y() != pb.y() ? pa.y() < pb.y() : pa.x() < pb.x();
    });
    candidates.front()->setFocus(Qt::OtherFocusReason);
}

bool TVclHelper::eventFilter(QObject* watched, QEvent* event)
{
    // SetTabIndex focuses directly only on a visible form, so the first focus is set when the form
    // is shown. AddButtons installs this filter, together with FForm, on forms with a Cancel
    // button.
    if (watched == FForm && event->type() == QEvent::Show)
        FocusFirstControl();
    return TObjectEditorHelper::eventFilter(watched, event);
}

// Handles Esc from the innermost to the outermost: first a grid's cell editor, then an open combo
// box list, and only then the sheet itself. The first one found uses up the key.
void TVclHelper::CancelClick(TObject*)
{
    // A cell editor of a grid on the sheet takes Esc to cancel its edit.
    QWidget* focus = QApplication::focusWidget();
    // The search starts at the parent of the focused widget, so a grid that has the focus itself,
    // with no cell editor open, lets Esc cancel the sheet.
    for (QWidget* w = focus ? focus->parentWidget() : nullptr; w; w = w->parentWidget()) {
        if (w->inherits("TKivDBGrid")) {
            // The shortcut has already taken the real key press, so the cell editor is sent a
            // press and a release of its own.
            QKeyEvent press(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
            QKeyEvent release(QEvent::KeyRelease, Qt::Key_Escape, Qt::NoModifier);
            QApplication::sendEvent(focus, &press);
            QApplication::sendEvent(focus, &release);
            return;
        }
        if (w == parent())
            break;
    }
    if (FCancelButton)
        for (TKivComboBox* combo : FCancelButton->window()->findChildren<TKivComboBox*>())
            if (combo->IsDroppedDown()) {
                combo->CloseUp();
                return;
            }
    Cancel(nullptr);
    // FForm is null on an embedded sheet, which is then cancelled but not closed.
    if (auto* form = qobject_cast<TKivForm*>(FForm.data()))
        form->SetModalResult(mrCancel);
}

TValidator::TValidator(QObject* owner) : TEditorHelper(owner) {}

TValidator::~TValidator()
{
    ReleaseSource();
}

void TValidator::SetSource(QObject* value)
{
    if (value == Source())
        return;
    if (auto* old = qobject_cast<TNotifyPropertyChanged*>(Source()))
        old->RemoveObserver(TPropertyChangedEvent(this, &TValidator::Revalidate));
    // Hides the memo before the change, so messages about the old object do not linger when the
    // new source is null or announces no changes.
    Revalidate(nullptr, QString());
    TEditorHelper::SetSource(value);
    if (auto* source = qobject_cast<TNotifyPropertyChanged*>(value)) {
        source->AddObserver(TPropertyChangedEvent(this, &TValidator::Revalidate));
        // The first validation is run by hand, since the observer is called only for later
        // changes.
        Revalidate(source, QString());
    }
}

// Validates the whole object whichever property changed. A null sender, as passed by SetSource,
// hides the memo but leaves its text, which the next validation replaces. The memo is visible only
// with a source and at least some text.
void TValidator::Revalidate(TObject* sender, const QString&)
{
    if (!Memo)
        return;
    auto* source = dynamic_cast<QObject*>(sender);
    if (source && Context) {
        QStringList lines;
        Context->Validate(source, lines);
        Memo->SetText(lines.join(QLatin1Char('\n')));
    }
    Memo->setVisible(source && !Memo->toPlainText().isEmpty());
}

void TVclObjectEditor::PrepareContainer(QObject* container)
{
    QWidget* widget = Windowed(container);
    // The list is read anew in every round, because deleting one child can take others with it.
    // The children include layouts and helpers as well as widgets, so nothing of an earlier sheet
    // remains in the container.
    while (!widget->children().isEmpty())
        delete widget->children().first();
    if (widget->isWindow())
        widget->setFont(Guide()->GetMainFont());
}

void TVclObjectEditor::SetContainerCaption(QObject* container, TObjectViewModel* model)
{
    if (auto* widget = qobject_cast<QWidget*>(container); widget && widget->isWindow())
        widget->setWindowTitle(model->Title());
}

// The container becomes the helper's parent. The helper finds it through parent(), and
// PrepareContainer deletes the helper along with the other children.
TObjectEditorHelper* TVclObjectEditor::CreateHelper(QObject* container)
{
    return new TVclHelper(Windowed(container));
}

QObject* TVclObjectEditor::CreateFormContainer(const QString& name)
{
    // Created without a parent, so Qt's parent ownership does not free it.
    auto* form = new TViewForm;
    form->SetPersistPlacement(true);
    form->SetName(name);
    return form;
}

bool TVclObjectEditor::ShowFormContainer(QObject* container)
{
    auto* form = qobject_cast<QDialog*>(container);
    Check(form != nullptr);
    // Blocks until the dialog closes. Only mrOk, the result carried by the OK button, counts as
    // accepted.
    return form->exec() == mrOk;
}

// Creates the button row at the bottom. The right-hand buttons are made from the outside in,
// Cancel, Apply, OK, while Reset docks at the left. A request for Reset alone creates no row. The
// controller must come from CreateHelper, as it is cast to TVclHelper.
void TVclObjectEditor::AddButtons(QObject* container, TObjectEditorHelper* controller, bool showOk,
                                  bool showCancel, bool showApply, bool showReset)
{
    if (!showCancel && !showApply && !showOk)
        return;
    QWidget* widget = Windowed(container);
    auto* helper = static_cast<TVclHelper*>(controller);
    const bool isForm = widget->isWindow();
    auto* panel = new TKivPanel(widget);
    panel->setAutoFillBackground(true);
    panel->SetAlign(alBottom);
    Register(controller, panel, &ButtonPanelLayout);
    std::vector<TKivButton*> created;
    const auto make = [&](const char* caption, TAlign align, void (TObjectEditorHelper::*command)(TObject*),
                          int modalResult) {
        auto* button = new TKivButton(panel);
        button->SetCaption(LocalizedLoadResString(QString::fromLatin1(caption)));
        button->SetOnClick(TNotifyEvent(controller, command));
        // Only a form may be closed by a button; on an embedded sheet the buttons carry no modal
        // result.
        button->SetModalResult(isForm ? modalResult : 0);
        // Switches off Qt's automatic default, so that Enter does not trigger whichever button has
        // the focus last; OK is made the default explicitly below.
        button->setAutoDefault(false);
        // Marked before Register, which may run ButtonLayout at once. Reset never gets the mark,
        // because one of the right-hand buttons exists before it.
        if (created.empty())
            button->setProperty("KivFirstButton", true);
        button->SetAlign(align);
        Register(controller, button, &ButtonLayout);
        created.push_back(button);
        return button;
    };
    if (showCancel) {
        helper->FCancelButton = make("Cancel", alRight, &TObjectEditorHelper::Cancel, mrCancel);
        // Esc goes through an action instead of the Cancel button, so that CancelClick can first
        // offer it to a cell editor or a combo box. The shortcut works while the focus is anywhere
        // inside the container.
        auto* action = new QAction(LocalizedLoadResString(QStringLiteral("Cancel")), widget);
        action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        action->setShortcut(QKeySequence(Qt::Key_Escape));
        QObject::connect(action, &QAction::triggered, helper, [helper] { helper->CancelClick(nullptr); });
        widget->addAction(action);
        helper->FCancelAction = action;
        if (isForm) {
            helper->FForm = widget;
            widget->installEventFilter(helper);
        }
    }
    if (showApply)
        helper->FApplyButton = make("Apply", alRight, &TObjectEditorHelper::Apply, mrNone);
    if (showOk) {
        helper->FOkButton = make("OK", alRight, &TObjectEditorHelper::Ok, mrOk);
        helper->FOkButton->SetDefault(true);
    }
    if (showReset)
        helper->FResetButton = make("Reset", alLeft, &TObjectEditorHelper::Reset, mrNone);
    // Each button created took the first tab place, so Reset, OK, Apply, Cancel.
    for (auto it = created.rbegin(); it + 1 != created.rend(); ++it)
        QWidget::setTabOrder(*it, *(it + 1));
}

// Adds the list of page names at the left, with a splitter beside it to change its width.
void TVclObjectEditor::AddPageList(QObject* container, TObjectEditorHelper* controller)
{
    QWidget* widget = Windowed(container);
    auto* helper = static_cast<TVclHelper*>(controller);
    auto* panel = new TPageListPanel(widget);
    panel->setAutoFillBackground(true);
    panel->SetAlign(alLeft);
    auto* list = new TKivTreeList(panel);
    list->setHeaderHidden(true);
    list->setColumnCount(1);
    list->setRootIsDecorated(false);
    list->setSelectionBehavior(QAbstractItemView::SelectRows);
    list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list->setSortingEnabled(false);
    list->SetAlign(alClient);
    // The items follow the order of the pages, so an item's index is also its page's index.
    for (const TSheetPage& page : controller->Pages())
        list->addTopLevelItem(new QTreeWidgetItem(QStringList{page.Name}));
    if (list->topLevelItemCount() > 0)
        list->SetItemIndex(0);
    // Registered after the items are in, because PageListLayout derives the minimum width from
    // their texts.
    Register(controller, list, &PageListLayout);
    panel->SetWidth(Guide()->GetCommandButtonWidth() * 3 / 2);
    // The width set above is the starting value, for example 112 for a command button of 75. The
    // binding listens to OnResize, which TPageListPanel raises from its resize event.
    PropertyBinding()->Persist(panel, QStringLiteral("Width"), QStringLiteral("ObjectEditorListWidth"),
                               QStringLiteral("OnResize"));
    // Created after the list's panel: strips docked to the same side stack in creation order, so
    // the splitter ends up at the panel's right edge.
    auto* splitter = new TKivSplitter(widget);
    splitter->SetAlign(alLeft);
    Register(controller, splitter, &SplitterLayout);
    helper->FTreeList = list;
}

// Creates the area that holds the pages, with an optional validator memo below them. Every page
// gets a scroll area with an inner panel, and that panel is stored in the page as its container.
void TVclObjectEditor::AddPageControl(QObject* container, TObjectEditorHelper* controller, bool showTabs,
                                      const TObjectEditorContextRef& context)
{
    QWidget* widget = Windowed(container);
    auto* helper = static_cast<TVclHelper*>(controller);
    auto* panel = new TKivPanel(widget);
    panel->setAutoFillBackground(true);
    panel->SetAlign(alClient);
    Register(controller, panel, &PagePanelLayout);
    if (context && context->GetValidatorRows() > 0) {
        auto* memo = new TKivMemo(panel);
        memo->setObjectName(QStringLiteral("mmoValidator"));
        memo->setReadOnly(true);
        memo->setProperty("KivRows", context->GetValidatorRows());
        memo->SetAlign(alBottom);
        Register(controller, memo, &ValidatorLayout);
        auto* validator = new TValidator(controller);
        validator->Context = context;
        validator->Memo = memo;
        memo->hide();
    }
    auto* pages = new TKivPageControl(panel);
    pages->SetAlign(alClient);
    Register(controller, pages, &PageControlLayout);
    helper->FPageControl = pages;
    const int count = int(controller->Pages().size());
    for (TSheetPage& page : controller->Pages()) {
        TKivTabSheet* sheet = pages->AddTab(page.Name);
        auto* scroll = new QScrollArea(sheet);
        scroll->setFrameShape(QFrame::NoFrame);
        // The inner panel follows the width of the viewport, so contents adapt to it and only
        // vertical scrolling is left.
        scroll->setWidgetResizable(true);
        scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        // Needs no parent, since setWidget makes the scroll area its owner.
        auto* inner = new TKivPanel;
        scroll->setWidget(inner);
        TDockLayout::Of(sheet)->addWidget(scroll);
        (void)TDockLayout::Of(inner); // made now, so the children dock from the start
        page.Container = inner;
    }
    // A lone page shows no tab.
    pages->tabBar()->setVisible(showTabs && count > 1);
    if (count > 1) {
        // Done before the signal is connected, so the helper takes no notice of these two changes.
        pages->SetTabIndex(count - 1);
        pages->SetTabIndex(0);
    }
    // Page control and controller keep each other's index.
    QObject::connect(pages, &QTabWidget::currentChanged, helper,
                     [helper](int index) { helper->SetTabIndex(index); });
    // Stored directly, because SetTabIndex would queue a focus move and raise OnChange for what is
    // merely the initial state.
    helper->FTabIndex = pages->TabIndex();
}

// Returns the panel that takes the property panels. A named group has a box around it, and both
// get the same alignment: either both fill the page, or the panel's height drives that of the box.
QObject* TVclObjectEditor::CreateGroup(QObject* pageContainer, const QString& groupName, bool alignToClient,
                                       TObjectEditorHelper* controller)
{
    QWidget* page = Windowed(pageContainer);
    QWidget* parent = page;
    if (!groupName.isEmpty()) {
        auto* box = new TKivGroupBox(page);
        box->setTitle(groupName);
        box->SetAlign(alignToClient ? alClient : alTop);
        Register(controller, box, &GroupBoxLayout);
        parent = box;
    }
    auto* panel = new TKivPanel(parent);
    panel->SetAlign(alignToClient ? alClient : alTop);
    (void)TDockLayout::Of(panel); // made now, so the children dock from the start
    Register(controller, panel, &GroupPanelLayout);
    return panel;
}

// Fits the panel again now that its property panels and separators are in place.
void TVclObjectEditor::FinishGroup(QObject* groupContainer, const std::vector<QObject*>&)
{
    FitGroupPanel(Windowed(groupContainer));
}

QObject* TVclObjectEditor::CreatePropertyContainer(QObject* groupContainer, TProperty* prop,
                                                   const QMetaObject* editorClass,
                                                   TObjectEditorHelper* controller)
{
    QWidget* group = Windowed(groupContainer);
    // Checked first, since the static_cast below relies on the class being a TVclPropertyEditor.
    Check(editorClass && editorClass->inherits(&TVclPropertyEditor::staticMetaObject));
    auto* panel = new TKivPanel(group);
    // PropertyPanelLayout reads this value, so it has to be set before the panel is registered.
    panel->setProperty(
        "KivHeightUnits",
        static_cast<const TVclPropertyEditor&>(PropertyEditorOf(editorClass)).GetHeightUnits(prop));
    panel->SetAlign(prop->IsTrue(QStringLiteral("AlignToClient")) ? alClient : alTop);
    (void)TDockLayout::Of(panel); // made now, so the children dock from the start
    Register(controller, panel, &PropertyPanelLayout);
    return panel;
}

QObject* TVclObjectEditor::CreateLabel(TProperty* prop, QObject* propertyContainer,
                                       TObjectEditorHelper* controller)
{
    auto* label = new TKivLabel(Windowed(propertyContainer));
    label->SetCaption(prop->GetValue(QStringLiteral("Label")));
    label->SetLayout(tlCenter);
    label->SetAlign(alLeft);
    Register(controller, label, &LabelLayout);
    return label;
}

void TVclObjectEditor::ApplyHint(TProperty* prop, QObject* propertyContainer)
{
    const QString hint = prop->GetValue(QStringLiteral("Hint"));
    auto* widget = qobject_cast<QWidget*>(propertyContainer);
    if (hint.isEmpty() || !widget)
        return;
    SetHintParts(widget, QString(), hint);
    // Hints go to every widget that exists inside the container at this moment, so the editor's
    // controls must have been created before. An empty hint leaves existing hints untouched.
    for (QWidget* child : widget->findChildren<QWidget*>())
        SetHintParts(child, QString(), hint);
}

// Gives the labels one common width, so that the editors beside them start at the same position.
// Texts of 60 and 85 both get 85 + 4 = 89. Labels deleted meanwhile are skipped, and the first
// live label's font measures them all.
void TVclObjectEditor::AlignLabelList(const std::vector<QPointer<QObject>>& labels)
{
    std::vector<TKivLabel*> live;
    for (const QPointer<QObject>& label : labels)
        if (auto* l = qobject_cast<TKivLabel*>(label.data()))
            live.push_back(l);
    if (live.empty())
        return;
    const QFontMetrics metrics(live.front()->font());
    int width = 0;
    for (const TKivLabel* label : live)
        width = std::max(width, metrics.horizontalAdvance(label->Caption()));
    width += 4;
    for (TKivLabel* label : live) {
        label->setMinimumWidth(width);
        label->setMaximumWidth(width);
        label->SetWidth(width);
    }
}

void TVclObjectEditor::AddSeparator(QObject* groupContainer, TObjectEditorHelper* controller)
{
    auto* separator = new TKivPanel(Windowed(groupContainer));
    separator->setFrameShape(QFrame::HLine);
    separator->setFrameShadow(QFrame::Sunken);
    separator->SetAlign(alTop);
    // Docked to the top like the property panels, a separator adds these 2 pixels and its margins
    // to the height found by FitGroupPanel.
    separator->SetHeight(2);
    Register(controller, separator, &SeparatorLayout);
}

// Sizes the container to its contents and sets a minimum size, in the directions its parent does
// not dictate. A window gets both, a container docked left or right only a width, one docked top
// or bottom only a height.
void TVclObjectEditor::FitContainer(QObject* container, TObjectViewModel*)
{
    auto* widget = qobject_cast<QWidget*>(container);
    if (!widget)
        return;
    auto* form = qobject_cast<TKivForm*>(widget);
    // A form that already has its remembered placement gets new minimum sizes, but its bounds are
    // put back at the end.
    const bool keep = form && form->PlacementApplied();
    const QRect bounds = widget->geometry();
    // RequiredWidth never answers less than the minimum width, so the value of an earlier fit
    // would keep the container from becoming narrower.
    widget->setMinimumSize(0, 0);
    // Brings the nested layouts up to date first, since the measuring reads present widths and
    // heights.
    for (QWidget* child : widget->findChildren<QWidget*>())
        if (auto* dock = dynamic_cast<TDockLayout*>(child->layout()))
            dock->Realign();
    const TAlign align = AlignOf(widget);
    QSize minimum;
    if (widget->isWindow() || align == alNone || align == alLeft || align == alRight) {
        // The container opens wide enough for all tabs, while the minimum leaves the tab row out.
        // If the pages need 400 and the tabs 520, a form opens at 520 and can be narrowed to 400.
        widget->resize(RequiredWidth(widget, true), widget->height());
        minimum.setWidth(std::max(RequiredWidth(widget, false), 0));
    }
    if (widget->isWindow() || align == alNone || align == alTop || align == alBottom) {
        widget->resize(widget->width(), RequiredHeight(widget));
        minimum.setHeight(widget->height());
    }
    if (form) {
        form->SetMinimumClientSize(minimum);
    } else {
        // Unlike a form, an embedded container takes the width it was just given, tabs included,
        // as its minimum.
        if (minimum.width() > 0)
            widget->setMinimumWidth(widget->width());
        if (minimum.height() > 0)
            widget->setMinimumHeight(widget->height());
    }
    if (keep)
        widget->setGeometry(bounds);
}

void InitializeObjectEditorVcl()
{
    // The editor in use is saved before it is replaced; the other way round, this module would
    // save itself.
    ReplacedEditor() = ObjectEditorClass();
    SetObjectEditorClass(&VclObjectEditor());
}

void FinalizeObjectEditorVcl()
{
    // Restores the former editor only while this one is still in use, so an editor set by someone
    // else in the meantime stays.
    if (ObjectEditorClass() == &VclObjectEditor())
        SetObjectEditorClass(ReplacedEditor());
    ReplacedEditor() = nullptr;
}

// Raises OnResize after the base class has handled the event; the binding that stores the page
// list's width depends on it.
void TPageListPanel::resizeEvent(QResizeEvent* event)
{
    TKivPanel::resizeEvent(event);
    if (FOnResize.Assigned())
        FOnResize(this);
}
