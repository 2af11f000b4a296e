// The main view model's open road on real files: the modules it needs with the object
// editor's window library (so the alias prompt is the real dialog), the settings, the
// system engine under the driver that keeps automatic extensions, a private home and a
// folder for the files. The settings class stays out of this header: its names clash with
// the widget wrappers' in one translation unit.
#pragma once

#include "Dorvane.BaseSettings.Intf.h"
#include "Dorvane.MainViewModel.h"

#include <QString>
#include <QStringList>

#include <memory>

class TOpenRoad
{
public:
    TOpenRoad();
    ~TOpenRoad();
    TOpenRoad(const TOpenRoad&) = delete;
    TOpenRoad& operator=(const TOpenRoad&) = delete;

    // False when the system engine cannot be loaded here.
    [[nodiscard]] bool EngineLoaded() const noexcept;
    [[nodiscard]] TDorvaneMainViewModel& VM() const noexcept;
    [[nodiscard]] IDorvaneBaseSettings& Settings() const noexcept;
    // A new database file made by sql in the test's folder (or its sub-folder), closed.
    QString MakeFile(const QString& name, const QString& sql = QString());
    [[nodiscard]] QString Path(const QString& name) const;
    // The aliases of the open databases, in list order.
    [[nodiscard]] QStringList Aliases() const;
    // The alias of the database open on that file, or empty.
    [[nodiscard]] QString AliasOf(const QString& file) const;

private:
    struct TState;
    std::unique_ptr<TState> F;
};
