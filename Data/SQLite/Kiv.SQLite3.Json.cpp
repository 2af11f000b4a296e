/*
 * Lets the engine itself judge and convert JSON and JSONB by running one-row SELECTs with the
 * value bound as the only parameter. What an engine turned out to lack is remembered per driver
 * under a lock, so IsJsonText and IsJsonbBlob can skip forms that failed before. The field helpers
 * find the connection through the field's data set, test the bytes and only then convert them.
 * TJsonbVerdictCache puts a memory of verdicts and texts in front of the same two steps, and drops
 * it when the driver or its loaded library changes. IndentJsonText works on the text alone and
 * needs no connection.
 */
#include "Kiv.SQLite3.Json.h"

#include "Kiv.SQLite3.Database.h"

#include "Kiv.Data.DataSet.h"
#include "Kiv.Data.Fields.h"
#include "Kiv.System.ThreadSafety.h"

#include <QCryptographicHash>

#include <algorithm>

#include <map>
#include <mutex>
#include <utility>

namespace {

// What an engine library was found to lack, for one load of it. An engine answers the
// same for as long as it stays loaded, so each question costs one failed statement.
struct TJsonSupport
{
    std::uint32_t Generation = 0;
    QString Library;
    bool NoJsonb = false;      // json_valid(x, flags) or jsonb missing
    bool NoValidFlags = false; // json_valid takes one argument only
};

TMutex GSupportLock;
std::map<const TSQLite3Driver*, TJsonSupport> GSupport GUARDED_BY(GSupportLock); // one per driver

TJsonSupport SupportOf(const TSQLite3Driver* driver)
{
    const TMutexLock lock(GSupportLock);
    TJsonSupport& known = GSupport[driver];
    // A new entry, or one noted for an earlier load, does not match the driver's present library
    // and starts again with nothing known to be missing.
    if (known.Generation != driver->LoadGeneration() || known.Library != driver->DLLFileName()) {
        known = TJsonSupport();
        known.Generation = driver->LoadGeneration();
        known.Library = driver->DLLFileName();
    }
    // Answers a copy, so the caller can read it after the lock is gone.
    return known;
}

template <class F>
void NoteSupport(const TSQLite3Driver* driver, F&& change)
{
    const TMutexLock lock(GSupportLock);
    TJsonSupport& known = GSupport[driver];
    // The statement ran without this lock, so the library may have been replaced meanwhile. A
    // finding is recorded only while the entry still describes the loaded engine; otherwise it is
    // dropped and the question is asked again later.
    if (known.Generation == driver->LoadGeneration() && known.Library == driver->DLLFileName())
        change(known);
}

// The engine's own JSONB (json_valid with flags, jsonb) came with 3.45, on engines built
// with JSON, which from 3.38 on is there unless left out.
bool HasBuiltInJsonb(const TSQLite3Driver& driver)
{
    // The version number is major * 1000000 + minor * 1000 + patch, so 3.45.0 gives 3045000.
    return driver.sqlite3drv_libversion_number() >= 3045000 &&
           !driver.sqlite3drv_compileoption_used("OMIT_JSON");
}

struct TQueryInput
{
    const QByteArray* Bytes = nullptr; // bound as a blob when set
    const QString* Text = nullptr;     // else bound as text
};

// Runs a one-row SELECT whose only parameter takes the input and hands the first row's
// statement to Read; nothing when the connection is missing or the statement has no
// parameter. Engine errors raise ESQLiteException from the connection.
// With Optional set, a statement the engine cannot compile (SQLITE_ERROR at prepare: for
// these fixed texts, a function missing in the form asked) answers false instead of
// raising; otherwise the answer is true.
template <class F>
bool QueryFirstValue(TDLSQLiteDatabase* connection, const QString& sql, TQueryInput input, F&& read,
                     bool Optional = false)
{
    if (!connection)
        return true;
    const TSQLite3Driver& driver = *connection->SQLite3Driver();
    TSQLite3Statement stmt(driver);
    const int prepared = connection->TryPrepareStatement(sql, stmt);
    // Extended result codes keep the primary code in the low byte: 257 & 0xff is 1, SQLITE_ERROR.
    // Other failures, such as a busy database, still go to CheckResult.
    if (Optional && (prepared & 0xff) == SQLITE_ERROR)
        return false;
    connection->CheckResult(prepared, sql);
    if (!stmt || driver.sqlite3_bind_parameter_count(stmt.Get()) == 0)
        return true;
    int code = SQLITE_OK;
    if (input.Bytes) {
        // A null pointer would bind NULL; an empty blob is still a blob.
        static const char empty = 0;
        const char* data = input.Bytes->isEmpty() ? &empty : input.Bytes->constData();
        code = driver.sqlite3_bind_blob(stmt.Get(), 1, data, static_cast<int>(input.Bytes->size()),
                                        SQLITE_TRANSIENT);
    } else {
        // The length is in bytes and each UTF-16 unit takes two. SQLITE_TRANSIENT makes the engine
        // take its own copy, so the input need not outlive the bind.
        code = driver.sqlite3_bind_text16(stmt.Get(), 1, input.Text->utf16(),
                                          static_cast<int>(input.Text->size() * 2), SQLITE_TRANSIENT);
    }
    connection->CheckResult(code, sql);
    code = driver.sqlite3_step(stmt.Get());
    if (code == SQLITE_ROW)
        read(driver, stmt.Get());
    else
        connection->CheckResult(code, sql);
    return true;
}

// Whether the first value is 1; Asked tells whether the engine could run the statement
// (always true unless Optional).
bool FirstValueIsOne(TDLSQLiteDatabase* connection, const QString& sql, TQueryInput input,
                     bool Optional = false, bool* Asked = nullptr)
{
    bool result = false;
    const bool asked = QueryFirstValue(
        connection, sql, input,
        [&](const TSQLite3Driver& driver, sqlite3_stmt* stmt) {
            // Result stays false when no row was read, so a caller that passes Optional needs
            // Asked to tell "not valid" from "could not be asked".
            result = driver.sqlite3_column_type(stmt, 0) != SQLITE_NULL &&
                     driver.sqlite3_column_int64(stmt, 0) == 1;
        },
        Optional);
    if (Asked)
        *Asked = asked;
    return result;
}

const QString ValidWithFlags = QStringLiteral("select json_valid(:v, %1)");

} // namespace

