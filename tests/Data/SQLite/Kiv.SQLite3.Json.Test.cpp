/*
 * Tests the JSON helpers: re-indenting text, hashing blobs, asking the SQLite engine whether a
 * value is JSON or JSONB, and caching those verdicts. Statements prepared on a connection are
 * recorded in a log, and many checks count them to prove what was remembered and what was asked
 * again. The fixtures differ in their engine: the ones at hand, one that knows JSONB, and one
 * whose JSON functions are replaced by the test so that the cache can be checked on any engine
 * version. The last test follows the path from a dataset field through its connection to the
 * displayed text.
 */
#include "Kiv.SQLite3.Json.h"

#include "ConnectionTestSupport.h"

#include "Kiv.Data.Blobs.h"
#include "Kiv.MemDataSet.h"

#include <cstdlib>

namespace {

// --- Re-indenting ------------------------------------------------------------------

struct TIndentCase
{
    const char* Label;
    const char* In;
    const char* Out;
};

void PrintTo(const TIndentCase& c, std::ostream* os)
{
    *os << c.Label;
}

// Lines are broken with CR LF and indented by two spaces per level: in the first case 1 stands at
// level one with two spaces, 2 and 3 at level two with four. Empty containers stay on one line
// even with whitespace inside. For "]]1" each bracket gets its own line break, but the level does
// not drop below zero, so no indent is written.
constexpr TIndentCase IndentCases[] = {
    {"nested arrays and an empty object", "[1, [2,3] ,{ }]",
     "[\r\n  1,\r\n  [\r\n    2,\r\n    3\r\n  ],\r\n  {}\r\n]"},
    {"object members", "{\"a\":1,\"b\":[ ]}", "{\r\n  \"a\": 1,\r\n  \"b\": []\r\n}"},
    {"strings copied unchanged", "[\"x, {y}\", \"q\\\"u:o [t]\"]",
     "[\r\n  \"x, {y}\",\r\n  \"q\\\"u:o [t]\"\r\n]"},
    {"runs end at a structural character", "[true,null,-1.5e3]", "[\r\n  true,\r\n  null,\r\n  -1.5e3\r\n]"},
    {"whitespace outside strings dropped", "\t{ \"k\" :\r\n \"v\" }\n", "{\r\n  \"k\": \"v\"\r\n}"},
    {"empty text", "", ""},
    {"malformed: the level stops at zero", "]]1", "\r\n]\r\n]1"},
    {"malformed: an unterminated string is kept", "[\"ab", "[\r\n  \"ab"},
};

class IndentJson : public ::testing::TestWithParam<TIndentCase>
{};

TEST_P(IndentJson, ReindentsAsDisplayed)
{
    EXPECT_EQ(IndentJsonText(QString::fromUtf8(GetParam().In), 2), QString::fromUtf8(GetParam().Out));
}

// Without a name generator the tests are numbered, which lets the labels contain spaces and
// colons; they appear through PrintTo.
INSTANTIATE_TEST_SUITE_P(Cases, IndentJson, ::testing::ValuesIn(IndentCases));

TEST(JsonHash, IsFnv1aWithTheLengthMixedIn)
{
    constexpr std::uint64_t prime = 1099511628211ULL;
    // 0xaf63dc4c8601ec8c is the published 64-bit FNV-1a value of "a".
    EXPECT_EQ(HashBytesFNV1a(QByteArray("a")), (0xaf63dc4c8601ec8cULL ^ 1ULL) * prime);
    // No bytes leave the FNV offset basis as it is; xor with length 0 changes nothing, so only the
    // multiplication remains.
    EXPECT_EQ(HashBytesFNV1a(QByteArray()), 14695981039346656037ULL * prime);
    EXPECT_NE(HashBytesFNV1a(QByteArray("ab")), HashBytesFNV1a(QByteArray("ba")));
}

// --- The engines at hand -------------------------------------------------------------

// A connection on its own driver, so what the driver remembers starts afresh and the
// driver can be reloaded; the statements it prepares are recorded.
class JsonEngine : public EngineTest
{
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        // A skip raised in the base SetUp returns from that function only, so it has to be checked
        // here before going on.
        if (IsSkipped())
            return;
        FOwnDriver = TSQLite3Driver::Create();
        ASSERT_TRUE(FOwnDriver->sqlite3drv_load_library(GetParam()));
        Connect();
    }

