/*
 * Builds what a main window test needs to work with real SQLite files, and takes it down again in
 * a fixed order. Constructing the object starts the modules, loads the system engine, publishes a
 * settings object for the whole process and creates the list of open databases. Tests should ask
 * EngineLoaded() first, then write a file with MakeFile, open it in the list with Open and look up
 * its objects with Find. The published settings are process-wide, so two of these objects must not
 * be alive together.
 */
#include "MainViewTestSupport.h"

#include "Dorvane.Common.Modules.h"
#include "Dorvane.Settings.h"
#include "Kiv.Binding.Modules.h"
#include "Kiv.Data.Modules.h"
#include "Kiv.Parser.Modules.h"
#include "Kiv.SQLite.Modules.h"
#include "Kiv.Schema.Modules.h"
#include "Kiv.System.Modules.h"
#include "Kiv.UI.Modules.h"

#include "ModuleScope.h"

#include <QTemporaryDir>

// Member order matters: members are built from top to bottom and destroyed in reverse. The module
// scopes stand first, so they outlive the settings and the list.
struct TMainViewDatabases::TState
{
    TModuleScope System{KivSystemModules(),
                        {"Kiv.System.SmartReferences", "Kiv.System.Services", "Kiv.System.Rtti",
                         "Kiv.System.ValidObject", "Kiv.System.Async"}};
    TModuleScope Data{DlDataSetModules(), {"Kiv.Data.Identifier", "Kiv.DbCommon.TypeMappingExt"}};
    TModuleScope Parser{DlParserModules(),
                        {"Kiv.Parser.Keywords", "Kiv.Parser.ScriptSplitter", "Kiv.SQLite3.SQLClasses",
                         "Kiv.SQLite3.BaseParser", "Kiv.SQLite3.Parser"}};
    TModuleScope SQLite{DlSQLiteModules(),
                        {"Kiv.SQLite3.Driver", "Kiv.SQLite3.Database", "Kiv.SQLite3.Extensions",
                         "Kiv.SQLite3.ExtensionsExt", "Kiv.SQLite3.LockWatch", "Kiv.SQLite3.QueryQueue",
                         "Kiv.SQLite3.DatabaseExt"}};
    TModuleScope Schema{DlSchemaModules(), {"Kiv.SQLite3.Metadata"}};
    TModuleRunner Binding;
    // The comma expression runs Initialize as part of member construction, after Schema and before
    // UI; the stored value is just true.
    bool BindingStarted = (Binding.Initialize(KivBindingModules()), true);
    TModuleScope UI{KivUIModules(), {"Kiv.UI.ImageTools"}};
    TModuleScope Common{DorvaneCommonModules(),
                        {"Dorvane.DbCache", "Dorvane.ColumnsCache", "Dorvane.ExtensionProfiles",
                         "Dorvane.FileAssociations", "Dorvane.Settings", "Dorvane.MetadataList"}};
    QTemporaryDir Dir;
    bool Loaded = false;
    TOwned<TDorvaneSettings> Settings;
    TOwned<TMetadataList> List;
};

TMainViewDatabases::TMainViewDatabases() : F(std::make_unique<TState>())
{
    TSQLite3Driver* driver = SQLite3DriverList()->SQLite3Driver();
    // An engine that is already loaded is kept; otherwise the system loader looks up the library
    // by its bare name.
    F->Loaded = driver->DriverLoaded() || driver->sqlite3drv_load_library(QStringLiteral("libsqlite3.so.0"));
    F->Settings.reset(new TDorvaneSettings);
    SetApplicationSettings(F->Settings.get());
    RegisterServiceFactory(MakeOwned<TDorvaneSettingsServiceFactory>());
    F->List.reset(new TMetadataList);
}

TMainViewDatabases::~TMainViewDatabases()
{
    // The list goes while the settings are still published. The global pointer is then cleared
    // before the object it refers to is deleted, so it never dangles.
    F->List.reset();
    SetApplicationSettings(nullptr);
    F->Settings.reset();
}

bool TMainViewDatabases::EngineLoaded() const noexcept
{
    return F->Loaded;
}

TMetadataList* TMainViewDatabases::List() const noexcept
{
    return F->List.get();
}

QObject* TMainViewDatabases::Settings() const noexcept
{
    return F->Settings.get();
}

QString TMainViewDatabases::Path(const QString& name) const
{
    return F->Dir.filePath(name);
}

// The database object is local, so its connection ends on return and the file can then be opened
// through the list. Empty sql leaves a new database without any tables.
QString TMainViewDatabases::MakeFile(const QString& name, const QString& sql)
{
    TOwned<TDLSQLiteDatabase> db(new TDLSQLiteDatabase);
    db->SetSQLite3Driver(SQLite3DriverList()->SQLite3Driver());
    db->SetFileName(Path(name));
    db->CreateDatabase(0, 4096, QStringLiteral("UTF-8"));
    if (!sql.isEmpty())
        db->Execute(sql);
    return db->FileName();
}

TDLSQLiteMetadata* TMainViewDatabases::Open(const QString& file, const QString& alias)
{
    return F->List->OpenDatabase(file, alias, false, QByteArray(), nullptr);
}

TObject* TMainViewDatabases::Find(TDLSQLiteMetadata* model, const QString& name)
{
    TMetadataBaseItem* item = nullptr;
    // The item is used only when FindObject reports success; otherwise the caller gets null.
    return model->FindObject(name, item) ? item : nullptr;
}
