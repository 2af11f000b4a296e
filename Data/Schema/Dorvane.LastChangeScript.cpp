/*
 * Keeps one script per database object in a hash that the whole process shares behind a mutex.
 * Storing and loading build the same key first and hold the lock just for the hash access. The two
 * comment formatters touch no shared state and need no call order.
 */
#include "Dorvane.LastChangeScript.h"

#include "Kiv.Data.Identifier.h"
#include "Kiv.SQLite3.DDLCache.h"

#include <QHash>

#include <mutex>

namespace {

struct TStore
{
    std::mutex Lock;
    QHash<QString, QString> Scripts; // guarded by Lock
};

TStore& Store()
{
    // Built on the first call; C++ lets one thread construct a local static while others wait, so
    // no start-up order matters.
    static TStore store;
    return store;
}

} // namespace

QString LastChangeScriptKey(const QString& databaseAlias, const QString& objectName)
{
    return LowerAscii(databaseAlias) + QChar(1) + LowerAscii(objectName);
}

void StoreLastChangeScript(const QString& databaseAlias, const QString& objectName, const QString& script)
{
    if (TrimBlanks(objectName).isEmpty())
        return;
    const QString key = LastChangeScriptKey(databaseAlias, objectName);
    TStore& store = Store();
    const std::lock_guard<std::mutex> guard(store.Lock);
    if (TrimBlanks(script).isEmpty())
        store.Scripts.remove(key);
    else
        store.Scripts.insert(key, script);
}

QString LoadLastChangeScript(const QString& databaseAlias, const QString& objectName)
{
    const QString key = LastChangeScriptKey(databaseAlias, objectName);
    TStore& store = Store();
    const std::lock_guard<std::mutex> guard(store.Lock);
    // A missing key gives an empty string, and the result is copied before the guard lets go.
    return store.Scripts.value(key);
}

QString CommentLines(const QString& text)
{
    QString result;
    qsizetype start = 0;
    while (start < text.size()) {
        qsizetype end = start;
        while (end < text.size() && text.at(end) != u'\r' && text.at(end) != u'\n')
            ++end;
        result += QStringLiteral("-- ") + text.mid(start, end - start) + QStringLiteral("\r\n");
        // CR LF counts as one break: "a\r\nb" gives two comment lines, with no blank one between
        // them. A break at the very end adds no line.
        if (end < text.size() && text.at(end) == u'\r' && end + 1 < text.size() && text.at(end + 1) == u'\n')
            ++end;
        start = end + 1;
    }
    return result;
}

QString FormatScriptOutcome(const QString& errorMessage)
{
    if (!TrimBlanks(errorMessage).isEmpty())
        return CommentLines(QStringLiteral("Error: ") + errorMessage);
    return QStringLiteral("-- This executed with no errors.\r\n");
}