    void Connect()
    {
        FDb = NewConnection(FOwnDriver.get(), Path(QStringLiteral("j.db")));
        // The first call creates the database; after Reload the file exists and is merely opened,
        // so its content is kept.
        if (QFile::exists(FDb->FileName()))
            FDb->SetConnected(true);
        else
            FDb->CreateDatabase(0, 4096, QStringLiteral("UTF-8"));
        // Attached last, so statements from opening or creating the database are not in the log.
        FLog.Attach(*FDb);
    }

    void Reload()
    {
        // The connection must go before the library is unloaded, because closing it still needs
        // the engine's code.
        FDb.reset();
        FOwnDriver->sqlite3drv_unload_library();
        ASSERT_TRUE(FOwnDriver->sqlite3drv_load_library(GetParam()));
        Connect();
    }

    TOwned<TSQLite3Driver> FOwnDriver;
    // Declared after the driver, so it is destroyed before the driver it works on.
    TOwned<TDLSQLiteDatabase> FDb;
    TEventLog FLog;
};

TEST_P(JsonEngine, WithoutJsonbNoBlobIsJsonbAndTheEngineIsAskedOncePerLoad)
{
    // This test needs an engine without JSONB, so it is skipped where the function exists.
    if (FOwnDriver->sqlite3drv_can_execute("select jsonb('1')"))
        GTEST_SKIP() << "this engine knows JSONB";
    EXPECT_FALSE(IsJsonbBlob(FDb.get(), QByteArray("\x0c\x31", 2)));
    EXPECT_FALSE(IsJsonbBlob(FDb.get(), QByteArray("{}")));
    // The first check finds out that the engine cannot judge JSONB; the second one relies on that
    // and prepares nothing.
    EXPECT_EQ(FLog.BeforePrepare, QStringList({"select json_valid(:v, 8)"}));

    TJsonbVerdictCache cache;
    QString text = QStringLiteral("untouched");
    // The cache shares what is already known about the engine: it answers false without a query
    // and leaves text as it was.
    EXPECT_FALSE(cache.Lookup(FDb.get(), QByteArray("[1]"), true, true, text));
    EXPECT_EQ(text, QStringLiteral("untouched"));
    EXPECT_EQ(FLog.BeforePrepare.size(), 1);

    // Loading the library again discards what was learned about it, since another engine might now
    // be behind the driver. The next check therefore asks once more, which brings the log to 2.
    Reload();
    EXPECT_FALSE(IsJsonbBlob(FDb.get(), QByteArray("{}")));
    EXPECT_EQ(FLog.BeforePrepare.size(), 2);
}

TEST_P(JsonEngine, EmptyInputIsNoJsonWithoutAQuery)
{
    EXPECT_FALSE(IsJsonText(FDb.get(), QString()));
    EXPECT_FALSE(IsJsonbBlob(FDb.get(), QByteArray()));
    QString text;
    TJsonbVerdictCache cache;
    EXPECT_FALSE(cache.Lookup(FDb.get(), QByteArray(), true, false, text));
    // A null connection is answered with false as well, even though the blob is not empty.
    EXPECT_FALSE(cache.Lookup(nullptr, QByteArray("x"), true, false, text));
    EXPECT_TRUE(FLog.BeforePrepare.isEmpty());
}

TEST_P(JsonEngine, JsonTextIsJudgedByTheEngine)
{
    if (!FOwnDriver->sqlite3drv_can_execute("select json_valid('1')")) {
        // Where the engine lacks json_valid altogether, the error is passed on; treating it as
        // "not JSON" would hide the missing function.
        const ESQLiteException e = ErrorOf([&] { static_cast<void>(IsJsonText(FDb.get(), "{\"a\":1}")); });
        EXPECT_TRUE(QString::fromUtf8(e.what()).contains(QLatin1String("no such function: json_valid")))
            << e.what();
        return;
    }
    EXPECT_TRUE(IsJsonText(FDb.get(), QStringLiteral("{\"a\":1}")));
    EXPECT_FALSE(IsJsonText(FDb.get(), QStringLiteral("{a:1}")));
    EXPECT_FALSE(IsJsonText(FDb.get(), QStringLiteral("[1,")));
    // An engine without the flags argument is asked in the one-argument form from then on.
    if (!FOwnDriver->sqlite3drv_can_execute("select json_valid('1', 1)")) {
        // The first of the three calls above tries the form with flags, fails and repeats the
        // question with one argument. The other two go straight to the short form, which gives
        // counts of 1 and 3.
        EXPECT_EQ(FLog.BeforePrepare.count(QStringLiteral("select json_valid(:v, 1)")), 1);
        EXPECT_EQ(FLog.BeforePrepare.count(QStringLiteral("select json_valid(:v)")), 3);
    }
}

