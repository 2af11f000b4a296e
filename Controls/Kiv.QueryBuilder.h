// The program's own visual query builder, as much of it as the host view needs: a
// metadata tree with the "main." prefix switch below it, one union page holding the
// diagram area and the columns pane with its criteria grid, a popup menu the host adds
// to, skin colours, and the layout it remembers in the key-value store (tree width, pane
// height, the ten criteria-column widths). Writes happen only when a value changed and
// never while the builder is smaller than 200 x 200. Main thread only.
#pragma once

#include "Kiv.SQLiteMetaProvider.h"
#include "Kiv.SQLiteSyntaxProvider.h"

#include "Kiv.KeyValueSettings.Intf.h"
#include "Kiv.System.Method.h"
#include "Kiv.ToggleSwitch.h"

#include <QColor>
#include <QPointer>
#include <QWidget>

#include <array>
#include <functional>
#include <memory>
#include <optional>

class QMenu;
class QAction;
class QSplitter;
class QTableWidget;
class QTreeWidget;

enum TObjectPrefixSkipping
{
    opsSkipNone,
    opsSkipAll
};

// The skin's colours the builder takes; without a skin it uses its fixed set.
struct TKivQueryBuilderSkinColors
{
    QColor GridLineColor;
    QColor ContentColor;
    QColor EditorBackgroundColor;
    QColor DisabledEditorBackgroundColor;
    QColor ContentOddColor;
    QColor ContentEvenColor;
    QColor ContentTextColor;
};

class TKivQueryBuilder : public QWidget, public TObject
{
    Q_OBJECT

public:
    // The criteria grid: the toolbar column, then these ten.
    static constexpr int CriteriaColumns = 10;
    // Below this size in either direction nothing of the layout is stored.
    static constexpr int MinSavedSize = 200;

    explicit TKivQueryBuilder(QWidget* parent = nullptr);
    ~TKivQueryBuilder() override;

    // The store; the registered key-value settings when none is given.
    void SetKeyValueStore(std::shared_ptr<IKeyValueSettings> store) { FStore = std::move(store); }

    [[nodiscard]] QTreeWidget* MetadataTree() const noexcept { return FMetadataTree; }
    [[nodiscard]] QTableWidget* CriteriaGrid() const noexcept { return FCriteriaGrid; }
    // The active union page once its controls exist.
    [[nodiscard]] QWidget* ActiveUnionPage() const noexcept { return FUnionPage; }
    [[nodiscard]] TKivToggleSwitch* DatabasePrefixSwitch() const noexcept { return FDatabasePrefixCheckBox; }
    [[nodiscard]] QMenu* PopupMenu() const noexcept { return FPopupMenu; }

    [[nodiscard]] int TreeWidth() const noexcept { return FTreeWidth; }
    void SetTreeWidth(int value);
    [[nodiscard]] int ColumnsPaneHeight() const noexcept { return FColumnsPaneHeight; }
    void SetColumnsPaneHeight(int value);
    [[nodiscard]] int DefColumnsPaneHeight() const noexcept { return FDefColumnsPaneHeight; }
    void SetDefColumnsPaneHeight(int value) noexcept { FDefColumnsPaneHeight = value; }
    // The select-list option widths of the ten criteria columns, in their order.
    [[nodiscard]] int ColumnOptionWidth(int column) const { return FColumnOptions.at(std::size_t(column)); }
    void SetColumnOptionWidth(int column, int width) { FColumnOptions.at(std::size_t(column)) = width; }
    [[nodiscard]] TObjectPrefixSkipping ObjectPrefixSkipping() const noexcept
    {
        return FObjectPrefixSkipping;
    }

    [[nodiscard]] bool ShowDatabasePrefix() const noexcept { return FShowDatabasePrefix; }
    // Stores "QueryBuilder.ShowDatabasePrefix" as "1" or "0" and tells
    // OnShowDatabasePrefixChanged, only when the value changes.
    void SetShowDatabasePrefix(bool value);
    [[nodiscard]] const QString& DatabasePrefixCaption() const noexcept { return FDatabasePrefixCaption; }
    void SetDatabasePrefixCaption(const QString& value);
    [[nodiscard]] const QString& DatabasePrefixHint() const noexcept { return FDatabasePrefixHint; }
    void SetDatabasePrefixHint(const QString& value);

