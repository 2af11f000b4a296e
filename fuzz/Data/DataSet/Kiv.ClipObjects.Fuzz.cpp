// Fuzzes reading the clipboard's object carrier from JSON text that comes from outside
// the program: it gives a carrier or raises the program's own exception, never anything
// else, and a carrier it gives writes a text that reads back to the same carrier.
#include "Kiv.ClipObjects.h"
#include "Kiv.Data.Modules.h"
#include "Kiv.System.ModuleInit.h"
#include "Kiv.System.Modules.h"

#include <QString>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <string_view>
#include <vector>

namespace {

// The modules the carrier needs, running until the process ends.
class TCarrierModules
{
public:
    TCarrierModules()
    {
        Choose(KivSystemModules(), "Kiv.System.Rtti", FSystem);
        Choose(DlDataSetModules(), "Kiv.ClipObjects", FData);
        FSystemRunner.Initialize(FSystem);
        FDataRunner.Initialize(FData);
    }

private:
    static void Choose(std::span<const TModuleInit> list, std::string_view name,
                       std::vector<TModuleInit>& chosen)
    {
        for (const TModuleInit& module : list)
            if (name == module.Name)
                chosen.push_back(module);
    }

    std::vector<TModuleInit> FSystem; // outlive the runners, which point into them
    std::vector<TModuleInit> FData;
    TModuleRunner FSystemRunner;
    TModuleRunner FDataRunner;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const TCarrierModules modules;
    (void)modules;

    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    TOwned<TClipObjects> carrier;
    try {
        carrier = TClipObjects::FromCarrierText(text);
    } catch (const Exception&) {
        return 0;
    }
    if (!carrier)
        return 0;
    const QString written = carrier->ToCarrierText();
    const TOwned<TClipObjects> again = TClipObjects::FromCarrierText(written);
    if (!again || again->Items() != carrier->Items() || again->DatabaseAlias() != carrier->DatabaseAlias()) {
        std::fprintf(stderr, "carrier changed on its way back: %s\n", qUtf8Printable(written));
        std::abort();
    }
    return 0;
}