DORVANE_BOTH_ENGINES(JsonEngine);

// --- Round trips on an engine with JSONB --------------------------------------------

// The engine for the JSONB round trips: DORVANE_TEST_JSONB_ENGINE names a library of
// 3.45 or later, else the system's engine, which is too old on Debian 12.
class JsonbEngine : public ConnectionTest
{
protected:
    void SetUp() override
    {
        const char* configured = std::getenv("DORVANE_TEST_JSONB_ENGINE");
        // A variable that is set but empty counts as not set.
        const QString library = configured && *configured ? QString::fromLocal8Bit(configured) : SystemEngine;
        FDriver = TSQLite3Driver::Create();
        if (!FDriver->sqlite3drv_load_library(library))
            GTEST_SKIP() << library.toStdString()
                         << " cannot be loaded: " << FDriver->LoadError().toStdString();
        if (!FDriver->sqlite3drv_can_execute("select jsonb('1')"))
            GTEST_SKIP() << "JSONB needs an engine of 3.45 or later; " << library.toStdString() << " is "
                         << FDriver->sqlite3drv_libversion().toStdString()
                         << " (set DORVANE_TEST_JSONB_ENGINE to a newer library)";
        FDb = NewConnection(FDriver.get(), Path(QStringLiteral("jb.db")));
        FDb->CreateDatabase(0, 4096, QStringLiteral("UTF-8"));
        FLog.Attach(*FDb);
    }

    TOwned<TSQLite3Driver> FDriver;
    TOwned<TDLSQLiteDatabase> FDb;
    TEventLog FLog;
};

TEST_F(JsonbEngine, TextToJsonbAndBackRoundTrips)
{
    const QByteArray jsonb = TextToJsonb(FDb.get(), QStringLiteral("{\"a\": [1, 2.5, \"x\"]}"));
    ASSERT_FALSE(jsonb.isEmpty());
    EXPECT_TRUE(IsJsonbBlob(FDb.get(), jsonb));
    // The engine writes the text back in compact form, so the spaces of the input are gone.
    EXPECT_EQ(JsonbToText(FDb.get(), jsonb), QStringLiteral("{\"a\":[1,2.5,\"x\"]}"));
    EXPECT_FALSE(IsJsonbBlob(FDb.get(), QByteArray("not jsonb at all")));
}

TEST_F(JsonbEngine, TheCacheAsksTwiceThenNotAtAllAndAfreshAfterAReload)
{
    const QByteArray jsonb = TextToJsonb(FDb.get(), QStringLiteral("[1,[2,3],{}]"));
    // Drops what the conversion above logged, so that the counts below belong to the cache.
    FLog.Clear();
    TJsonbVerdictCache cache;
    QString text;
    // The first lookup asks for the verdict only. The second needs the text and costs one more
    // query, the third is answered from the cache: 1, 2, 2.
    EXPECT_TRUE(cache.Lookup(FDb.get(), jsonb, false, false, text));
    EXPECT_TRUE(cache.Lookup(FDb.get(), jsonb, true, true, text));
    EXPECT_EQ(FLog.BeforePrepare.size(), 2);
    EXPECT_TRUE(cache.Lookup(FDb.get(), jsonb, true, true, text));
    EXPECT_EQ(FLog.BeforePrepare.size(), 2);
    EXPECT_EQ(text, IndentJsonText(QStringLiteral("[1,[2,3],{}]"), 2));

    FDb.reset();
    // Kept in a local string so that the same library can be loaded again after the unload.
    const QString library = FDriver->DLLFileName();
    FDriver->sqlite3drv_unload_library();
    ASSERT_TRUE(FDriver->sqlite3drv_load_library(library));
    FDb = NewConnection(FDriver.get(), Path(QStringLiteral("jb.db")));
    FDb->SetConnected(true);
    FLog.Clear();
    FLog.Attach(*FDb);
    // The same cache object still holds this blob, but its entry dates from before the reload, so
    // the verdict is asked again.
    EXPECT_TRUE(cache.Lookup(FDb.get(), jsonb, false, false, text));
    EXPECT_EQ(FLog.BeforePrepare.size(), 1);
}

