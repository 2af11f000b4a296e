// The SQL log's view: the result grid over the log's rows, read only and sortable, with a
// button that clears the log. Built in code; laid out from the layout metrics.
#pragma once

#include "Kiv.UI.ViewPanel.Vcl.h"

#include "Kiv.Data.DataLink.h"

class TKivButton;
class TSQLiteDBGrid;

class TDorvaneLogView : public TViewPanel
{
    Q_OBJECT
    Q_PROPERTY(bool ShowCellHints READ ShowCellHints WRITE SetShowCellHints)
    Q_PROPERTY(TNotifyEvent OnClear READ OnClear WRITE SetOnClear)

public:
    explicit TDorvaneLogView(QWidget* parent = nullptr);
    ~TDorvaneLogView() override;

    [[nodiscard]] TDataSource* DataSource() { return &FDataSource; }
    [[nodiscard]] bool ShowCellHints() const;
    void SetShowCellHints(bool value);
    [[nodiscard]] TNotifyEvent OnClear() const { return FOnClear; }
    void SetOnClear(const TNotifyEvent& value) { FOnClear = value; }

    [[nodiscard]] TSQLiteDBGrid* Grid() const { return FGrid; }
    [[nodiscard]] TKivButton* ClearButton() const { return FClearButton; }

    void UpdateLayout() override;

private:
    void ClearButtonClick(TObject* Sender);

    TDataSource FDataSource;
    TKivPanel* FPanel;
    TKivPanel* FBottomPanel;
    TSQLiteDBGrid* FGrid;
    TKivButton* FClearButton;
    TNotifyEvent FOnClear;
};
