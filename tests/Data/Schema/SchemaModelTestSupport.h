// What the schema-model tests share: the modules a connection and a bound model need,
// one driver per engine for the suite, a temporary folder, and a model bound to an
// extended connection on a file made by the test.
#pragma once

#include "Kiv.Binding.Modules.h"
#include "Kiv.SQLite.Modules.h"
#include "Kiv.SQLite3.DDLCache.h"
#include "Kiv.SQLite3.Metadata.h"

#include "RecordingLogger.h"
#include "SchemaTestSupport.h"
#include "SuiteEngineDrivers.h"

class SchemaModelTest : public SchemaTest
{
public:
    static void TearDownTestSuite() { TSuiteEngineDrivers::Clear(); }

protected:
    // The loaded driver of the engine, or null when it cannot be loaded here.
    static TSQLite3Driver* EngineDriver(const QString& engine) { return TSuiteEngineDrivers::Get(engine); }

    [[nodiscard]] QString Path(const QString& name) const { return FDir.filePath(name); }

    // A new file holding what sql makes, closed again.
    QString MakeFile(TSQLite3Driver* driver, const QString& name, const QString& sql = QString())
    {
        TOwned<TDLSQLiteDatabase> db(new TDLSQLiteDatabase);
        db->SetSQLite3Driver(driver);
        db->SetFileName(Path(name));
        db->CreateDatabase(0, 4096, QStringLiteral("UTF-8"));
        if (!sql.isEmpty())
            db->Execute(sql);
        return db->FileName();
    }

    // A closed extended connection on the file.
    TOwned<TDLSQLiteDatabaseExt> NewConnection(TSQLite3Driver* driver, const QString& file)
    {
        TOwned<TDLSQLiteDatabaseExt> db(new TDLSQLiteDatabaseExt);
        db->SetSQLite3Driver(driver);
        db->SetFileName(file);
        db->SetAliasName(QStringLiteral("test"));
        return db;
    }

    // The lines the model logged with the given start.
    [[nodiscard]] QStringList LogLines(const QString& start) const
    {
        QStringList lines;
        for (const QString& line : FLogging.Logger->Lines())
            if (line.startsWith(start))
                lines.append(line);
        return lines;
    }
    [[nodiscard]] QString LastRefreshLine() const
    {
        const QStringList lines = LogLines(QStringLiteral("metadata refresh"));
        return lines.isEmpty() ? QString() : lines.last();
    }

    TRecordedLogging FLogging;

private:
    TModuleScope FMoreSystem{KivSystemModules(), {"Kiv.System.Services", "Kiv.System.Async"}};
    TModuleScope FScripts{DlParserModules(), {"Kiv.Parser.ScriptSplitter"}};
    TModuleScope FSQLite{DlSQLiteModules(),
                         {"Kiv.SQLite3.Database", "Kiv.SQLite3.LockWatch", "Kiv.SQLite3.DatabaseExt"}};
    TModuleRunner FBinding;
    bool FBindingStarted = (FBinding.Initialize(KivBindingModules()), true);
    QTemporaryDir FDir;
};

// The model's objects of one kind by name, for comparing whole lists.
template <class List>
QStringList NamesOf(const List* list)
{
    QStringList names;
    for (int i = 0; i < list->Count(); ++i)
        names.append(list->Items(i)->GetName());
    return names;
}