// --- The cache's own rules, on a connection whose JSONB judge the test scripts -----------

const TSQLite3Driver* ScriptedJsonbEngine();

// On the system engine, with json_valid(x, flags) and json(x) replaced by functions of the
// test: a blob is JSONB when it begins with "J", and its JSON text is the rest.
class ScriptedJsonb : public ConnectionTest
{
protected:
    void SetUp() override
    {
        FDriver = TSQLite3Driver::Create();
        if (!FDriver->sqlite3drv_load_library(QStringLiteral(DORVANE_ENGINE_FULL)))
            GTEST_SKIP() << "the forwarding engine cannot be loaded: " << FDriver->LoadError().toStdString();
        // Set before the functions are registered, because they reach the engine through this
        // pointer.
        GDriver = FDriver.get();
        FDb = NewConnection(FDriver.get(), Path(QStringLiteral("s.db")));
        FDb->CreateDatabase(0, 4096, QStringLiteral("UTF-8"));
        // SQLite tells functions apart by name and argument count, so this replaces the
        // two-argument json_valid and leaves the one-argument form alone.
        ASSERT_EQ(FDriver->sqlite3_create_function_v2(FDb->Handle(), "json_valid", 2, SQLITE_UTF8, nullptr,
                                                      &Valid, nullptr, nullptr, nullptr),
                  SQLITE_OK);
        ASSERT_EQ(FDriver->sqlite3_create_function_v2(FDb->Handle(), "json", 1, SQLITE_UTF8, nullptr, &Json,
                                                      nullptr, nullptr, nullptr),
                  SQLITE_OK);
        FLog.Attach(*FDb);
    }

    // The driver dies with the fixture, so the static pointer must not outlast it.
    void TearDown() override { GDriver = nullptr; }

    // The functions run inside the engine, on the test's thread.
    static QByteArray BlobOf(sqlite3_value* value)
    {
        // Copies the bytes, since the engine's buffer is valid only for a limited time. SQLite
        // returns a null pointer for an empty blob, which gives an empty array and so the verdict
        // 0.
        return QByteArray(static_cast<const char*>(GDriver->sqlite3_value_blob(value)),
                          GDriver->sqlite3_value_bytes(value));
    }
    static void Valid(sqlite3_context* context, int, sqlite3_value** args)
    {
        // The flags argument is ignored: a leading "J" alone decides.
        GDriver->sqlite3_result_int(context, BlobOf(args[0]).startsWith('J') ? 1 : 0);
    }
    static void Json(sqlite3_context* context, int, sqlite3_value** args)
    {
        const QByteArray text = BlobOf(args[0]).mid(1);
        // SQLITE_TRANSIENT makes the engine take its own copy; the local array is gone once this
        // function returns.
        GDriver->sqlite3_result_text(context, text.constData(), static_cast<int>(text.size()),
                                     SQLITE_TRANSIENT);
    }

    static inline const TSQLite3Driver* GDriver = nullptr;
    friend const TSQLite3Driver* ScriptedJsonbEngine();
    TOwned<TSQLite3Driver> FDriver;
    TOwned<TDLSQLiteDatabase> FDb;
    TEventLog FLog;
};

TEST_F(ScriptedJsonb, AskedWithoutTextThenFormattedCostsTwoQueriesThenNone)
{
    TJsonbVerdictCache cache;
    QString text;
    const QByteArray blob("J[1,{\"a\":2}]");
    EXPECT_TRUE(cache.Lookup(FDb.get(), blob, false, false, text));
    // A lookup that does not request the text returns the verdict and leaves the string empty.
    EXPECT_TRUE(text.isEmpty());
    EXPECT_TRUE(cache.Lookup(FDb.get(), blob, true, true, text));
    EXPECT_EQ(text, QStringLiteral("[\r\n  1,\r\n  {\r\n    \"a\": 2\r\n  }\r\n]"));
    EXPECT_EQ(FLog.BeforePrepare, QStringList({"select json_valid(:v, 8)", "select json(:v)"}));
    EXPECT_TRUE(cache.Lookup(FDb.get(), blob, true, true, text));
    EXPECT_EQ(FLog.BeforePrepare.size(), 2);

    // The plain text replaces the formatted one, and the other way round.
    EXPECT_TRUE(cache.Lookup(FDb.get(), blob, true, false, text));
    EXPECT_EQ(text, QStringLiteral("[1,{\"a\":2}]"));
    EXPECT_TRUE(cache.Lookup(FDb.get(), blob, true, false, text));
    EXPECT_EQ(FLog.BeforePrepare.size(), 3);
    EXPECT_TRUE(cache.Lookup(FDb.get(), blob, true, true, text));
    EXPECT_EQ(FLog.BeforePrepare.size(), 4);
    EXPECT_EQ(cache.Count(), 1);
}

