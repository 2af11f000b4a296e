// What the change-script tests share: a model bound to a connection on a fixture file
// made by the test, a runner that applies a script the way the designers do, and dumps
// that show whether a file changed at all.
#pragma once

#include "Kiv.SQLite3.Editor.Table.h"
#include "Kiv.System.Rtti.h"

#include "SchemaModelTestSupport.h"
#include "TestSupport.h"

class EditorBase : public SchemaModelTest
{
protected:
    // Loads the engine; false (the test should skip) when it cannot be loaded here.
    bool Start(const QString& engine)
    {
        FEngine = engine;
        FDriver = EngineDriver(engine);
        AlwaysRebuildTables = false;
        RestoreQuotingStyle = false;
        return FDriver != nullptr;
    }
    void TearDown() override
    {
        AlwaysRebuildTables = false;
        RestoreQuotingStyle = false;
    }

    [[nodiscard]] bool IsSystemEngine() const { return FEngine == SystemEngine; }

    // The script of one edit of the stored table, written by a fresh editor.
    QStringList ScriptFor(const QString& table, const std::function<void(TSQLiteTableInfo*)>& edit)
    {
        FSource = Find(table);
        EXPECT_NE(FSource, nullptr);
        if (!FSource)
            return {};
        FDest = CloneOf(FSource);
        FEditor.reset(new TSQLiteTableEditor);
        FEditor->SetSourceTableInfo(FSource);
        FEditor->SetDestTableInfo(FDest.get());
        edit(FDest.get());
        QStringList strings;
        FEditor->GetSQL(strings);
        return strings;
    }

    // A model bound to a connection on a new file made by sql, with foreign keys on.
    void Open(const QString& sql)
    {
        FFile = MakeFile(FDriver, QStringLiteral("main.db"), sql);
        FDb = NewConnection(FDriver, FFile);
        FModel.reset(new TDLSQLiteMetadata);
        FModel->SetDatabase(FDb.get());
        FDb->SetConnected(true);
        FDb->Execute(QStringLiteral("PRAGMA foreign_keys = on"));
    }

    template <class T = TSQLiteTableInfo>
    T* Find(const QString& name)
    {
        TMetadataBaseItem* item = nullptr;
        return FModel->FindObject(name, item) ? dynamic_cast<T*>(item) : nullptr;
    }

    // An edited copy of a stored object, owned by the test.
    template <class T>
    TOwned<T> CloneOf(const T* item)
    {
        TInstance copy = CloneObject(item);
        auto* typed = dynamic_cast<T*>(copy.get());
        copy.release();
        return TOwned<T>(typed);
    }

    static QString Joined(const QStringList& strings)
    {
        QString text;
        for (const QString& entry : strings)
            text += entry;
        return text;
    }

    // Applies the script as a designer does: outside any transaction, between the model's
    // brackets; on failure back to the savepoint; the connection's pragmas restored in
    // every case. Answers the engine's error, or empty.
    QString RunScript(const QStringList& strings)
    {
        const QString foreignKeys = FDb->GetStringValue(QStringLiteral("PRAGMA foreign_keys"));
        QString error;
        FModel->BeginUpdate();
        try {
            FDb->Execute(Joined(strings));
        } catch (const std::exception& e) {
            error = QString::fromUtf8(e.what());
            for (const char* undo : {"ROLLBACK TO dorvane_apply_design_transaction",
                                     "RELEASE dorvane_apply_design_transaction"}) {
                try {
                    FDb->Execute(QString::fromLatin1(undo));
                } catch (const std::exception&) {
                    // Nothing was open any more.
                }
            }
        }
        FDb->Execute(QStringLiteral("PRAGMA writable_schema = off"));
        FDb->Execute(QStringLiteral("PRAGMA foreign_keys = ") + foreignKeys);
        FDb->Execute(QStringLiteral("PRAGMA legacy_alter_table = off"));
        FModel->EndUpdate();
        return error;
    }

