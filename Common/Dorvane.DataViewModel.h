// The model of the Data tab: one table data set over the table or view selected in the
// object tree, reopened when the selection changes and refreshed in place (sort, position
// and current record kept) whenever the database changes. Changes are found by comparing
// the connection's version values every 100 ms; the check itself runs no statement. It
// knows no control; everything runs on the main thread.
#pragma once

#include "Kiv.SQLite3.DataTypes.Storage.h"
#include "Kiv.System.Method.h"
#include "Kiv.System.SysUtils.h"
#include "Kiv.System.Variants.h"
#include "Kiv.UI.ViewModel.h"

#include <QPointer>
#include <QString>

#include <cstdint>
#include <memory>
#include <vector>

class IAsync;
class TDLTable;

class TDorvaneDataViewModel : public TViewModel
{
    Q_OBJECT
    Q_PROPERTY(QObject* CurrentObject READ CurrentObject WRITE SetCurrentObject)
    Q_PROPERTY(bool ShowImages READ ShowImages WRITE SetShowImages)
    Q_PROPERTY(bool ShowRowID READ ShowRowID WRITE SetShowRowID)
    Q_PROPERTY(bool ShowRecordNumbers READ ShowRecordNumbers WRITE SetShowRecordNumbers)
    Q_PROPERTY(bool ShowRecordCount READ ShowRecordCount WRITE SetShowRecordCount)
    Q_PROPERTY(int MaxBlobSize READ MaxBlobSize WRITE SetMaxBlobSize)
    Q_PROPERTY(TNumTimeType NumTimeType READ NumTimeType WRITE SetNumTimeType)
    Q_PROPERTY(QString BooleanValues READ BooleanValues WRITE SetBooleanValues)
    Q_PROPERTY(TNotifyEvent OnBeforeRefresh MEMBER OnBeforeRefresh)
    Q_PROPERTY(TNotifyEvent OnAfterRefresh MEMBER OnAfterRefresh)

public:
    Q_INVOKABLE TDorvaneDataViewModel();
    // The same on a given job service, which then runs the change poll and the queued
    // refreshes (tests drive them by hand).
    explicit TDorvaneDataViewModel(std::shared_ptr<IAsync> async);
    ~TDorvaneDataViewModel() override;

    // The rows shown; owned by the model, keyset paging on.
    [[nodiscard]] TDLTable* DataSet() const noexcept { return FDataSet.get(); }

    // The selected object, held weakly: an object freed by a schema refresh reads as none.
    [[nodiscard]] QObject* CurrentObject() const noexcept { return FCurrentObject.data(); }
    // A schema item opens (deferred); no object closes the rows; any other object leaves
    // them as they are.
    void SetCurrentObject(QObject* value);

    // Setting changes below refresh the rows (deferred) while they are open and browsing.
    [[nodiscard]] bool ShowImages() const noexcept { return FShowImages; }
    void SetShowImages(bool value);
    // The rows' rowid column, as the settings bind it (the rows themselves are not an object
    // a binding can reach); open rows reopen with or without it.
    [[nodiscard]] bool ShowRowID() const;
    void SetShowRowID(bool value);
    [[nodiscard]] bool ShowRecordNumbers() const noexcept { return FShowRecordNumbers; }
    // Its refresh reopens the rows, so the number column comes or goes.
    void SetShowRecordNumbers(bool value);
    [[nodiscard]] bool ShowRecordCount() const noexcept { return FShowRecordCount; }
    // The count is never taken on the main thread: the first rows show before it arrives.
    void SetShowRecordCount(bool value);
    [[nodiscard]] int MaxBlobSize() const noexcept { return FMaxBlobSize; }
    void SetMaxBlobSize(int value);
    [[nodiscard]] TNumTimeType NumTimeType() const noexcept { return FNumTimeType; }
    void SetNumTimeType(TNumTimeType value);
    [[nodiscard]] const QString& BooleanValues() const noexcept { return FBooleanValues; }
    void SetBooleanValues(const QString& value);

    // --- Handlers bound by name ------------------------------------------------------
    // Refreshes the rows now (the Refresh button).
    Q_INVOKABLE void Refresh(TObject* Sender);
    // The open-database list changed: checks for changes at once when Sender is the
    // schema model of the rows' connection.
    Q_INVOKABLE void MetadataChange(TObject* Sender);
    // The type mappings changed: the next refresh reopens the rows.
    Q_INVOKABLE void TypeMappingsChanged(TObject* Sender);

    TNotifyEvent OnBeforeRefresh;
    TNotifyEvent OnAfterRefresh;

private:
    [[nodiscard]] bool IsBrowsing() const;
    void OpenCurrentObject();
    void OpenTable();
    void RequestRefresh();
    void RetryRefreshLater();
    void QueuedRefresh();
    void RunRefresh();
    void RefreshOpenDataSet(const QString& keyFields, const std::vector<TVariant>& keyValues, int recNo,
                            bool counted, const QString& schemaVersion);
    bool Poll();
    void CheckForChanges();

    TOwned<TDLTable> FDataSet;
    QPointer<QObject> FCurrentObject;
    bool FShowImages = false;
    bool FRefreshPending = false;
    bool FRefreshing = false;
    bool FShowRecordNumbers = false;
    QString FLastSchemaVersion;
    QString FLastDataVersion;
    std::int64_t FLastChanges = 0;
    int FMaxBlobSize = 0;
    TNumTimeType FNumTimeType = ntJulianDay;
    QString FBooleanValues;
    bool FTypeMappingsChanged = false;
    std::shared_ptr<IAsync> FAsync;
    bool FShowRecordNumbersChanged = false;
    bool FShowRecordCount = false;
};

// Makes the Data tab one of the main window's tabs. Called by the module that registers the
// tab's view factory: a tab without a view would show nothing. Main thread.
void RegisterDataWorkspaceTab();
