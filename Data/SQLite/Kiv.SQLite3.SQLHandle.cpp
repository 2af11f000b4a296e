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

// Whether text starts with the word "select".
bool IsSelectText(const QString& text)
{
    const QStringView trimmed = QStringView(text).trimmed();
    return trimmed.size() > 6 &&
           trimmed.left(6).compare(QLatin1StringView("select"), Qt::CaseInsensitive) == 0 &&
           trimmed.at(6).isSpace();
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
    HandOn();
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

void TSQLiteSQLHandle::HandOn() noexcept
{
    // A query's statement serves the next compile of its text, such as the pager's that
    // reads the rows of the dataset that looked at its columns here.
    if (CanCallEngine() && IsSelectText(CurrentStatement()))
        try {
            FDatabase->KeepSpareStatement(CurrentStatement(), std::move(FSQLHandle));
        } catch (const std::exception&) {
            // Not kept, it is only compiled again.
        }
    Finalize();
}

void TSQLiteSQLHandle::Detach() noexcept
{
    FDatabase = nullptr;
    (void)FSQLHandle.Release();
}
