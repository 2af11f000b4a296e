// A placement store for the suites that show forms: the lines live in the test, shared by
// every request of the service locator.
#pragma once

#include "Kiv.UI.FormPlacement.Intf.h"
#include "Kiv.UI.FormPlacement.h"

#include "Kiv.System.Services.h"

#include <QStringList>

#include <memory>

class TFakePlacements : public IPlacementSettings
{
public:
    [[nodiscard]] QStringList GetPlacements() const override { return Placements; }
    void SetPlacements(const QStringList& value) override { Placements = value; }

    // The text stored under key, empty when none.
    [[nodiscard]] QString Line(const QString& key) const
    {
        for (const QString& line : Placements)
            if (line.startsWith(key + u'='))
                return line.mid(key.size() + 1);
        return {};
    }

    QStringList Placements;
};

// Registers one shared store with the service locator (whose module must be initialized).
inline std::shared_ptr<TFakePlacements> RegisterFakePlacements()
{
    class TFactory : public TServiceFactoryOf<TFakePlacements, IPlacementSettings>
    {
    public:
        explicit TFactory(std::shared_ptr<TFakePlacements> store) : FStore(std::move(store)) {}
        [[nodiscard]] std::shared_ptr<IInterface> CreateService() override { return AsInterface(FStore); }

    private:
        std::shared_ptr<TFakePlacements> FStore;
    };
    auto store = std::make_shared<TFakePlacements>();
    RegisterServiceFactory(std::unique_ptr<TServiceFactory, TObjectDeleter>(new TFactory(store)));
    return store;
}

// A placement record with a state and a normal rectangle.
inline TWindowPlacement PlacementRecord(int showCmd, const QRect& normal)
{
    TWindowPlacement p;
    p.ShowCmd = showCmd;
    p.SetNormalRect(normal);
    return p;
}
