// The carrier of copied schema objects on the clipboard: the objects' texts and the alias
// of the database they were copied from. Registered by name so the clipboard reader can
// recreate it from its persisted form, which is its JSON object form.
#pragma once

#include "Kiv.System.SysUtils.h"

#include <QObject>
#include <QString>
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

    // The carrier text put on the clipboard: the carrier's JSON object form (pure ASCII).
    [[nodiscard]] QString ToCarrierText() const;
    // A carrier read back from its text. The text comes from outside the program, so it
    // only ever fills a new TClipObjects, whatever class it names. Throws Exception
    // "The clipboard holds no copied objects" for a text that is not JSON, and the
    // reading errors of the JSON object form (e.g. "Class type mismatch in
    // JSONToObject") for JSON of another shape.
    [[nodiscard]] static TOwned<TClipObjects> FromCarrierText(const QString& text);

private:
    QStringList FItems;
    QString FDatabaseAlias;
};

// Module steps: register and unregister the class by name (reflection must be started).
// Main thread.
void InitializeClipObjects();
void FinalizeClipObjects();
