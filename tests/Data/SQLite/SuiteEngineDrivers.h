// The real engines loaded through the driver once per test suite: loading is cheap, but
// unloading SQLCipher's crypto library again and again is not.
#pragma once

#include "Kiv.SQLite3.Driver.h"

#include <QString>

#include <map>
#include <string>

class TSuiteEngineDrivers
{
public:
    // The loaded driver of the engine, or null (the test should skip) when it is absent.
    static TSQLite3Driver* Get(const QString& engine)
    {
        auto& drivers = Drivers();
        auto it = drivers.find(engine.toStdString());
        if (it == drivers.end()) {
            TOwned<TSQLite3Driver> driver = TSQLite3Driver::Create();
            if (!driver->sqlite3drv_load_library(engine))
                driver.reset();
            it = drivers.emplace(engine.toStdString(), std::move(driver)).first;
        }
        return it->second.get();
    }

    // Unloads them all, at the end of a suite.
    static void Clear() { Drivers().clear(); }

private:
    static std::map<std::string, TOwned<TSQLite3Driver>>& Drivers()
    {
        static std::map<std::string, TOwned<TSQLite3Driver>> drivers;
        return drivers;
    }
};
