// The model of the DDL tab: the SQL text the schema model holds for the selected object, or
// the whole schema of the current database when the selection is no schema object,
// optionally reformatted by the SQL parser. It knows no control. Main thread.
#pragma once

#include "Kiv.SQLite3.Metadata.h"
#include "Kiv.UI.ViewModel.h"

#include <QPointer>
#include <QString>

class TDorvaneDDLViewModel : public TViewModel
{
    Q_OBJECT
    Q_PROPERTY(QString DDL READ DDL WRITE SetDDL)
    Q_PROPERTY(QObject* CurrentObject READ CurrentObject WRITE SetCurrentObject)
    Q_PROPERTY(TDLSQLiteMetadata* CurrentMetadata READ CurrentMetadata WRITE SetCurrentMetadata)
    Q_PROPERTY(bool ShowFormatted READ ShowFormatted WRITE SetShowFormatted)

public:
    Q_INVOKABLE TDorvaneDDLViewModel();
    ~TDorvaneDDLViewModel() override;

    [[nodiscard]] const QString& DDL() const noexcept { return FDDL; }
    // Announces "DDL" when the text differs.
    void SetDDL(const QString& value);
    // Both held weakly: what a schema refresh frees reads as none.
    [[nodiscard]] QObject* CurrentObject() const noexcept { return FCurrentObject.data(); }
    void SetCurrentObject(QObject* value);
    [[nodiscard]] TDLSQLiteMetadata* CurrentMetadata() const noexcept { return FCurrentMetadata.data(); }
    void SetCurrentMetadata(TDLSQLiteMetadata* value);
    [[nodiscard]] bool ShowFormatted() const noexcept { return FShowFormatted; }
    void SetShowFormatted(bool value);

    // The schema model was read again: its texts may have changed under the same selection.
    Q_INVOKABLE void MetadataAfterRefresh(TObject* Sender);

private:
    void UpdateDDL();

    QString FDDL;
    QPointer<QObject> FCurrentObject;
    QPointer<TDLSQLiteMetadata> FCurrentMetadata;
    bool FShowFormatted = false;
};

// The text shown for an object whose SQL does not parse while formatting is on: the
// parser's message as "-- " comment lines, an empty line, then the text as stored.
[[nodiscard]] QString UnformattedDDLWithMessage(const QString& ddl, const QString& message);

// Module step: makes the DDL tab one of the main window's tabs. Main thread.
void InitializeDDLViewModel();
void FinalizeDDLViewModel();
