// Open databases for the main window's tests: the modules an opened database needs, the
// settings object as the services, the system engine, a temporary folder and an
// open-database list. The settings class stays out of this header: its alignment names
// clash with the widget wrappers' in one translation unit.
#pragma once

#include "Dorvane.MetadataList.h"

#include <QString>

#include <memory>

class TMainViewDatabases
{
public:
    TMainViewDatabases();
    ~TMainViewDatabases();

    // False when the system engine cannot be loaded here.
    [[nodiscard]] bool EngineLoaded() const noexcept;
    [[nodiscard]] TMetadataList* List() const noexcept;
    // The settings object, as a QObject for binding by name.
    [[nodiscard]] QObject* Settings() const noexcept;
    // A new database file made by sql, closed again.
    QString MakeFile(const QString& name, const QString& sql = QString());
    [[nodiscard]] QString Path(const QString& name) const;
    TDLSQLiteMetadata* Open(const QString& file, const QString& alias);
    // The table, view or virtual table of that name, or null.
    [[nodiscard]] static TObject* Find(TDLSQLiteMetadata* model, const QString& name);

private:
    struct TState;
    std::unique_ptr<TState> F;
};
