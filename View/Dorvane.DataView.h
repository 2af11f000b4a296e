// The Data tab's view: the selected table's rows in the result grid, or as text, under a
// bar with a record navigator, a Refresh button, the load progress and a status label. It
// knows no view model; everything passes through its published properties, events and
// methods. Main thread.
#pragma once

#include "Kiv.UI.ViewPanel.Vcl.h"

#include "Dorvane.MetadataList.h"
#include "Kiv.Button.h"
#include "Kiv.Graphics.Font.h"
#include "Kiv.System.Method.h"

#include <QPointer>

#include <cstdint>
#include <memory>
#include <span>

class QByteArray;
class QPlainTextEdit;
class QTimer;
class TDataSet;
class TDataSource;
class TField;
class TJsonbVerdictCache;
class TKivDBNavigator;
class TKivLabel;
class TKivOperationProgress;
class TKivPanel;
class TSQLiteDBGrid;
class TVariant;
// Declared with the settings; their members are not visible here, as the dock layout's
// text alignment uses the same member names.
enum TShowResults : std::uint8_t;
enum TKivHorzAlignment : std::uint8_t;
enum TKivVertAlignment : std::uint8_t;

// Whether a label of labelOuterWidth (margins included) fits beside the bar's visible
// left-aligned controls (their outer widths) in a bar barClientWidth wide.
[[nodiscard]] bool StatusLabelFits(int barClientWidth, std::span<const int> leftOuterWidths,
                                   int labelOuterWidth);

// The progress text of a load that has read rowsRead rows; negative while it is scanning.
[[nodiscard]] QString LoadProgressText(std::int64_t rowsRead);

// False for bytes no engine takes as JSONB: the header of the first element must declare
// a known type and a payload that ends exactly where the bytes end (a type without a
// payload declaring none). True says only that the engine has to be asked.
[[nodiscard]] bool MayBeJsonb(const QByteArray& bytes);

class TDorvaneDataView : public TViewPanel
{
    Q_OBJECT
    Q_PROPERTY(bool CellAutoHeight READ CellAutoHeight WRITE SetCellAutoHeight)
    Q_PROPERTY(bool CellSelect READ CellSelect WRITE SetCellSelect)
    Q_PROPERTY(
        bool HighlightSuspiciousValues READ HighlightSuspiciousValues WRITE SetHighlightSuspiciousValues)
    Q_PROPERTY(bool ImmediateEditor READ ImmediateEditor WRITE SetImmediateEditor)
    Q_PROPERTY(bool ShowCellHints READ ShowCellHints WRITE SetShowCellHints)
    Q_PROPERTY(bool ShowFilter READ ShowFilter WRITE SetShowFilter)
    Q_PROPERTY(bool ShowHyperlinks READ ShowHyperlinks WRITE SetShowHyperlinks)
    Q_PROPERTY(bool ShowImages READ ShowImages WRITE SetShowImages)
    Q_PROPERTY(bool ShowNullValues READ ShowNullValues WRITE SetShowNullValues)
    Q_PROPERTY(bool ShowEditButtons READ ShowEditButtons WRITE SetShowEditButtons)
    Q_PROPERTY(TKivHorzAlignment HorzAlignment READ HorzAlignment WRITE SetHorzAlignment)
    Q_PROPERTY(TKivVertAlignment VertAlignment READ VertAlignment WRITE SetVertAlignment)
    Q_PROPERTY(TMetadataList* MetadataList READ MetadataList WRITE SetMetadataList)
    Q_PROPERTY(TFont* EditorFont READ EditorFont WRITE SetEditorFont)
    Q_PROPERTY(bool ShowJsonbAsText READ ShowJsonbAsText WRITE SetShowJsonbAsText)
    Q_PROPERTY(bool FormatJsonbText READ FormatJsonbText WRITE SetFormatJsonbText)
    Q_PROPERTY(TShowResults ShowResults READ ShowResults WRITE SetShowResults)
    Q_PROPERTY(int MaxTextSize READ MaxTextSize WRITE SetMaxTextSize)
    Q_PROPERTY(TKivButton* RefreshButton READ RefreshButton WRITE SetRefreshButton)
    Q_PROPERTY(TNotifyEvent OnGridDblClick READ OnGridDblClick WRITE SetOnGridDblClick)

public:
    // Builds the view inside owner (the tab's container).
    explicit TDorvaneDataView(QWidget* owner);
    ~TDorvaneDataView() override;

