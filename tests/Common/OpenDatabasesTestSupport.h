// What the open-database tests share: the modules an opened database, its schema model
// and the settings need, the process's engine driver on the system engine, a temporary
// folder and files made in it, and an open-database list.
#pragma once

#include "Dorvane.BaseSettings.Intf.h"
#include "Dorvane.Common.Modules.h"
#include "Dorvane.MetadataList.h"
#include "Dorvane.Settings.h"
#include "Kiv.Binding.Modules.h"
#include "Kiv.Data.Modules.h"
#include "Kiv.Parser.Modules.h"
#include "Kiv.SQLite.Modules.h"
#include "Kiv.Schema.Modules.h"
#include "Kiv.System.Modules.h"

#include "ModuleScope.h"
#include "TestSupport.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

// Makes SQLCipher the process's engine; false where it cannot be loaded here.
inline bool LoadSQLCipherEngine()
{
    TSQLite3Driver* driver = SQLite3DriverList()->SQLite3Driver();
    // Both conditions count: the load must succeed and the driver's file name must then contain
    // "sqlcipher", so an engine held under another name answers false.
    return driver->sqlite3drv_load_library(QStringLiteral("libsqlcipher.so.0")) &&
           driver->sqlite3drv_filename().contains(QStringLiteral("sqlcipher"));
}

class OpenDatabasesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        TSQLite3Driver* driver = SQLite3DriverList()->SQLite3Driver();
        // An engine that is already loaded is kept. The skip returns from SetUp here and leaves
        // FSettings and FList unset, so a derived fixture has to test IsSkipped() before it goes
        // on; TearDown still runs.
        if (!driver->DriverLoaded() && !driver->sqlite3drv_load_library(QStringLiteral("libsqlite3.so.0")))
            GTEST_SKIP() << "the system engine cannot be loaded here";
        FSettings.reset(new TDorvaneSettings);
        SetApplicationSettings(FSettings.get());
        RegisterServiceFactory(MakeOwned<TDorvaneSettingsServiceFactory>());
        FList.reset(new TMetadataList);
    }
    void TearDown() override
    {
        // Reverse of SetUp: the list goes while the settings still exist, and the application's
        // pointer is cleared before the object behind it is freed.
        FList.reset();
        SetApplicationSettings(nullptr);
        FSettings.reset();
    }

    [[nodiscard]] QString Path(const QString& name) const { return FDir.filePath(name); }

    // A new database file made by sql (a script), closed again.
    QString MakeFile(const QString& name, const QString& sql = QString())
    {
        TOwned<TDLSQLiteDatabase> db(new TDLSQLiteDatabase);
        db->SetSQLite3Driver(SQLite3DriverList()->SQLite3Driver());
        db->SetFileName(Path(name));
        db->CreateDatabase(0, 4096, QStringLiteral("UTF-8"));
        if (!sql.isEmpty())
            db->Execute(sql);
        return db->FileName();
    }

    TDLSQLiteMetadata* Open(const QString& file, const QString& alias)
    {
        return FList->OpenDatabase(file, alias, false, QByteArray(), nullptr);
    }

    template <class T>
    T* Find(TDLSQLiteMetadata* model, const QString& name)
    {
        // Null means either that the model has no object of that name or that the object is not a
        // T, so a wrong T looks just like a missing name.
        TMetadataBaseItem* item = nullptr;
        return model->FindObject(name, item) ? dynamic_cast<T*>(item) : nullptr;
    }

    // Modules start while the fixture is constructed, in the order these members are declared, and
    // so before SetUp; they are finalized in reverse after TearDown. Moving a member changes the
    // start-up order.
    TModuleScope FSystem{KivSystemModules(),
                         {"Kiv.System.SmartReferences", "Kiv.System.Services", "Kiv.System.Rtti",
                          "Kiv.System.ValidObject", "Kiv.System.Async"}};
    TModuleScope FData{DlDataSetModules(), {"Kiv.Data.Identifier", "Kiv.DbCommon.TypeMappingExt"}};
    TModuleScope FParser{DlParserModules(),
                         {"Kiv.Parser.Keywords", "Kiv.Parser.ScriptSplitter", "Kiv.SQLite3.SQLClasses",
                          "Kiv.SQLite3.BaseParser", "Kiv.SQLite3.Parser"}};
    TModuleScope FSQLite{DlSQLiteModules(),
                         {"Kiv.SQLite3.Driver", "Kiv.SQLite3.Database", "Kiv.SQLite3.Extensions",
                          "Kiv.SQLite3.ExtensionsExt", "Kiv.SQLite3.LockWatch", "Kiv.SQLite3.QueryQueue",
                          "Kiv.SQLite3.DatabaseExt"}};
    TModuleScope FSchema{DlSchemaModules(), {"Kiv.SQLite3.Metadata"}};
    TModuleRunner FBinding;
    // The comma expression starts the whole binding list from a member initializer, which places
    // it after FSchema and before FCommon; the flag carries no result.
    bool FBindingStarted = (FBinding.Initialize(KivBindingModules()), true);
    TModuleScope FCommon{DorvaneCommonModules(),
                         {"Dorvane.DbCache", "Dorvane.ColumnsCache", "Dorvane.ExtensionProfiles",
                          "Dorvane.FileAssociations", "Dorvane.Settings", "Dorvane.MetadataList"}};
    // Declared above the settings and the list, so the folder is removed only after both are gone.
    QTemporaryDir FDir;
    TOwned<TDorvaneSettings> FSettings;
    TOwned<TMetadataList> FList;
};