    QStringList Values(const QString& sql)
    {
        QStringList values;
        FDb->GetValues(sql, values);
        return values;
    }

    // Every row of every table (values quoted, so type and bytes show) and every schema
    // row, in a stable order.
    QStringList Dump()
    {
        QStringList dump = Values(QStringLiteral("SELECT type || '|' || name || '|' || tbl_name || '|' || "
                                                 "coalesce(sql, '') FROM sqlite_master ORDER BY 1"));
        for (const QString& table :
             Values(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name"))) {
            QStringList columns;
            FDb->GetColumnValues(QStringLiteral("PRAGMA table_info(%1)").arg(QuoteIdentifier(table)), columns,
                                 1);
            QStringList parts;
            for (const QString& column : columns)
                parts.append(QStringLiteral("quote(%1)").arg(QuoteIdentifier(column)));
            dump.append(QStringLiteral("== ") + table);
            dump += Values(QStringLiteral("SELECT %1 FROM %2 ORDER BY 1")
                               .arg(parts.join(QStringLiteral(" || '|' || ")), QuoteIdentifier(table)));
        }
        return dump;
    }

    // integrity_check "ok" and no foreign-key violation.
    void ExpectSound()
    {
        EXPECT_EQ(Values(QStringLiteral("PRAGMA integrity_check")), QStringList{QStringLiteral("ok")});
        EXPECT_EQ(Values(QStringLiteral("PRAGMA foreign_key_check")), QStringList());
        EXPECT_EQ(Values(QStringLiteral("SELECT name FROM sqlite_master WHERE name LIKE '%dorvane_temp%'")),
                  QStringList());
        EXPECT_EQ(FDb->GetStringValue(QStringLiteral("PRAGMA foreign_keys")), QStringLiteral("1"));
    }

    QString FEngine;
    TSQLite3Driver* FDriver = nullptr;
    QString FFile;
    TOwned<TDLSQLiteDatabaseExt> FDb;
    TOwned<TDLSQLiteMetadata> FModel;
    TSQLiteTableInfo* FSource = nullptr;
    TOwned<TSQLiteTableInfo> FDest;
    TOwned<TSQLiteTableEditor> FEditor;
};

// The same for every test of a suite run on both engines.
class EditorTest : public EditorBase, public ::testing::WithParamInterface<QString>
{
protected:
    void SetUp() override
    {
        if (!Start(GetParam()))
            GTEST_SKIP() << GetParam().toStdString() << " cannot be loaded here";
    }
};

inline std::string EditorEngineName(const ::testing::TestParamInfo<QString>& info)
{
    return info.param.startsWith(QLatin1String("libsqlcipher")) ? "SQLCipher" : "SQLite";
}

#define DORVANE_EDITOR_ENGINES(suite)                                                                        \
    INSTANTIATE_TEST_SUITE_P(Engines, suite, ::testing::Values(SystemEngine, CipherEngine), EditorEngineName)

// A table of cases run on both engines: the parameter is the engine and the case, whose
// Label names the test.
template <class TCase>
class EngineCases : public EditorBase, public ::testing::WithParamInterface<std::tuple<QString, TCase>>
{
protected:
    void SetUp() override
    {
        const QString engine = std::get<0>(this->GetParam());
        if (!Start(engine))
            GTEST_SKIP() << engine.toStdString() << " cannot be loaded here";
    }
};

template <class TCase>
std::string EngineCaseName(const ::testing::TestParamInfo<std::tuple<QString, TCase>>& info)
{
    return std::string(std::get<1>(info.param).Label) +
           (std::get<0>(info.param) == SystemEngine ? "_SQLite" : "_SQLCipher");
}

#define DORVANE_EDITOR_ENGINE_CASES(suite, caseType, cases)                                                  \
    INSTANTIATE_TEST_SUITE_P(                                                                                \
        Cases, suite,                                                                                        \
        ::testing::Combine(::testing::Values(SystemEngine, CipherEngine), ::testing::ValuesIn(cases)),       \
        EngineCaseName<caseType>)