    // The grid's display options, as the settings bind them.
    [[nodiscard]] bool CellAutoHeight() const;
    void SetCellAutoHeight(bool value);
    [[nodiscard]] bool CellSelect() const;
    void SetCellSelect(bool value);
    [[nodiscard]] bool HighlightSuspiciousValues() const;
    void SetHighlightSuspiciousValues(bool value);
    [[nodiscard]] bool ImmediateEditor() const;
    void SetImmediateEditor(bool value);
    [[nodiscard]] bool ShowCellHints() const;
    void SetShowCellHints(bool value);
    [[nodiscard]] bool ShowFilter() const;
    void SetShowFilter(bool value);
    [[nodiscard]] bool ShowHyperlinks() const;
    void SetShowHyperlinks(bool value);
    [[nodiscard]] bool ShowImages() const;
    void SetShowImages(bool value);
    [[nodiscard]] bool ShowNullValues() const;
    void SetShowNullValues(bool value);
    [[nodiscard]] bool ShowEditButtons() const;
    void SetShowEditButtons(bool value);
    [[nodiscard]] TKivHorzAlignment HorzAlignment() const;
    void SetHorzAlignment(TKivHorzAlignment value);
    [[nodiscard]] TKivVertAlignment VertAlignment() const;
    void SetVertAlignment(TKivVertAlignment value);
    [[nodiscard]] TMetadataList* MetadataList() const;
    void SetMetadataList(TMetadataList* value);
    // Not owned; the text results take the font's current form.
    [[nodiscard]] TFont* EditorFont() const noexcept { return FEditorFont.data(); }
    void SetEditorFont(TFont* value);

    // JSONB blobs shown as their JSON text (indented with FormatJsonbText); a change asks
    // every cell text anew without reopening the rows.
    [[nodiscard]] bool ShowJsonbAsText() const noexcept { return FShowJsonbAsText; }
    void SetShowJsonbAsText(bool value);
    [[nodiscard]] bool FormatJsonbText() const noexcept { return FFormatJsonbText; }
    void SetFormatJsonbText(bool value);
    [[nodiscard]] TShowResults ShowResults() const noexcept { return FShowResults; }
    void SetShowResults(TShowResults value);
    // The text results' limit in mebibytes.
    [[nodiscard]] int MaxTextSize() const noexcept { return FMaxTextSize; }
    void SetMaxTextSize(int value);

    // Between the model's rows and the grid and navigator; owned by the view.
    [[nodiscard]] TDataSource* DataSource() const noexcept { return FDataSource.get(); }
    [[nodiscard]] TKivButton* RefreshButton() const noexcept { return FRefreshButton; }
    void SetRefreshButton(TKivButton* value) { FRefreshButton = value; }
    [[nodiscard]] TNotifyEvent OnGridDblClick() const { return FOnGridDblClick; }
    void SetOnGridDblClick(const TNotifyEvent& value) { FOnGridDblClick = value; }

    // The parts, for the window's layout and for tests.
    [[nodiscard]] TSQLiteDBGrid* Grid() const noexcept { return FGrid; }
    [[nodiscard]] TKivDBNavigator* Navigator() const noexcept { return FNavigator; }
    [[nodiscard]] TKivOperationProgress* Progress() const noexcept { return FProgress; }
    [[nodiscard]] TKivLabel* StateLabel() const noexcept { return FStateLabel; }
    [[nodiscard]] TKivPanel* TopPanel() const noexcept { return FTopPanel; }
    [[nodiscard]] TKivPanel* GridResultsPanel() const noexcept { return FGridResultsPanel; }
    [[nodiscard]] QPlainTextEdit* TextResults() const noexcept { return FTextResults; }

    // Around a refresh of the rows: the grid's scroll position is saved before and put back
    // once the grid has taken the refreshed rows.
    Q_INVOKABLE void RefreshBegins(TObject* sender);
    Q_INVOKABLE void RefreshEnds(TObject* sender);
    Q_INVOKABLE void RestoreScrollLater();
    // The loads of dataSet report in the progress panel, whose Stop ends them.
    Q_INVOKABLE void ShowProgressFor(TDataSet* dataSet);

    [[nodiscard]] QWidget* GetDefaultControl() const override;
    void UpdateLayout() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void LayoutMetricsChanged(TObject* sender, const QString& propertyName);
    void UpdateStateLabelVisibility();
    void UpdateVisiblePart();
    void FillTextResults();
    void DataSourceStateChange();
    void GetBlobDisplayText(TField* field, const TVariant& value, bool needText, QString& text,
                            bool& handled);
    void NavigatorButtonClick(int index, bool& proceed);

    TKivPanel* FGridResultsPanel = nullptr;
    QPlainTextEdit* FTextResults = nullptr;
    TKivPanel* FTopPanel = nullptr;
    TSQLiteDBGrid* FGrid = nullptr;
    int FSavedScrollPosition = -1;
    QTimer* FScrollRestoreTimer = nullptr; // child, made on first use
    bool FShowJsonbAsText = false;
    bool FFormatJsonbText = false;
    std::unique_ptr<TJsonbVerdictCache> FJsonbVerdicts;
    TKivDBNavigator* FNavigator = nullptr;
    std::unique_ptr<TDataSource> FDataSource;
    TShowResults FShowResults;
    int FMaxTextSize = 1;
    TNotifyEvent FOnGridDblClick;
    TKivButton* FRefreshButton = nullptr;
    TKivLabel* FStateLabel = nullptr;
    TKivOperationProgress* FProgress = nullptr;
    QPointer<TFont> FEditorFont; // not owned
    bool FObservingMetrics = false;
};
