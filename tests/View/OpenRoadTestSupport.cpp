/*
 * Runs the main view model against real database files with private surroundings. The constructor
 * points HOME at a temporary folder, loads the engine, publishes the settings, silences the update
 * check and only then creates the view model; the destructor undoes this in reverse. MakeFile
 * writes databases for a test to open through VM(), and Aliases and AliasOf read the outcome back
 * from the view model. HOME, the settings and the update starter are process-wide, so only one
 * such object may live at a time.
 */
#include "OpenRoadTestSupport.h"

#include "Dorvane.Common.Modules.h"
#include "Dorvane.MetadataList.h"
#include "Dorvane.Settings.h"
#include "Kiv.Binding.Modules.h"
#include "Kiv.Data.Modules.h"
#include "Kiv.Parser.Modules.h"
#include "Kiv.SQLite.Modules.h"
#include "Kiv.SQLite3.Driver.h"
#include "Kiv.SQLite3.Metadata.h"
#include "Kiv.Schema.Modules.h"
#include "Kiv.System.Modules.h"
#include "Kiv.UI.Modules.h"
#include "Kiv.UI.Views.Modules.h"
#include "Kiv.VersionCheck.h"

#include "ModuleScope.h"

#include <QDir>
#include <QTemporaryDir>

// Modules are started in declaration order and shut down in reverse, after the view model,
// settings and folders declared below them have gone.
struct TOpenRoad::TState
{
    TModuleScope System{KivSystemModules(),
                        {"Kiv.System.SmartReferences", "Kiv.System.Services", "Kiv.System.Rtti",
                         "Kiv.System.ValidObject", "Kiv.System.Async", "Kiv.System.Version"}};
    TModuleScope Data{DlDataSetModules(), {"Kiv.Data.Identifier", "Kiv.DbCommon.TypeMappingExt"}};
    TModuleScope Parser{DlParserModules(),
                        {"Kiv.Parser.Keywords", "Kiv.Parser.ScriptSplitter", "Kiv.SQLite3.SQLClasses",
                         "Kiv.SQLite3.BaseParser", "Kiv.SQLite3.Parser"}};
    // The driver keeps a registry of automatic extensions, as in the program.
    TModuleScope SQLite{DlSQLiteModules(),
                        {"Kiv.SQLite3.Driver", "Kiv.SQLite3.Driver.Hack.API",
                         "Kiv.SQLite3.Driver.Hack.Extensions", "Kiv.SQLite3.Database",
                         "Kiv.SQLite3.Extensions", "Kiv.SQLite3.ExtensionsExt", "Kiv.SQLite3.LockWatch",
                         "Kiv.SQLite3.QueryQueue", "Kiv.SQLite3.DatabaseExt"}};
    TModuleScope Schema{DlSchemaModules(), {"Kiv.SQLite3.Metadata"}};
    TModuleRunner Binding;
    // Initialize has to run between the construction of Schema and UI, so it is called from a
    // member initializer; the flag itself carries no information. UIStarted and UIViewsStarted
    // work the same way.
    bool BindingStarted = (Binding.Initialize(KivBindingModules()), true);
    TModuleRunner UI;
    bool UIStarted = (UI.Initialize(KivUIModules()), true);
    TModuleRunner UIViews;
    bool UIViewsStarted = (UIViews.Initialize(KivUIViewsModules()), true);
    TModuleScope Common{DorvaneCommonModules(),
                        {"Dorvane.DbCache", "Dorvane.ColumnsCache", "Dorvane.ExtensionProfiles",
                         "Dorvane.FileAssociations", "Dorvane.Settings", "Dorvane.MetadataList",
                         "Dorvane.PickAlias", "Kiv.VersionCheck"}};
    QTemporaryDir Home;
    QByteArray OldHome;
    QTemporaryDir Dir;
    bool Loaded = false;
    QString Library;
    TOwned<TDorvaneSettings> Settings;
    TOwned<TDorvaneMainViewModel> ViewModel;
    TDorvaneMainViewModel::TUpdateCheckStarter OldStarter;
};

TOpenRoad::TOpenRoad() : F(std::make_unique<TState>())
{
    F->OldHome = qgetenv("HOME");
    // Set before the settings object is created, so anything it looks up under HOME lands in the
    // temporary folder.
    qputenv("HOME", F->Home.path().toUtf8());
    TSQLite3Driver* driver = SQLite3DriverList()->SQLite3Driver();
    F->Loaded = driver->DriverLoaded() || driver->sqlite3drv_load_library(QStringLiteral("libsqlite3.so.0"));
    // Without an engine the constructor stops here, with Settings, ViewModel and OldStarter still
    // empty. A test must check EngineLoaded() before it uses any of them.
    if (!F->Loaded)
        return;
    F->Library = driver->DLLFileName();
    F->Settings.reset(new TDorvaneSettings);
    F->Settings->SetCheckUpdateDays(0);
    // Names the library that is already loaded, so the settings and the driver agree on the
    // engine.
    F->Settings->SetSQLiteLibrary(F->Library);
    SetApplicationSettings(F->Settings.get());
    RegisterServiceFactory(MakeOwned<TDorvaneSettingsServiceFactory>());
    // The empty starter swallows each update check the view model asks for, so no test reaches the
    // network. It is installed before the view model exists, and the previous one is kept for the
    // destructor.
    F->OldStarter = TDorvaneMainViewModel::SetUpdateCheckStarter([](const TUpdateInfo&, bool) {});
    F->ViewModel.reset(new TDorvaneMainViewModel);
}

TOpenRoad::~TOpenRoad()
{
    // The view model goes first, while the settings are still published.
    F->ViewModel.reset();
    // The starter was replaced only if the engine loaded. Without this test an empty OldStarter
    // would overwrite the one in place.
    if (F->Loaded)
        TDorvaneMainViewModel::SetUpdateCheckStarter(F->OldStarter);
    SetApplicationSettings(nullptr);
    F->Settings.reset();
    qputenv("HOME", F->OldHome);
}

bool TOpenRoad::EngineLoaded() const noexcept
{
    return F->Loaded;
}

// Valid only when EngineLoaded() is true, since the pointer is null otherwise. The same holds for
// Settings(), Aliases() and AliasOf().
TDorvaneMainViewModel& TOpenRoad::VM() const noexcept
{
    return *F->ViewModel;
}

IDorvaneBaseSettings& TOpenRoad::Settings() const noexcept
{
    return *F->Settings;
}

QString TOpenRoad::Path(const QString& name) const
{
    return F->Dir.filePath(name);
}

QString TOpenRoad::MakeFile(const QString& name, const QString& sql)
{
    const QString path = Path(name);
    // Allows names with a folder: "sub/a.db" first creates "sub" below the test's folder. For a
    // plain name the folder already exists and the call changes nothing.
    QDir().mkpath(QFileInfo(path).absolutePath());
    TOwned<TDLSQLiteDatabase> db(new TDLSQLiteDatabase);
    db->SetSQLite3Driver(SQLite3DriverList()->SQLite3Driver());
    db->SetFileName(path);
    db->CreateDatabase(0, 4096, QStringLiteral("UTF-8"));
    if (!sql.isEmpty())
        db->Execute(sql);
    return db->FileName();
}

QStringList TOpenRoad::Aliases() const
{
    return F->ViewModel->GetOpenAliases();
}

QString TOpenRoad::AliasOf(const QString& file) const
{
    const TDLSQLiteMetadata* model = F->ViewModel->MetadataList()->GetMetadata(file);
    return model ? model->GetAliasName() : QString();
}
