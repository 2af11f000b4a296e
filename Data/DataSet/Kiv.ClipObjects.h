// The carrier of copied schema objects on the clipboard: the objects' texts and the alias
// of the database they were copied from. Registered by name so the clipboard reader can
// recreate it from its persisted form.
#pragma once

#include "Kiv.System.SysUtils.h"

#include <QObject>
#include <QStringList>

// Free it through Free(). Main thread.
class TClipObjects : public QObject, public TObject
{
    Q_OBJECT
    Q_PROPERTY(QStringList Items READ Items WRITE SetItems)
    Q_PROPERTY(QString DatabaseAlias READ DatabaseAlias WRITE SetDatabaseAlias)

public:
    // The owner is not kept: the carrier is freed by whoever made or read it.
    Q_INVOKABLE explicit TClipObjects(QObject* owner = nullptr);
    ~TClipObjects() override;

    // The copied objects' texts, in selection order.
    [[nodiscard]] QStringList Items() const { return FItems; }
    void SetItems(const QStringList& value) { FItems = value; }

    [[nodiscard]] QString DatabaseAlias() const { return FDatabaseAlias; }
    void SetDatabaseAlias(const QString& value) { FDatabaseAlias = value; }

private:
    QStringList FItems;
    QString FDatabaseAlias;
};

// Module steps: register and unregister the class by name (reflection must be started).
// Main thread.
void InitializeClipObjects();
void FinalizeClipObjects();