// Multiplies after each XOR, then mixes in the length as a last step. The cast to unsigned char
// matters where char is signed: byte 0x80 would otherwise widen to 0xFFFFFFFFFFFFFF80 and flip the
// upper bits too.
std::uint64_t HashBytesFNV1a(const QByteArray& Bytes) noexcept
{
    constexpr std::uint64_t prime = 1099511628211ULL;
    std::uint64_t hash = 14695981039346656037ULL;
    for (const char c : Bytes) {
        hash ^= static_cast<unsigned char>(c);
        hash *= prime;
    }
    hash ^= static_cast<std::uint64_t>(Bytes.size());
    return hash * prime;
}

bool IsJsonText(TDLSQLiteDatabase* Connection, const QString& Text)
{
    if (Text.isEmpty() || !Connection)
        return false;
    const TSQLite3Driver* driver = Connection->SQLite3Driver();
    if (!SupportOf(driver).NoValidFlags) {
        // The missing form is tolerated only on engines not known to have it. On 3.45 or later
        // with JSON built in, a compile error is a real error and is raised.
        bool asked = true;
        const bool valid = FirstValueIsOne(Connection, ValidWithFlags.arg(1), {nullptr, &Text},
                                           !HasBuiltInJsonb(*driver), &asked);
        if (asked)
            return valid;
        // Testing a JSONB blob uses the same two-argument json_valid, so its absence settles both
        // questions at once.
        NoteSupport(driver, [](TJsonSupport& known) { known.NoValidFlags = known.NoJsonb = true; });
    }
    // The one-argument form checks exactly what flag 1 does.
    return FirstValueIsOne(Connection, QStringLiteral("select json_valid(:v)"), {nullptr, &Text});
}

bool IsJsonbBlob(TDLSQLiteDatabase* Connection, const QByteArray& Bytes)
{
    if (Bytes.isEmpty() || !Connection)
        return false;
    const TSQLite3Driver* driver = Connection->SQLite3Driver();
    if (SupportOf(driver).NoJsonb)
        return false;
    // Flag 8 asks for the strict check of the whole JSONB structure, so a blob that merely starts
    // like JSONB is refused. If the statement cannot be compiled, valid stays false and later
    // calls return before trying it.
    bool asked = true;
    const bool valid = FirstValueIsOne(Connection, ValidWithFlags.arg(8), {&Bytes, nullptr},
                                       !HasBuiltInJsonb(*driver), &asked);
    if (!asked)
        NoteSupport(driver, [](TJsonSupport& known) { known.NoJsonb = true; });
    return valid;
}

