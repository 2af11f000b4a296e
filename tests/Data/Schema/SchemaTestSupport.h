// What the schema tests share: the modules the schema items need, and a real engine
// loaded through the engine driver with one database file in a temporary folder.
#pragma once

#include "Kiv.Data.Modules.h"
#include "Kiv.Parser.Modules.h"
#include "Kiv.SQLite3.Driver.h"
#include "Kiv.Schema.Modules.h"
#include "Kiv.System.Modules.h"

#include "ModuleScope.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

inline const QString SystemEngine = QStringLiteral("libsqlite3.so.0");
inline const QString CipherEngine = QStringLiteral("libsqlcipher.so.0");

// Reflection, destroy notifications, identifier properties, the statement model with its
// grammar, and the schema library's own start-up.
class SchemaTest : public ::testing::Test
{
protected:
    TModuleScope FSystem{KivSystemModules(),
                         {"Kiv.System.SmartReferences", "Kiv.System.Rtti", "Kiv.System.ValidObject"}};
    TModuleScope FData{DlDataSetModules(), {"Kiv.Data.Identifier"}};
    TModuleScope FParser{
        DlParserModules(),
        {"Kiv.Parser.Keywords", "Kiv.SQLite3.SQLClasses", "Kiv.SQLite3.BaseParser", "Kiv.SQLite3.Parser"}};
    TModuleScope FSchema{DlSchemaModules(), {"Kiv.SQLite3.Metadata"}};
};

// One engine library loaded through its own driver, and one new database file on it.
class TTestEngine
{
public:
    explicit TTestEngine(const QString& library);
    ~TTestEngine();
    TTestEngine(const TTestEngine&) = delete;
    TTestEngine& operator=(const TTestEngine&) = delete;

    [[nodiscard]] bool Available() const noexcept { return FDb != nullptr; }
    [[nodiscard]] const QString& Problem() const noexcept { return FProblem; }
    [[nodiscard]] QString Version() const;

    // Runs every statement of sql; the engine's message of the first failure, else empty.
    QString Execute(const QString& sql);
    // Prepares (never runs) the one statement of sql; the engine's message, else empty.
    QString Prepare(const QString& sql);
    // Every row of the first statement of sql, each value as text ("NULL" for null).
    QList<QStringList> Rows(const QString& sql);

private:
    TOwned<TSQLite3Driver> FDriver;
    QTemporaryDir FDir;
    sqlite3* FDb = nullptr;
    QString FProblem;
};