const TSQLite3Driver* ScriptedJsonbEngine()
{
    return ScriptedJsonb::GDriver;
}

// The engine's answer is told by where it failed and its result code, never by its words:
// a judge that fails while running, whatever its message says, is an error to report,
// not a sign that the function is missing.
void FailingValid(sqlite3_context* context, int, sqlite3_value**)
{
    // The wording imitates the error of a call with a wrong argument count, so code that went by
    // the message would take the function for missing.
    static const char message[] = "wrong number of arguments to function json_valid()";
    ScriptedJsonbEngine()->sqlite3_result_error(context, message, -1);
}

TEST_F(ScriptedJsonb, AJudgeThatFailsWhileRunningIsReportedWhateverItsMessage)
{
    // Registering the same name and argument count again replaces the fixture's function on this
    // connection.
    ASSERT_EQ(FDriver->sqlite3_create_function_v2(FDb->Handle(), "json_valid", 2, SQLITE_UTF8, nullptr,
                                                  &FailingValid, nullptr, nullptr, nullptr),
              SQLITE_OK);
    EXPECT_THROW((void)IsJsonbBlob(FDb.get(), QByteArray("J{}")), ESQLiteException);
    // IsJsonText also starts with the two-argument form, so the failing replacement answers it
    // too.
    EXPECT_THROW((void)IsJsonText(FDb.get(), QStringLiteral("{}")), ESQLiteException);
    // Nothing was taken for missing: once the judge works, it is asked again.
    ASSERT_EQ(FDriver->sqlite3_create_function_v2(FDb->Handle(), "json_valid", 2, SQLITE_UTF8, nullptr,
                                                  &Valid, nullptr, nullptr, nullptr),
              SQLITE_OK);
    EXPECT_TRUE(IsJsonbBlob(FDb.get(), QByteArray("J{}")));
}

std::uint64_t SameHash(const QByteArray&) noexcept
{
    // A constant forces every blob onto the same hash, so the cache has to tell entries apart by
    // more than that.
    return 42;
}

TEST_F(ScriptedJsonb, BlobsSharingAHashKeepTheirOwnVerdicts)
{
    TJsonbVerdictCache cache(&SameHash);
    QString text;
    // The second blob has the same length as the first and differs in its first byte; the third
    // differs in length. Both kinds of collision are covered.
    const QByteArray jsonb("J{\"k\":1}");
    const QByteArray other("X{\"k\":1}");
    const QByteArray longer("J{\"k\":12}");
    EXPECT_TRUE(cache.Lookup(FDb.get(), jsonb, true, false, text));
    EXPECT_EQ(text, QStringLiteral("{\"k\":1}"));
    EXPECT_FALSE(cache.Lookup(FDb.get(), other, false, false, text));
    EXPECT_TRUE(cache.Lookup(FDb.get(), longer, true, false, text));
    EXPECT_EQ(text, QStringLiteral("{\"k\":12}"));
    EXPECT_EQ(cache.Count(), 3);
    const qsizetype asked = FLog.BeforePrepare.size();
    // Asking for the text of a blob known not to be JSONB needs no query, because there is no text
    // to fetch.
    EXPECT_FALSE(cache.Lookup(FDb.get(), other, true, false, text));
    EXPECT_TRUE(cache.Lookup(FDb.get(), jsonb, true, false, text));
    EXPECT_EQ(text, QStringLiteral("{\"k\":1}"));
    EXPECT_EQ(FLog.BeforePrepare.size(), asked);
}

