#include "Kiv.SQLite3.SQLHandle.h"

#include "Kiv.SQLite3.Database.h"

#include "Kiv.Parser.ScriptSplitter.h"

#include <QCoreApplication>
#include <QThread>

#include <algorithm>

namespace {

// The split cache belongs to the main thread; connections of worker threads split
// without it.
void SplitScript(const QString& SQL, QStringList& items)
{
    const QCoreApplication* app = QCoreApplication::instance();
    if (app && QThread::currentThread() == app->thread()) {
        SplitSQLScript(SQL, items);
        return;
    }
    items.clear();
    if (!SQL.isEmpty())
        SplitSQLScriptUncached(SQL, items);
}

} // namespace

TSQLiteSQLHandle::TSQLiteSQLHandle(const QString& SQL, TDLSQLiteDatabase* Database) : FDatabase(Database)
{
    SplitScript(SQL, FItems);
    if (FDatabase)
        FDatabase->FSQLHandles.push_back(this);
}

TSQLiteSQLHandle::~TSQLiteSQLHandle()
{
    Finalize();
    // Left only when the connection is closed or gone, which finalized it already.
    (void)FSQLHandle.Release();
    if (FDatabase) {
        auto& handles = FDatabase->FSQLHandles;
        handles.erase(std::remove(handles.begin(), handles.end(), this), handles.end());
    }
}

QString TSQLiteSQLHandle::CurrentStatement() const
{
    if (FCurrent < 0 || FCurrent >= FItems.size())
        return {};
    return FItems.at(FCurrent);
}

bool TSQLiteSQLHandle::CanCallEngine() const noexcept
{
    return FSQLHandle && FDatabase && FDatabase->Handle();
}

void TSQLiteSQLHandle::Reset() noexcept
{
    if (CanCallEngine())
        FDatabase->FSQLite3Driver->sqlite3_reset(FSQLHandle.Get());
    FLastSteppedRecNo = 0;
}

void TSQLiteSQLHandle::Finalize() noexcept
{
    if (!CanCallEngine())
        return;
    FSQLHandle.Finalize();
}

void TSQLiteSQLHandle::Detach() noexcept
{
    FDatabase = nullptr;
    (void)FSQLHandle.Release();
}
