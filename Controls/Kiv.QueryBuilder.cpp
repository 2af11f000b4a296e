/*
 * Builds the query builder widget from nested splitters and keeps its layout, prefix choice and
 * criteria column widths in a key-value store. The first show runs CreateWnd, which reads the
 * stored values; DestroyWnd saves the layout, from the destructor if not before. Splitter drags
 * and the size setters record pane sizes in fields, and saving reads those fields, not the
 * splitters. Each resize rechecks the columns pane and may force a height, which is kept apart
 * from the stored one. Metadata is loaded only when RefreshMetadata is called.
 */
#include "Kiv.QueryBuilder.h"

#include "Kiv.ToggleSwitch.h"
#include "Kiv.UI.Tools.Vcl.h"

#include <QHeaderView>
#include <QMenu>
#include <QSplitter>
#include <QTableWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Filler is only measured together with Title, never displayed. The position in the table matters:
// entry i belongs to grid column i + 1, and the code addresses the Expression entry by its fixed
// index 1.
struct TCriteriaColumn
{
    const char* Key;
    const char* Title;
    const char* Filler;
};

// The stored keys of the ten criteria columns, their titles and the room kept beside them.
constexpr std::array<TCriteriaColumn, TKivQueryBuilder::CriteriaColumns> CriteriaColumnTable{{
    {"QueryBuilder.SelectColumnWidth", "Output", "ZZ"},
    {"QueryBuilder.ExpressionColumnWidth", "Expression", "ZZ"},
    {"QueryBuilder.AggregateColumnWidth", "Aggregate", "ZZ"},
    {"QueryBuilder.AliasColumnWidth", "Alias", "ZZ"},
    {"QueryBuilder.SortTypeColumnWidth", "Sort Type", "ZZ"},
    {"QueryBuilder.SortOrderColumnWidth", "Sort Order", "ZZ"},
    {"QueryBuilder.GroupingColumnWidth", "Grouping", "ZZZZZ"},
    {"QueryBuilder.GroupingTypeColumnWidth", "Group By", "ZZ"},
    {"QueryBuilder.ConditionsTypeColumnWidth", "Criteria for", "ZZ"},
    {"QueryBuilder.ConditionsColumnWidth", "Criteria", "ZZ"},
}};

const QString PrefixKey = QStringLiteral("QueryBuilder.ShowDatabasePrefix");
// Records that the Expression column has had its wide minimum once, so a narrower width the user
// sets later is not widened to it again.
const QString FlooredKey = QStringLiteral("QueryBuilder.ExpressionColumnFloored");
const QString TreeWidthKey = QStringLiteral("QueryBuilder.MetadataTreeWidth");
const QString PaneHeightKey = QStringLiteral("QueryBuilder.ColumnsPaneHeight");
const QString ExpressionFloorText = QStringLiteral("[table_name].[column_name]ZZ");

} // namespace

TKivQueryBuilder::TKivQueryBuilder(QWidget* parent)
    : QWidget(parent), FDatabasePrefixCaption(QStringLiteral("Show \"main.\" prefix"))
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    FMainSplitter = new QSplitter(Qt::Horizontal, this);
    layout->addWidget(FMainSplitter);

    FTreePanel = new QWidget(FMainSplitter);
    auto* treeLayout = new QVBoxLayout(FTreePanel);
    treeLayout->setContentsMargins(0, 0, 0, 0);
    FMetadataTree = new QTreeWidget(FTreePanel);
    FMetadataTree->setHeaderHidden(true);
    treeLayout->addWidget(FMetadataTree);

    FUnionPage = new QWidget(FMainSplitter);
    auto* pageLayout = new QVBoxLayout(FUnionPage);
    pageLayout->setContentsMargins(0, 0, 0, 0);
    FPageSplitter = new QSplitter(Qt::Vertical, FUnionPage);
    pageLayout->addWidget(FPageSplitter);
    auto* diagram = new QWidget(FPageSplitter);
    diagram->setObjectName(QStringLiteral("DiagramArea"));
    // Column 0 has an empty title and no stored width; the criteria columns start at 1.
    FCriteriaGrid = new QTableWidget(0, CriteriaColumns + 1, FPageSplitter);
    QStringList titles{QString()};
    for (const TCriteriaColumn& column : CriteriaColumnTable)
        titles.append(QString::fromUtf8(column.Title));
    FCriteriaGrid->setHorizontalHeaderLabels(titles);
    for (int i = 0; i < CriteriaColumns; ++i)
        FColumnOptions[std::size_t(i)] = FCriteriaGrid->horizontalHeader()->defaultSectionSize();
    // QSplitter does not emit splitterMoved for setSizes, so this covers drags, and SetTreeWidth
    // records its value itself. The pane height below works the same way.
    connect(FMainSplitter, &QSplitter::splitterMoved, this,
            [this] { FTreeWidth = FMainSplitter->sizes().value(0); });
    connect(FPageSplitter, &QSplitter::splitterMoved, this,
            [this] { FColumnsPaneHeight = FPageSplitter->sizes().value(1); });

    FPopupMenu = new QMenu(this);
    ApplyLookAndFeelColors(nullptr);
}