TEST_F(ScriptedJsonb, BoundsHoldForBlobsTextsAndEntries)
{
    TJsonbVerdictCache cache;
    QString text;
    // The marker and the two quotes bring it to MaxBlobSize + 3 bytes. Such a blob is judged but
    // not stored, so the count stays 0.
    const QByteArray huge = "J\"" + QByteArray(TJsonbVerdictCache::MaxBlobSize, 'a') + "\"";
    EXPECT_TRUE(cache.Lookup(FDb.get(), huge, false, false, text));
    EXPECT_EQ(cache.Count(), 0);

    // The JSON text has MaxTextLength letters plus two quotes, two characters over the limit. The
    // blob itself is still small enough to be stored with its verdict.
    const QByteArray longText = "J\"" + QByteArray(TJsonbVerdictCache::MaxTextLength, 'b') + "\"";
    EXPECT_TRUE(cache.Lookup(FDb.get(), longText, true, false, text));
    FLog.Clear();
    EXPECT_TRUE(cache.Lookup(FDb.get(), longText, true, false, text));
    EXPECT_EQ(FLog.BeforePrepare, QStringList({"select json(:v)"})); // verdict kept, text not

    cache.Clear();
    // The numbers make the blobs distinct, so the cache is filled exactly to its limit.
    for (int i = 0; i < TJsonbVerdictCache::MaxEntries; ++i)
        static_cast<void>(cache.Lookup(FDb.get(), "X" + QByteArray::number(i), false, false, text));
    EXPECT_EQ(cache.Count(), TJsonbVerdictCache::MaxEntries);
    static_cast<void>(cache.Lookup(FDb.get(), QByteArray("Xnew"), false, false, text));
    // One entry too many clears the whole cache before the new one is stored; no single old entry
    // is singled out for removal.
    EXPECT_EQ(cache.Count(), 1);
}

// A memory dataset that says it reads through a connection.
class TConnectedMemDataSet : public TDLMemDataSet, public IDLSQLiteConnectionSource
{
public:
    TDLSQLiteDatabase* Connection = nullptr;
    [[nodiscard]] TDLSQLiteDatabase* SQLiteConnection() const override { return Connection; }
};

TEST_F(ScriptedJsonb, FieldsOfAConnectedDatasetShowTheirJsonbAsText)
{
    InitializeDataLayerFieldClasses();
    TConnectedMemDataSet connected;
    TDLMemDataSet plain;
    // The cast gives both pointers the same type, without which the braced list could not be
    // deduced.
    for (TDLMemDataSet* data : {static_cast<TDLMemDataSet*>(&connected), &plain}) {
        data->FieldDefs().Add(QStringLiteral("b"), ftBlob, 0);
        data->Open();
        data->Append();
        data->FieldByName(QStringLiteral("b"))->SetAsBytes(QByteArray("J[1]"));
        data->Post();
    }
    // Set once the row is stored: from here on the field's dataset can name a connection to ask.
    connected.Connection = FDb.get();
    TField* field = connected.FieldByName(QStringLiteral("b"));
    QString text;
    EXPECT_TRUE(TryJsonbFieldAsText(field, text));
    EXPECT_EQ(text, QStringLiteral("[1]"));
    EXPECT_EQ(JsonbFieldAsTextOr(field, QStringLiteral("(BLOB)")), QStringLiteral("[1]"));
    // Here the bytes come from the caller and the field serves to find the connection. "Xno" is
    // not JSONB for the scripted judge, so the fallback text is returned.
    EXPECT_EQ(JsonbBytesAsTextOr(field, QByteArray("Xno"), QStringLiteral("(BLOB)")),
              QStringLiteral("(BLOB)"));
    EXPECT_EQ(JsonbBytesAsTextOr(field, QByteArray("J{}"), QStringLiteral("(BLOB)")), QStringLiteral("{}"));

    FLog.Clear();
    // The plain dataset does not implement the connection interface, so there is no engine to ask.
    // The text is cleared on failure; it still held "[1]" from before.
    EXPECT_FALSE(TryJsonbFieldAsText(plain.FieldByName(QStringLiteral("b")), text));
    EXPECT_TRUE(text.isEmpty());
    EXPECT_EQ(JsonbFieldAsTextOr(plain.FieldByName(QStringLiteral("b")), QStringLiteral("[BLOB_DATA]")),
              QStringLiteral("[BLOB_DATA]"));
    // The same field that gave "[1]" above now fails, since its dataset no longer names a
    // connection. The empty log shows that none of these calls reached the engine.
    connected.Connection = nullptr;
    EXPECT_FALSE(TryJsonbFieldAsText(field, text));
    EXPECT_TRUE(FLog.BeforePrepare.isEmpty());
}

} // namespace
