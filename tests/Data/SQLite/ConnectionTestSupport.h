// What the connection tests share: the two real engines loaded through the driver once
// per test suite, the modules a connection needs, a temporary folder, and a recorder for
// the connection's events.
#pragma once

#include "Kiv.SQLite3.Database.h"

#include "Kiv.Parser.Modules.h"
#include "Kiv.SQLite.Modules.h"
#include "Kiv.System.Modules.h"

#include "ModuleScope.h"
#include "SuiteEngineDrivers.h"
#include "TestSupport.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <string>

inline const QString SystemEngine = QStringLiteral("libsqlite3.so.0");
inline const QString CipherEngine = QStringLiteral("libsqlcipher.so.0");

// The file's SHA-256, empty when it cannot be read: "left as it was" is checked by it.
inline QByteArray Sha256(const QString& fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    return QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256);
}

// The names of the files in the folder, sorted.
inline QStringList FilesIn(const QString& folder)
{
    QStringList names;
    for (QDirIterator it(folder, QDir::Files); it.hasNext();)
        names.append(QFileInfo(it.next()).fileName());
    names.sort();
    return names;
}

// Runs body and answers the ESQLiteException it raises; fails the test when none comes.
template <class F>
ESQLiteException ErrorOf(F&& body)
{
    try {
        body();
    } catch (const ESQLiteException& e) {
        return e;
    }
    ADD_FAILURE() << "no ESQLiteException was raised";
    return ESQLiteException(QString());
}

// What the exception body raises says, or "(no error)" when it raises none.
inline QString MessageOf(const std::function<void()>& body)
{
    try {
        body();
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    }
    return QStringLiteral("(no error)");
}

// Records the statement texts and change notifications a connection reports.
class TEventLog : public TObject
{
public:
    QStringList BeforePrepare, AfterPrepare, BeforeExecute, AfterExecute;
    int Changes = 0;

    void Attach(TDLSQLiteDatabase& db)
    {
        db.BeforePrepare = TSQLEvent(this, &TEventLog::OnBeforePrepare);
        db.AfterPrepare = TSQLAfterEvent(this, &TEventLog::OnAfterPrepare);
        db.BeforeExecute = TSQLEvent(this, &TEventLog::OnBeforeExecute);
        db.AfterExecute = TSQLEvent(this, &TEventLog::OnAfterExecute);
        db.OnChange = TNotifyEvent(this, &TEventLog::OnChange);
    }
    [[nodiscard]] QStringList All() const
    {
        return BeforePrepare + AfterPrepare + BeforeExecute + AfterExecute;
    }
    void Clear()
    {
        BeforePrepare.clear();
        AfterPrepare.clear();
        BeforeExecute.clear();
        AfterExecute.clear();
        Changes = 0;
    }

private:
    void OnBeforePrepare(TObject*, const QString& sql) { BeforePrepare.append(sql); }
    void OnAfterPrepare(TObject*, const QString& sql, int) { AfterPrepare.append(sql); }
    void OnBeforeExecute(TObject*, const QString& sql) { BeforeExecute.append(sql); }
    void OnAfterExecute(TObject*, const QString& sql) { AfterExecute.append(sql); }
    void OnChange(TObject*) { ++Changes; }
};

// A connection of the test's own, straight through the driver, for holding locks and
// writing beside the connection under test; it never waits for a lock.
class TRawConnection
{
public:
    TRawConnection(TSQLite3Driver& driver, const QString& path) : FDriver(driver)
    {
        FDriver.sqlite3_open_v2(path.toUtf8().constData(), &FDb, SQLITE_OPEN_READWRITE, nullptr);
    }
    ~TRawConnection() { FDriver.sqlite3_close(FDb); }
    TRawConnection(const TRawConnection&) = delete;
    TRawConnection& operator=(const TRawConnection&) = delete;
    int Exec(const char* sql) { return FDriver.sqlite3_exec(FDb, sql, nullptr, nullptr, nullptr); }

private:
    TSQLite3Driver& FDriver;
    sqlite3* FDb = nullptr;
};

// One driver per engine for the whole suite; loading is cheap but unloading SQLCipher's
// crypto library again and again is not.
class ConnectionTest : public ::testing::Test
{
public:
    static void SetUpTestSuite() {}
    static void TearDownTestSuite() { TSuiteEngineDrivers::Clear(); }

protected:
    // The loaded driver of the engine, or null (the test should skip) when it is absent.
    static TSQLite3Driver* EngineDriver(const QString& engine) { return TSuiteEngineDrivers::Get(engine); }

    [[nodiscard]] QString Path(const QString& name) const { return FDir.filePath(name); }

    // A closed connection on the engine for the file (made when create is set).
    TOwned<TDLSQLiteDatabase> NewConnection(TSQLite3Driver* driver, const QString& fileName)
    {
        TOwned<TDLSQLiteDatabase> db(new TDLSQLiteDatabase);
        db->SetSQLite3Driver(driver);
        db->SetFileName(fileName);
        return db;
    }

    // Creates an empty database file in the test's folder and answers its path (an
    // ATTACH cannot create files: it opens them as the connection's own file was opened).
    QString CreateFile(TSQLite3Driver* driver, const QString& name)
    {
        TOwned<TDLSQLiteDatabase> db = NewConnection(driver, Path(name));
        db->CreateDatabase(0, 4096, QStringLiteral("UTF-8"));
        return db->FileName();
    }

    // An open connection on a new file with one table t(x) of three rows.
    TOwned<TDLSQLiteDatabase> OpenNew(TSQLite3Driver* driver, const QString& name = QStringLiteral("t.db"))
    {
        TOwned<TDLSQLiteDatabase> db = NewConnection(driver, Path(name));
        db->CreateDatabase(0, 4096, QStringLiteral("UTF-8"));
        db->Execute(QStringLiteral("create table t(x integer primary key, y text); "
                                   "insert into t(y) values ('a'), ('b'), ('c');"));
        db->SetConnected(false);
        db->SetConnected(true);
        return db;
    }

private:
    TModuleScope FSystem{KivSystemModules(), {"Kiv.System.Rtti", "Kiv.System.Async"}};
    TModuleScope FParser{DlParserModules(),
                         {"Kiv.Parser.Keywords", "Kiv.Parser.ScriptSplitter", "Kiv.SQLite3.SQLClasses",
                          "Kiv.SQLite3.BaseParser", "Kiv.SQLite3.Parser"}};
    TModuleScope FSQLite{DlSQLiteModules(), {"Kiv.SQLite3.Database"}};
    QTemporaryDir FDir;
};

// A connection test run once per engine.
class EngineTest : public ConnectionTest, public ::testing::WithParamInterface<QString>
{
protected:
    void SetUp() override
    {
        FDriver = EngineDriver(GetParam());
        if (!FDriver)
            GTEST_SKIP() << GetParam().toStdString() << " cannot be loaded here";
    }
    TSQLite3Driver* FDriver = nullptr;
};

inline std::string EngineName(const ::testing::TestParamInfo<QString>& info)
{
    return info.param.startsWith(QLatin1String("libsqlcipher")) ? "SQLCipher" : "SQLite";
}

#define DORVANE_BOTH_ENGINES(suite)                                                                          \
    INSTANTIATE_TEST_SUITE_P(Engines, suite, ::testing::Values(SystemEngine, CipherEngine), EngineName)