QString JsonbToText(TDLSQLiteDatabase* Connection, const QByteArray& Bytes)
{
    QString result;
    QueryFirstValue(Connection, QStringLiteral("select json(:v)"), {&Bytes, nullptr},
                    [&](const TSQLite3Driver& driver, sqlite3_stmt* stmt) {
                        if (driver.sqlite3_column_type(stmt, 0) == SQLITE_NULL)
                            return;
                        // The text is fetched before its size, because column_text16 may convert
                        // the value and column_bytes16 then gives the size of that UTF-16 form.
                        // Bytes are halved to get units: 10 bytes are 5 units.
                        const auto* text =
                            static_cast<const char16_t*>(driver.sqlite3_column_text16(stmt, 0));
                        result = QString::fromUtf16(text, driver.sqlite3_column_bytes16(stmt, 0) / 2);
                    });
    return result;
}

QByteArray TextToJsonb(TDLSQLiteDatabase* Connection, const QString& Text)
{
    QByteArray result;
    // Not optional: an engine without jsonb, or text that is not JSON, raises instead of giving an
    // empty result.
    QueryFirstValue(Connection, QStringLiteral("select jsonb(:v)"), {nullptr, &Text},
                    [&](const TSQLite3Driver& driver, sqlite3_stmt* stmt) {
                        if (driver.sqlite3_column_type(stmt, 0) == SQLITE_NULL)
                            return;
                        const auto* data = static_cast<const char*>(driver.sqlite3_column_blob(stmt, 0));
                        // Copies the bytes, since the engine's pointer is only good while the
                        // statement stands on this row.
                        result = QByteArray(data, driver.sqlite3_column_bytes(stmt, 0));
                    });
    return result;
}

bool TryJsonbBytesAsText(const TField* Field, const QByteArray& Bytes, QString& Text)
{
    Text.clear();
    if (!Field)
        return false;
    // A missing data set, or one that offers no SQLite connection, ends as a null connection and
    // answers false with Text empty.
    const auto* source = dynamic_cast<const IDLSQLiteConnectionSource*>(Field->DataSet());
    TDLSQLiteDatabase* connection = source ? source->SQLiteConnection() : nullptr;
    if (!connection || !IsJsonbBlob(connection, Bytes))
        return false;
    Text = JsonbToText(connection, Bytes);
    return true;
}

bool TryJsonbFieldAsText(const TField* Field, QString& Text)
{
    Text.clear();
    return Field && TryJsonbBytesAsText(Field, Field->AsBytes(), Text);
}

QString JsonbFieldAsTextOr(const TField* Field, const QString& Fallback)
{
    QString text;
    return TryJsonbFieldAsText(Field, text) ? text : Fallback;
}

QString JsonbBytesAsTextOr(const TField* Field, const QByteArray& Bytes, const QString& Fallback)
{
    QString text;
    return TryJsonbBytesAsText(Field, Bytes, text) ? text : Fallback;
}

namespace {

bool IsJsonBlank(QChar c)
{
    return c == u'\t' || c == u'\n' || c == u'\r' || c == u' ';
}

// Ends a number, true, false or null. Each character listed here must also have its own branch in
// IndentJsonText: the run branch would otherwise stop on it at once and the loop would never
// advance.
bool EndsRun(QChar c)
{
    return IsJsonBlank(c) || c == u'"' || c == u',' || c == u':' || c == u'[' || c == u']' || c == u'{' ||
           c == u'}';
}

} // namespace

// One pass that drops blanks outside strings and writes its own. With width 2, {"a":[1,2]} puts
// "a": [ at two spaces, 1, and 2 at four, ] at two and } at none. The text is laid out, not
// validated.
QString IndentJsonText(const QString& Text, int IndentWidth)
{
    QString out;
    out.reserve(Text.size() + Text.size() / 2);
    int level = 0;
    bool pendingBreak = false;
    const auto newLine = [&] {
        out += QLatin1String("\r\n");
        out += QString(level * IndentWidth, u' ');
    };
    const qsizetype length = Text.size();
    qsizetype i = 0;
    while (i < length) {
        const QChar c = Text[i];
        if (IsJsonBlank(c)) {
            ++i;
            continue;
        }
        // The break after a comma or an opening bracket waits for the next token, so text ending
        // there gets no trailing blank line.
        if (pendingBreak) {
            newLine();
            pendingBreak = false;
        }
        if (c == u'"') {
            const qsizetype start = i++;
            // A backslash takes the next character with it, so \" does not end the string. That
            // step can pass the end when the text stops after a backslash; the min below brings
            // the position back to the length.
            while (i < length && Text[i] != u'"')
                i += Text[i] == u'\\' ? 2 : 1;
            i = std::min(i + 1, length);
            out += QStringView(Text).mid(start, i - start);
        } else if (c == u',') {
            out += c;
            pendingBreak = true;
            ++i;
        } else if (c == u':') {
            out += QLatin1String(": ");
            ++i;
        } else if (c == u'{' || c == u'[') {
            out += c;
            qsizetype next = i + 1;
            while (next < length && IsJsonBlank(Text[next]))
                ++next;
            // An empty pair stays on one line, "{ }" becoming "{}", and the level does not change.
            if (next < length && (Text[next] == u'}' || Text[next] == u']')) {
                out += Text[next];
                i = next + 1;
            } else {
                ++level;
                pendingBreak = true;
                ++i;
            }
        } else if (c == u'}' || c == u']') {
            // Surplus closing brackets keep the level at 0 instead of asking for a negative
            // indent.
            level = std::max(level - 1, 0);
            newLine();
            out += c;
            ++i;
        } else {
            const qsizetype start = i;
            while (i < length && !EndsRun(Text[i]))
                ++i;
            out += QStringView(Text).mid(start, i - start);
        }
    }
    return out;
}

