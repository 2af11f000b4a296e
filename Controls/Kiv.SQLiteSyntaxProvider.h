// The SQLite dialect the query builder writes names in: which characters quote an
// identifier (brackets unless the host chooses double quotes) and the default database.
#pragma once

#include <QObject>
#include <QString>

class TKivSQLiteSyntaxProvider : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString QuoteBegin READ QuoteBegin WRITE SetQuoteBegin)
    Q_PROPERTY(QString QuoteEnd READ QuoteEnd WRITE SetQuoteEnd)

public:
    explicit TKivSQLiteSyntaxProvider(QObject* owner = nullptr) : QObject(owner) {}

    [[nodiscard]] const QString& QuoteBegin() const noexcept { return FQuoteBegin; }
    void SetQuoteBegin(const QString& value) { FQuoteBegin = value; }
    [[nodiscard]] const QString& QuoteEnd() const noexcept { return FQuoteEnd; }
    void SetQuoteEnd(const QString& value) { FQuoteEnd = value; }
    // The database an unqualified name belongs to.
    [[nodiscard]] static QString DefaultDatabaseName() { return QStringLiteral("main"); }

private:
    QString FQuoteEnd = QStringLiteral("]");
    QString FQuoteBegin = QStringLiteral("[");
};
