/*
 * Runs SQL on a real SQLite engine whose library is loaded at run time. The constructor loads the
 * library and opens a database file in a temporary folder; if either step fails, the handle stays
 * null and a problem text is kept, so tests check Available before running SQL. Execute and
 * Prepare return the engine's message, while Rows records a test failure.
 */
#include "SchemaTestSupport.h"

#include <QByteArray>

TTestEngine::TTestEngine(const QString& library) : FDriver(TSQLite3Driver::Create())
{
    if (!FDriver->sqlite3drv_load_library(library)) {
        FProblem = library + QStringLiteral(" does not load");
        return;
    }
    const QByteArray path = FDir.filePath(QStringLiteral("schema.db")).toUtf8();
    if (FDriver->sqlite3_open_v2(path.constData(), &FDb, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE,
                                 nullptr) != SQLITE_OK) {
        FProblem = QStringLiteral("cannot open a database on ") + library;
        // SQLite can hand out a handle even when opening fails, and it still has to be closed.
        // Clearing it afterwards makes Available false and keeps the destructor from closing it
        // again.
        if (FDb)
            FDriver->sqlite3_close(FDb);
        FDb = nullptr;
    }
}

TTestEngine::~TTestEngine()
{
    if (FDb)
        FDriver->sqlite3_close(FDb);
}

QString TTestEngine::Version() const
{
    return FDriver->sqlite3drv_libversion();
}

QString TTestEngine::Execute(const QString& sql)
{
    char* message = nullptr;
    const QByteArray text = sql.toUtf8();
    if (FDriver->sqlite3_exec(FDb, text.constData(), nullptr, nullptr, &message) == SQLITE_OK)
        return {};
    // Copied before the engine's buffer is freed.
    const QString result = QString::fromUtf8(message ? message : "error");
    FDriver->sqlite3_free(message);
    return result;
}

QString TTestEngine::Prepare(const QString& sql)
{
    sqlite3_stmt* stmt = nullptr;
    const QByteArray text = sql.toUtf8();
    const int rc = FDriver->sqlite3_prepare_v2(FDb, text.constData(), int(text.size()), &stmt, nullptr);
    // Read before finalize, because a later call on the connection may replace the message.
    const QString message = rc == SQLITE_OK ? QString() : QString::fromUtf8(FDriver->sqlite3_errmsg(FDb));
    FDriver->sqlite3_finalize(stmt);
    return message;
}

QList<QStringList> TTestEngine::Rows(const QString& sql)
{
    QList<QStringList> rows;
    sqlite3_stmt* stmt = nullptr;
    const QByteArray text = sql.toUtf8();
    if (FDriver->sqlite3_prepare_v2(FDb, text.constData(), int(text.size()), &stmt, nullptr) != SQLITE_OK) {
        ADD_FAILURE() << FDriver->sqlite3_errmsg(FDb);
        return rows;
    }
    while (FDriver->sqlite3_step(stmt) == SQLITE_ROW) {
        QStringList row;
        for (int i = 0; i < FDriver->sqlite3_column_count(stmt); ++i) {
            // A null pointer stands for SQL NULL; other text is copied at once, as the next step
            // invalidates it.
            const auto* value = reinterpret_cast<const char*>(FDriver->sqlite3_column_text(stmt, i));
            row.append(value ? QString::fromUtf8(value) : QStringLiteral("NULL"));
        }
        rows.append(row);
    }
    FDriver->sqlite3_finalize(stmt);
    return rows;
}
