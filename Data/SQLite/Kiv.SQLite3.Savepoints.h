// The stack of savepoints a connection learned from the SQL it executed, newest last.
#pragma once

#include <QString>
#include <QStringList>

// Names compare ignoring the case of ASCII letters; duplicates are kept and the newest
// one counts. The connection's thread only.
class TSavepointList
{
public:
    void Savepoint(const QString& Name) { FItems.append(Name); }
    // Removes the newest entry named Name and every later one; an unknown name does nothing.
    void Release(const QString& Name);
    // An empty name clears the list; otherwise removes every entry after the newest one
    // named Name and keeps that one (ROLLBACK TO leaves it open).
    void Rollback(const QString& Name);
    void Clear() noexcept { FItems.clear(); }

    [[nodiscard]] int Count() const noexcept { return int(FItems.size()); }
    [[nodiscard]] const QString& operator[](int index) const { return FItems.at(index); }
    [[nodiscard]] const QStringList& Items() const noexcept { return FItems; }

private:
    [[nodiscard]] qsizetype LastIndexOf(const QString& Name) const;

    QStringList FItems;
};