TKivQueryBuilder::~TKivQueryBuilder()
{
    // Saving reads the grid, so it has to happen here, before the QWidget destructor deletes the
    // children.
    if (FWindowCreated)
        DestroyWnd();
}

std::shared_ptr<IKeyValueSettings> TKivQueryBuilder::Store() const
{
    // A store that was set wins. Otherwise the service is looked up on every call, so one
    // registered later is still found; the result can be null and both users check for that.
    return FStore ? FStore
                  : std::dynamic_pointer_cast<IKeyValueSettings>(FindService(IKeyValueSettings::IID));
}

QString TKivQueryBuilder::Stored(const QString& key) const
{
    const std::shared_ptr<IKeyValueSettings> store = Store();
    return store ? store->GetValues(key) : QString();
}

// A missing or non-numeric value reads as 0, which the callers treat as nothing stored.
int TKivQueryBuilder::StoredInt(const QString& key) const
{
    bool ok = false;
    const int value = Stored(key).toInt(&ok);
    return ok ? value : 0;
}

void TKivQueryBuilder::Store(const QString& key, const QString& value) const
{
    if (const std::shared_ptr<IKeyValueSettings> store = Store())
        store->SetValues(key, value);
}

void TKivQueryBuilder::SetTreeWidth(int value)
{
    FTreeWidth = value;
    // The second size is kept at 1 or more because QSplitter collapses a pane given 0. In a
    // splitter 800 wide, a value of 200 gives 200 and 600. QSplitter scales sizes that do not fit,
    // so the field holds the requested width, not necessarily the one on screen.
    FMainSplitter->setSizes({value, std::max(1, FMainSplitter->width() - value)});
}

void TKivQueryBuilder::SetColumnsPaneHeight(int value)
{
    FColumnsPaneHeight = value;
    FPageSplitter->setSizes({std::max(1, FUnionPage->height() - value), value});
}

void TKivQueryBuilder::CreateWnd()
{
    FWindowCreated = true;
    // Must precede ResizeColumns, which raises the restored widths to their minimums and relies on
    // FExpressionWidthRestored being set here.
    RestoreColumnWidths();
    ResizeColumns();
    RestoreSplitterPositions();
    // Assigned directly, not through SetShowDatabasePrefix, so loading neither writes the value
    // back nor raises the change event. The switch is made last and starts with this state.
    FShowDatabasePrefix = Stored(PrefixKey) == QStringLiteral("1");
    ApplyDatabasePrefix();
    CreateDatabasePrefixSwitch();
}

void TKivQueryBuilder::DestroyWnd()
{
    SaveColumnWidths();
    SaveSplitterPositions();
    if (TKivToggleSwitch* toggle = FDatabasePrefixCheckBox) {
        // Cleared before the deletion, so code that runs during it finds no switch.
        FDatabasePrefixCheckBox = nullptr;
        delete toggle;
    }
    // Lets a later show run CreateWnd again.
    FWindowCreated = false;
}

void TKivQueryBuilder::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Hiding and showing again must not reload the layout, or sizes changed in between would be
    // lost.
    if (!FWindowCreated)
        CreateWnd();
}

void TKivQueryBuilder::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The page takes its new height in the layout pass that follows this event.
    layout()->activate();
    EnforceColumnsPaneBounds();
}

