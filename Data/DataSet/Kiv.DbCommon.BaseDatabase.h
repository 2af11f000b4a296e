// What every connection offers, ours to SQLite files and those to foreign sources alike:
// transactions, asking whether a table or view exists and dropping it, and the alias
// shown for it. Tools hold this base and work with either kind.
#pragma once

#include "Kiv.System.Method.h"
#include "Kiv.System.ValidObject.h"

#include <QObject>
#include <QString>

// A connection component; free it through Free(). Main thread. It carries a validity
// marker so that holders can ask whether it still lives.
class TBaseDatabase : public QObject, public TValidObject
{
    Q_OBJECT
    Q_PROPERTY(QString AliasName READ AliasName WRITE SetAliasName)
    Q_PROPERTY(TNotifyEvent OnRenameAlias READ OnRenameAlias WRITE SetOnRenameAlias)

public:
    TBaseDatabase();
    ~TBaseDatabase() override;

    // The display name of the connection.
    [[nodiscard]] QString AliasName() const { return FAliasName; }
    // Stores a text that differs (letter case counts) and fires OnRenameAlias with this
    // connection as sender; an equal text changes nothing.
    void SetAliasName(const QString& value);

    [[nodiscard]] TNotifyEvent OnRenameAlias() const { return FOnRenameAlias; }
    void SetOnRenameAlias(const TNotifyEvent& value) { FOnRenameAlias = value; }

    [[nodiscard]] virtual bool InTransaction() const = 0;
    virtual void BeginTransaction() = 0;
    virtual void Commit() = 0;
    virtual void Rollback() = 0;
    [[nodiscard]] virtual bool TableExists(const QString& tableName) = 0;
    virtual void DropTable(const QString& tableName) = 0;
    virtual void DropView(const QString& viewName) = 0;

private:
    QString FAliasName;
    TNotifyEvent FOnRenameAlias;
};