    // Adds an item under parent (the popup itself when null); "-" adds a separator.
    QAction* PopupMenuAddItem(QMenu* parent, const QString& caption, const std::function<void()>& handler,
                              bool isDefault, bool checked, bool enabled, QObject* data = nullptr);
    // Empties the popup, lets the host fill it (OnPopupMenuCompleted) and answers it.
    QMenu* BuildPopupMenu();

    // The colours: from the skin, or the fixed set for none.
    void ApplyLookAndFeelColors(const TKivQueryBuilderSkinColors* skin);
    QColor BorderColor, Color, BkColor, TableColor, SubqueriesTabColor, GridColor, GridLineColor,
        GridFontColor, LinkColor;
    std::optional<QColor> GridAlternateRowColor;

    TKivSQLiteSyntaxProvider* SyntaxProvider = nullptr;     // observed
    TKivSQLiteMetadataProvider* MetadataProvider = nullptr; // observed
    [[nodiscard]] TKivMetadataContainer& MetadataContainer() noexcept { return FMetadataContainer; }
    // Reloads every database of the connection into the container. Raises "Syntax
    // provider is not specified" or "Metadata provider is not specified".
    void RefreshMetadata();

    void ResizeColumns();
    void SaveColumnWidths();
    void SaveSplitterPositions();
    void RestoreColumnsPaneHeight();
    // Keeps the columns pane at least 100 pixels below the page's top, without writing a
    // forced height to the store.
    void EnforceColumnsPaneBounds();
    // Window creation restores the layout and makes the switch; destruction saves them.
    void CreateWnd();
    void DestroyWnd();

    TNotifyEvent OnPopupMenuCompleted;
    TNotifyEvent OnShowDatabasePrefixChanged;

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    [[nodiscard]] std::shared_ptr<IKeyValueSettings> Store() const;
    [[nodiscard]] QString Stored(const QString& key) const;
    [[nodiscard]] int StoredInt(const QString& key) const;
    void Store(const QString& key, const QString& value) const;
    [[nodiscard]] bool CanSaveLayout() const { return height() >= MinSavedSize && width() >= MinSavedSize; }
    void RestoreColumnWidths();
    void RestoreSplitterPositions();
    void ApplyDatabasePrefix();
    void CreateDatabasePrefixSwitch();
    void ApplyColumnWidths();
    void PrefixSwitchClick(TObject* Sender);

    int FLastSavedTreeWidth = 0;
    int FLastSavedColumnsPaneHeight = 0;
    QString FLastSavedColumnWidths;
    bool FExpressionWidthRestored = false;
    bool FEnforcingPaneBounds = false;
    int FForcedPaneHeight = 0;
    bool FShowDatabasePrefix = false;
    QString FDatabasePrefixCaption;
    QString FDatabasePrefixHint;
    QPointer<TKivToggleSwitch> FDatabasePrefixCheckBox; // exists while the window does
    bool FWindowCreated = false;

    std::shared_ptr<IKeyValueSettings> FStore;
    QSplitter* FMainSplitter = nullptr;    // child
    QWidget* FTreePanel = nullptr;         // child: the tree and the switch
    QTreeWidget* FMetadataTree = nullptr;  // child
    QWidget* FUnionPage = nullptr;         // child
    QSplitter* FPageSplitter = nullptr;    // child: diagram above, columns pane below
    QTableWidget* FCriteriaGrid = nullptr; // child
    QMenu* FPopupMenu = nullptr;           // child
    int FTreeWidth = 200;
    int FColumnsPaneHeight = 150;
    int FDefColumnsPaneHeight = 150;
    std::array<int, CriteriaColumns> FColumnOptions{};
    TObjectPrefixSkipping FObjectPrefixSkipping = opsSkipAll;
    TKivMetadataContainer FMetadataContainer;
};