void TKivQueryBuilder::ResizeColumns()
{
    const QFontMetrics metrics(FCriteriaGrid->font());
    for (std::size_t i = 0; i < CriteriaColumnTable.size(); ++i) {
        const int text = metrics.horizontalAdvance(QString::fromUtf8(CriteriaColumnTable[i].Title) +
                                                   QString::fromUtf8(CriteriaColumnTable[i].Filler));
        // Widths only grow here: with a title measuring 70, a stored 20 becomes 70 and a stored
        // 150 stays.
        FColumnOptions[i] = std::max(FColumnOptions[i], text);
    }
    // Applied once, when no earlier floor was restored; setting the flag keeps later calls from
    // widening the column again.
    if (!FExpressionWidthRestored) {
        FColumnOptions[1] = std::max(FColumnOptions[1], metrics.horizontalAdvance(ExpressionFloorText));
        Store(FlooredKey, QStringLiteral("1"));
        FExpressionWidthRestored = true;
    }
    ApplyColumnWidths();
}

void TKivQueryBuilder::ApplyColumnWidths()
{
    for (int i = 0; i < CriteriaColumns; ++i)
        FCriteriaGrid->setColumnWidth(i + 1, FColumnOptions[std::size_t(i)]);
}

void TKivQueryBuilder::RestoreColumnWidths()
{
    // Both are required: a width without the marker, or the marker without a positive width, still
    // gets the floor in ResizeColumns.
    FExpressionWidthRestored = StoredInt(QString::fromUtf8(CriteriaColumnTable[1].Key)) > 0 &&
                               Stored(FlooredKey) == QStringLiteral("1");
    for (std::size_t i = 0; i < CriteriaColumnTable.size(); ++i) {
        bool ok = false;
        const int width = Stored(QString::fromUtf8(CriteriaColumnTable[i].Key)).toInt(&ok);
        // StoredInt would not tell a missing value from 0; here a missing or unreadable one leaves
        // the current width in place.
        if (ok)
            FColumnOptions[i] = width;
    }
}

void TKivQueryBuilder::SaveColumnWidths()
{
    if (!CanSaveLayout() || FCriteriaGrid->columnCount() <= CriteriaColumns)
        return;
    QString text;
    // Widths come from the grid, not FColumnOptions, so columns dragged by the user are included.
    // The joined text serves only to detect a change; it starts empty, so an instance's first save
    // writes.
    for (int i = 1; i <= CriteriaColumns; ++i)
        text += QString::number(FCriteriaGrid->columnWidth(i)) + u',';
    if (text == FLastSavedColumnWidths)
        return;
    FLastSavedColumnWidths = text;
    for (int i = 1; i <= CriteriaColumns; ++i)
        Store(QString::fromUtf8(CriteriaColumnTable[std::size_t(i - 1)].Key),
              QString::number(FCriteriaGrid->columnWidth(i)));
}

void TKivQueryBuilder::SaveSplitterPositions()
{
    if (!CanSaveLayout())
        return;
    if (FTreeWidth > 0 && FTreeWidth != FLastSavedTreeWidth) {
        Store(TreeWidthKey, QString::number(FTreeWidth));
        FLastSavedTreeWidth = FTreeWidth;
    }
    // A height forced by EnforceColumnsPaneBounds was also noted as last saved, so it fails this
    // test and never replaces the user's stored height.
    if (FColumnsPaneHeight > 0 && FColumnsPaneHeight != FLastSavedColumnsPaneHeight) {
        Store(PaneHeightKey, QString::number(FColumnsPaneHeight));
        FLastSavedColumnsPaneHeight = FColumnsPaneHeight;
        // A height just stored is a real preference, so EnforceColumnsPaneBounds must stop
        // treating the pane as one it forced.
        FForcedPaneHeight = 0;
    }
}

void TKivQueryBuilder::RestoreSplitterPositions()
{
    if (const int width = StoredInt(TreeWidthKey); width > 0) {
        SetTreeWidth(width);
        // Noting the restored width as saved avoids writing an unchanged value back.
        FLastSavedTreeWidth = width;
    }
    if (const int height = StoredInt(PaneHeightKey); height > 0) {
        FDefColumnsPaneHeight = height;
        SetColumnsPaneHeight(height);
        FLastSavedColumnsPaneHeight = height;
        // The stored height may come from a larger window and not fit the present page.
        EnforceColumnsPaneBounds();
    }
}

