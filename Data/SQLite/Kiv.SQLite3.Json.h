// JSON text and JSONB blobs judged and converted by the loaded engine itself: each test
// or conversion is a one-row SELECT on the caller's connection, so the answer is exactly
// the engine's. Also the re-indenting of JSON text for display and the grid's cache of
// JSONB verdicts.
#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>

#include <cstdint>
#include <vector>

class TDLSQLiteDatabase;
class TField;
class TSQLite3Driver;

// The 64-bit FNV-1a hash of the bytes, with the byte count mixed in once more at the end.
[[nodiscard]] std::uint64_t HashBytesFNV1a(const QByteArray& Bytes) noexcept;

// Whether the engine takes the text as JSON; false for empty text without a query. An
// engine without the flags argument of json_valid is asked with its one-argument form,
// which means the same. Throws ESQLiteException when the engine has no JSON at all.
[[nodiscard]] bool IsJsonText(TDLSQLiteDatabase* Connection, const QString& Text);
// Whether the engine takes the bytes as JSONB; false for no bytes without a query, and
// false without raising on an engine that knows no JSONB (asked once per load of the
// engine library). Other engine errors raise ESQLiteException.
[[nodiscard]] bool IsJsonbBlob(TDLSQLiteDatabase* Connection, const QByteArray& Bytes);
// The engine's JSON text of JSONB bytes (empty for NULL); throws ESQLiteException for
// bytes that are not JSONB or an engine without JSONB.
[[nodiscard]] QString JsonbToText(TDLSQLiteDatabase* Connection, const QByteArray& Bytes);
// The engine's JSONB of JSON text (empty for NULL); throws ESQLiteException for text
// that is not JSON or an engine without JSONB.
[[nodiscard]] QByteArray TextToJsonb(TDLSQLiteDatabase* Connection, const QString& Text);

// A dataset whose fields hold what it read through a connection. The SQL datasets
// implement it, so a field's JSONB can be judged by the engine that stored it.
class IDLSQLiteConnectionSource
{
public:
    // The connection the dataset reads through, null when it has none.
    [[nodiscard]] virtual TDLSQLiteDatabase* SQLiteConnection() const = 0;

protected:
    ~IDLSQLiteConnectionSource() = default;
};

// The JSON text of the field's bytes (or of Bytes) when the field's dataset reads through
// a connection and the engine takes them as JSONB; else false with Text empty. Engine
// errors of the conversion raise ESQLiteException.
bool TryJsonbFieldAsText(const TField* Field, QString& Text);
bool TryJsonbBytesAsText(const TField* Field, const QByteArray& Bytes, QString& Text);
// The same, answering Fallback where the routines above answer false.
[[nodiscard]] QString JsonbFieldAsTextOr(const TField* Field, const QString& Fallback);
[[nodiscard]] QString JsonbBytesAsTextOr(const TField* Field, const QByteArray& Bytes,
                                         const QString& Fallback);

// The text re-indented: one value per line, lines joined by CR LF, IndentWidth blanks per
// level, whitespace outside strings dropped, strings and other runs copied unchanged.
// Malformed input is re-indented as far as it goes.
[[nodiscard]] QString IndentJsonText(const QString& Text, int IndentWidth);

// The grid's memory of which blobs are JSONB and of their JSON text, so that painting
// does not ask the engine per cell and per paint. Entries are found by content: the hash
// picks a bucket and the entry's SHA-256 and length must match too, so two blobs that
// share a hash keep their own verdicts. Bounds: blobs up to 1 MiB are cached, texts up to
// 65536 characters, at most 1024 entries (all dropped when a new one would exceed that).
// Entries hold for one load of one engine library. Main thread.
class TJsonbVerdictCache
{
public:
    struct TVerdict
    {
        bool IsJsonb = false;
        bool HasText = false;   // Text holds the JSON text
        bool Formatted = false; // Text is the indented form
        QString Text;
    };
    using THashFunction = std::uint64_t (*)(const QByteArray&) noexcept;

    static constexpr int MaxBlobSize = 1048576;
    static constexpr int MaxTextLength = 65536;
    static constexpr int MaxEntries = 1024;

    // Hash picks the bucket; HashBytesFNV1a unless a test wants collisions.
    explicit TJsonbVerdictCache(THashFunction Hash = &HashBytesFNV1a);

    void Clear();
    [[nodiscard]] int Count() const noexcept { return FCount; }
    // Whether the bytes are JSONB (false for no connection or no bytes). When NeedText
    // is set and they are, Text receives their JSON text, indented with width 2 when
    // Formatted is set; otherwise Text is not touched. Throws the engine errors of the
    // conversion.
    bool Lookup(TDLSQLiteDatabase* Connection, const QByteArray& Bytes, bool NeedText, bool Formatted,
                QString& Text);

private:
    struct TEntry
    {
        QByteArray Digest; // SHA-256 of the bytes
        qsizetype Length = 0;
        TVerdict Verdict;
    };

    void CheckGeneration(TDLSQLiteDatabase* Connection);
    [[nodiscard]] TEntry* Find(std::uint64_t Key, const QByteArray& Digest, qsizetype Length);
    TEntry& Store(std::uint64_t Key, const QByteArray& Digest, qsizetype Length, const TVerdict& Verdict);

    THashFunction FHash;
    QHash<std::uint64_t, std::vector<TEntry>> FVerdicts; // bounded by MaxEntries in all
    int FCount = 0;
    const TSQLite3Driver* FDriver = nullptr; // not owned: identifies the engine entries hold for
    std::uint32_t FGeneration = 0;
};