TJsonbVerdictCache::TJsonbVerdictCache(THashFunction Hash) : FHash(Hash) {}

void TJsonbVerdictCache::Clear()
{
    FVerdicts.clear();
    FCount = 0;
}

void TJsonbVerdictCache::CheckGeneration(TDLSQLiteDatabase* Connection)
{
    const TSQLite3Driver* driver = Connection->SQLite3Driver();
    const std::uint32_t generation = driver ? driver->LoadGeneration() : 0;
    // Another engine may judge the same bytes differently, so no verdict survives a change of
    // driver or a reload.
    if (driver != FDriver || generation != FGeneration) {
        Clear();
        FDriver = driver;
        FGeneration = generation;
    }
}

TJsonbVerdictCache::TEntry* TJsonbVerdictCache::Find(std::uint64_t Key, const QByteArray& Digest,
                                                     qsizetype Length)
{
    auto bucket = FVerdicts.find(Key);
    if (bucket == FVerdicts.end())
        return nullptr;
    // Blobs whose hashes collide share a bucket; the digest and length tell them apart without
    // keeping the blobs themselves.
    for (TEntry& entry : *bucket)
        if (entry.Length == Length && entry.Digest == Digest)
            return &entry;
    return nullptr;
}

TJsonbVerdictCache::TEntry& TJsonbVerdictCache::Store(std::uint64_t Key, const QByteArray& Digest,
                                                      qsizetype Length, const TVerdict& Verdict)
{
    if (TEntry* entry = Find(Key, Digest, Length)) {
        entry->Verdict = Verdict;
        return *entry;
    }
    // The whole cache is emptied once full. This has to come before the bucket is looked up,
    // because clearing would destroy the bucket that the reference names.
    if (FCount >= MaxEntries)
        Clear();
    ++FCount;
    std::vector<TEntry>& bucket = FVerdicts[Key];
    bucket.push_back(TEntry{Digest, Length, Verdict});
    return bucket.back();
}

// Text is written only when the answer is true and NeedText is set; otherwise it keeps what the
// caller had in it. Blobs above MaxBlobSize skip the hashing and are put to the engine on each
// call.
bool TJsonbVerdictCache::Lookup(TDLSQLiteDatabase* Connection, const QByteArray& Bytes, bool NeedText,
                                bool Formatted, QString& Text)
{
    if (!Connection || Bytes.isEmpty())
        return false;
    CheckGeneration(Connection);
    const bool cacheable = Bytes.size() <= MaxBlobSize;
    std::uint64_t key = 0;
    QByteArray digest;
    TEntry* entry = nullptr;
    if (cacheable) {
        key = FHash(Bytes);
        digest = QCryptographicHash::hash(Bytes, QCryptographicHash::Sha256);
        entry = Find(key, digest, Bytes.size());
    }
    TVerdict verdict;
    if (entry) {
        // A copy, so the Store calls below, which may clear the cache, cannot pull it away.
        verdict = entry->Verdict;
    } else {
        verdict.IsJsonb = IsJsonbBlob(Connection, Bytes);
        if (cacheable)
            Store(key, digest, Bytes.size(), verdict);
    }
    if (!NeedText || !verdict.IsJsonb)
        return verdict.IsJsonb;
    // An entry holds one text, either plain or indented. Asking for the other layout converts
    // again and replaces it, so alternating between the two gains nothing from the stored text.
    if (verdict.HasText && verdict.Formatted == Formatted) {
        Text = verdict.Text;
        return true;
    }
    QString text = JsonbToText(Connection, Bytes);
    if (Formatted)
        text = IndentJsonText(text, 2);
    // A longer text is still handed out, but only the verdict stays cached, so the next request
    // converts again.
    if (cacheable && text.size() <= MaxTextLength) {
        verdict.HasText = true;
        verdict.Formatted = Formatted;
        verdict.Text = text;
        Store(key, digest, Bytes.size(), verdict);
    }
    Text = std::move(text);
    return true;
}