// Reads the store again, so a dragged but unsaved height is replaced; without a positive stored
// height nothing changes.
void TKivQueryBuilder::RestoreColumnsPaneHeight()
{
    const int height = StoredInt(PaneHeightKey);
    if (height <= 0)
        return;
    SetColumnsPaneHeight(height);
    FLastSavedColumnsPaneHeight = height;
    FDefColumnsPaneHeight = height;
    EnforceColumnsPaneBounds();
}

void TKivQueryBuilder::EnforceColumnsPaneBounds()
{
    // SetColumnsPaneHeight can lead to another layout pass and back into this method, so nested
    // calls return at once.
    if (FEnforcingPaneBounds || !FUnionPage)
        return;
    const int h = FUnionPage->height();
    if (h < MinSavedSize)
        return;
    const int max = h - 100;
    const int stored = StoredInt(PaneHeightKey);
    // The stored height is used when it fits, else three eighths of the page. With 350 stored and
    // a page 400 high, max is 300, so the target is 150; once the page grows to 600, max is 500
    // and the target is 350 again.
    const int target = stored > 0 && stored <= max ? stored : std::min(h * 3 / 8, max);
    const int current = FColumnsPaneHeight;
    // A height that fits is left alone unless this method forced it; a forced one goes on so it
    // can return to the stored height when there is room.
    if (current <= max && !(FForcedPaneHeight != 0 && current == FForcedPaneHeight))
        return;
    if (current == target)
        return;
    FEnforcingPaneBounds = true;
    // Clears the flag on every way out, including an exception; left set, it would disable the
    // check for good.
    const struct TReset
    {
        bool& Flag;
        ~TReset() { Flag = false; }
    } reset{FEnforcingPaneBounds};
    SetColumnsPaneHeight(target);
    FForcedPaneHeight = target;
    // Counting the forced height as saved keeps SaveSplitterPositions from storing it.
    FLastSavedColumnsPaneHeight = target;
}

void TKivQueryBuilder::ApplyDatabasePrefix()
{
    FObjectPrefixSkipping = FShowDatabasePrefix ? opsSkipNone : opsSkipAll;
}

void TKivQueryBuilder::SetShowDatabasePrefix(bool value)
{
    // Also ends the round trip with the switch: if SetChecked below reports a click,
    // PrefixSwitchClick arrives with the value already assigned and stops here.
    if (value == FShowDatabasePrefix)
        return;
    FShowDatabasePrefix = value;
    Store(PrefixKey, value ? QStringLiteral("1") : QStringLiteral("0"));
    ApplyDatabasePrefix();
    if (FDatabasePrefixCheckBox)
        FDatabasePrefixCheckBox->SetChecked(value);
    if (OnShowDatabasePrefixChanged.Assigned())
        OnShowDatabasePrefixChanged(this);
}

void TKivQueryBuilder::SetDatabasePrefixCaption(const QString& value)
{
    // Kept in the field as well, because the switch may not exist yet; CreateDatabasePrefixSwitch
    // applies it then.
    FDatabasePrefixCaption = value;
    if (FDatabasePrefixCheckBox)
        FDatabasePrefixCheckBox->SetCaption(value);
}

void TKivQueryBuilder::SetDatabasePrefixHint(const QString& value)
{
    FDatabasePrefixHint = value;
    if (FDatabasePrefixCheckBox)
        SetHintParts(FDatabasePrefixCheckBox, QString(), value);
}

void TKivQueryBuilder::CreateDatabasePrefixSwitch()
{
    if (FDatabasePrefixCheckBox || !FMetadataTree->parentWidget())
        return;
    auto* toggle = new TKivToggleSwitch(FTreePanel);
    toggle->SetCaption(FDatabasePrefixCaption);
    SetHintParts(toggle, QString(), FDatabasePrefixHint);
    toggle->SetChecked(FShowDatabasePrefix);
    // Connected after SetChecked, so setting the initial state cannot be taken for a user's click.
    toggle->SetOnClick(TNotifyEvent(this, &TKivQueryBuilder::PrefixSwitchClick));
    FTreePanel->layout()->addWidget(toggle);
    FDatabasePrefixCheckBox = toggle;
}

void TKivQueryBuilder::PrefixSwitchClick(TObject*)
{
    if (FDatabasePrefixCheckBox)
        SetShowDatabasePrefix(FDatabasePrefixCheckBox->Checked());
}

QAction* TKivQueryBuilder::PopupMenuAddItem(QMenu* parent, const QString& caption,
                                            const std::function<void()>& handler, bool isDefault,
                                            bool checked, bool enabled, QObject* data)
{
    QMenu* menu = parent ? parent : FPopupMenu;
    // For a separator the remaining arguments, handler and data included, are ignored.
    if (caption == QStringLiteral("-"))
        return menu->addSeparator();
    QAction* action = menu->addAction(caption);
    // An item passed as unchecked is not checkable at all, so clicking it never toggles a mark.
    action->setCheckable(checked);
    action->setChecked(checked);
    action->setEnabled(enabled);
    // Only the pointer is stored; the action does not own the object or keep it alive.
    if (data)
        action->setData(QVariant::fromValue(data));
    if (isDefault) {
        QFont font = action->font();
        font.setBold(true);
        action->setFont(font);
        menu->setDefaultAction(action);
    }
    // Calling an empty std::function would throw, so an item without a handler is left
    // unconnected. With this as context, the connection ends when the builder is destroyed.
    if (handler)
        connect(action, &QAction::triggered, this, [handler] { handler(); });
    return action;
}

QMenu* TKivQueryBuilder::BuildPopupMenu()
{
    // QMenu deletes the actions it owns here, so pointers from earlier PopupMenuAddItem calls must
    // not be kept across builds.
    FPopupMenu->clear();
    if (OnPopupMenuCompleted.Assigned())
        OnPopupMenuCompleted(this);
    return FPopupMenu;
}

void TKivQueryBuilder::ApplyLookAndFeelColors(const TKivQueryBuilderSkinColors* skin)
{
    const QPalette palette = this->palette();
    const QColor silver(0xC0, 0xC0, 0xC0);
    BorderColor = skin ? skin->GridLineColor : silver;
    Color = skin ? skin->ContentColor : palette.color(QPalette::Button);
    // BkColor, GridLineColor and LinkColor copy colours assigned earlier in this method, so those
    // assignments must stay ahead of them.
    BkColor = Color;
    TableColor = skin ? skin->EditorBackgroundColor : palette.color(QPalette::Base);
    SubqueriesTabColor = skin ? skin->DisabledEditorBackgroundColor : palette.color(QPalette::Button);
    GridColor = skin ? skin->ContentOddColor : palette.color(QPalette::Button);
    GridAlternateRowColor = skin ? std::optional<QColor>(skin->ContentEvenColor) : std::nullopt;
    GridFontColor = skin ? skin->ContentTextColor : palette.color(QPalette::Text);
    GridLineColor = BorderColor;
    LinkColor = GridFontColor;
    update();
}

void TKivQueryBuilder::RefreshMetadata()
{
    FMetadataContainer.BeginUpdate();
    // Ends the update on the early return and on exceptions too, so the container's update count
    // stays balanced.
    const struct TEnd
    {
        TKivMetadataContainer& Container;
        ~TEnd() { Container.EndUpdate(); }
    } end{FMetadataContainer};
    // Both checks come before Clear, so a missing provider leaves the previously loaded objects in
    // place.
    if (!SyntaxProvider)
        throw Exception(QStringLiteral("Syntax provider is not specified"));
    if (!MetadataProvider)
        throw Exception(QStringLiteral("Metadata provider is not specified"));
    FMetadataContainer.Clear();
    if (FMetadataContainer.DefaultDatabaseName().isEmpty())
        FMetadataContainer.SetDefaultDatabaseName(TKivSQLiteSyntaxProvider::DefaultDatabaseName());
    TDLSQLiteDatabase* connection = MetadataProvider->Connection();
    // Being disconnected is not an error; the container has been cleared by now and simply stays
    // empty.
    if (!connection || !connection->Connected())
        return;
    QStringList names;
    connection->GetDatabaseNames(names);
    for (const QString& name : names)
        MetadataProvider->LoadMetadataObjects(FMetadataContainer, QString(), name);
}
