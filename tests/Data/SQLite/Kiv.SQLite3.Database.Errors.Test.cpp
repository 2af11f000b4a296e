/*
 * Feeds the connection statements that hold a made-up key and that the engine refuses, then
 * searches what the connection gives out: the error's message, what() and parameters, and the
 * texts its events reported. The first suite runs each key form in each surrounding through
 * Execute, the second passes similar URIs to Attach. The log is attached before the statement
 * runs, so texts reported during preparation are searched too.
 */
#include "Kiv.SQLite3.Database.h"

#include "ConnectionTestSupport.h"

#include <ostream>

namespace {

// The statements and file names below spell this out, the blob forms in hexadecimal, so a change
// here has to be made there as well or the search finds nothing.
const QString Secret = QStringLiteral("Zq9Secret");

// Every way the secret could be written out: as it stands, as hexadecimal of its UTF-8
// bytes in either case, and as Base64.
void ExpectNoSecret(const QString& text, const std::string& where)
{
    const QByteArray bytes = Secret.toUtf8();
    EXPECT_FALSE(text.contains(Secret)) << where << ": " << text.toStdString();
    EXPECT_FALSE(text.contains(QString::fromLatin1(bytes.toHex()), Qt::CaseInsensitive))
        << where << ": " << text.toStdString();
    EXPECT_FALSE(text.contains(QString::fromLatin1(bytes.toBase64()))) << where << ": " << text.toStdString();
}

// The message and every parameter of the error, and every text the events reported.
void ExpectNothingLeaks(const ESQLiteException& e, const TEventLog& log)
{
    ExpectNoSecret(e.Message(), "message");
    ExpectNoSecret(QString::fromUtf8(e.what()), "what()");
    for (const QString& name : e.Names())
        ExpectNoSecret(e.GetParam(name), "parameter " + name.toStdString());
    for (const QString& text : log.All())
        ExpectNoSecret(text, "event");
}

// A statement holding the secret, which the engine refuses; %1 stands for a file in a
// folder that does not exist.
struct TKeyForm
{
    // Becomes part of the test's name, so it must be unique and hold only letters, digits and
    // underscores.
    const char* Name;
    QString Sql;
};

void PrintTo(const TKeyForm& form, std::ostream* os)
{
    *os << form.Name;
}

// The blobs have 19 digits where nine bytes make 18, hence the refusal. Two forms lack the
// semicolon after SELECT 1, and UriJoined splits the key from its name with ||. In k%65y the
// escape stands for e, so the decoded name is key.
const TKeyForm KeyForms[] = {
    {"Unterminated", QStringLiteral("PRAGMA key = 'Zq9Secret")},
    {"OddBlob", QStringLiteral("PRAGMA key = x'5A7139536563726574A'")},
    {"OddBlobRekey", QStringLiteral("PRAGMA main.rekey = x'5a71395365637265740'")},
    {"AfterSelectWithoutSemicolon", QStringLiteral("SELECT 1\nPRAGMA key = 'Zq9Secret'")},
    {"AttachAfterSelect", QStringLiteral("SELECT 1\nATTACH '%1' AS o KEY 'Zq9Secret'")},
    {"AttachMissing", QStringLiteral("ATTACH '%1' AS o KEY 'Zq9Secret'")},
    {"UriKey", QStringLiteral("ATTACH 'file:%1?key=Zq9Secret' AS o")},
    {"UriHexKey", QStringLiteral("ATTACH 'file:%1?mode=rwc&HexKey=Zq9Secret' AS o")},
    {"UriEncodedName", QStringLiteral("ATTACH 'file:%1?k%65y=Zq9Secret' AS o")},
    {"UriJoined", QStringLiteral("ATTACH 'file:%1?key=' || 'Zq9Secret' AS o")},
    {"KeyThenJunk", QStringLiteral("PRAGMA key = 'Zq9Secret' oops")},
};

// Each form alone, after a comment, and as the second statement of a script.
const char* const Surroundings[] = {"%1", "/* set the key */ %1", "-- key\n%1",
                                    "CREATE TABLE IF NOT EXISTS t(a);\n%1"};

class KeyFormErrors : public ConnectionTest,
                      public ::testing::WithParamInterface<std::tuple<QString, TKeyForm, const char*>>
{
protected:
    // A skip here keeps the test body from running, so FDriver is set there.
    void SetUp() override
    {
        FDriver = EngineDriver(std::get<0>(GetParam()));
        if (!FDriver)
            GTEST_SKIP() << std::get<0>(GetParam()).toStdString() << " cannot be loaded here";
    }
    TSQLite3Driver* FDriver = nullptr;
};

TEST_P(KeyFormErrors, NoTextTheConnectionGivesOutHoldsTheKey)
{
    auto db = OpenNew(FDriver);
    TEventLog log;
    log.Attach(*db);
    const QString missing = Path(QStringLiteral("no/such/folder/other.db"));
    const QString statement = QString(std::get<1>(GetParam()).Sql).replace(QStringLiteral("%1"), missing);
    const QString sql = QString::fromUtf8(std::get<2>(GetParam())).replace(QStringLiteral("%1"), statement);
    const ESQLiteException e = ErrorOf([&] { db->Execute(sql); });
    // An empty message would pass the search without proving anything.
    EXPECT_FALSE(e.Message().isEmpty());
    ExpectNothingLeaks(e, log);
}

std::string KeyFormName(const ::testing::TestParamInfo<KeyFormErrors::ParamType>& info)
{
    static const char* const surroundingNames[] = {"Alone", "AfterBlockComment", "AfterLineComment",
                                                   "InScript"};
    std::size_t surrounding = 0;
    // Compares addresses, not text: the parameters are copies of these very pointers. The loop has
    // no bound and relies on each parameter coming from that array; surroundingNames must keep the
    // same order and length.
    while (Surroundings[surrounding] != std::get<2>(info.param))
        ++surrounding;
    return (std::get<0>(info.param) == SystemEngine ? "System_" : "Cipher_") +
           std::string(std::get<1>(info.param).Name) + "_" + surroundingNames[surrounding];
}

// Two engines, eleven forms and four surroundings make 88 tests.
INSTANTIATE_TEST_SUITE_P(Engines, KeyFormErrors,
                         ::testing::Combine(::testing::Values(SystemEngine, CipherEngine),
                                            ::testing::ValuesIn(KeyForms), ::testing::ValuesIn(Surroundings)),
                         KeyFormName);

// The same through Attach, where the file name is a bound parameter.
using AttachKeyErrors = EngineTest;

TEST_P(AttachKeyErrors, NoTextTheConnectionGivesOutHoldsTheKey)
{
    auto db = OpenNew(FDriver);
    TEventLog log;
    log.Attach(*db);
    const QString missing = Path(QStringLiteral("no/such/folder/other.db"));
    // arg fills the lowest marker, %1, and leaves the escapes %65 and %74 as they are.
    const QStringList names{
        QStringLiteral("file:%1?key=Zq9Secret").arg(missing),
        QStringLiteral("file:%1?mode=rwc&HexKey=Zq9Secret").arg(missing),
        QStringLiteral("file:%1?k%65y=Zq9Secret").arg(missing),
        QStringLiteral("file:%1?cache=shared&%74extkey=Zq9Secret#x").arg(missing),
    };
    for (const QString& name : names) {
        SCOPED_TRACE(name.toStdString());
        // Cleared for each name, so that a text found belongs to the name in the trace.
        log.Clear();
        const ESQLiteException e = ErrorOf([&] { db->Attach(name, QStringLiteral("o")); });
        ExpectNothingLeaks(e, log);
    }
    log.Clear();
    // Here the key is an argument of its own and the file name is plain.
    const ESQLiteException e = ErrorOf([&] { db->Attach(missing, QStringLiteral("o"), Secret.toUtf8()); });
    ExpectNothingLeaks(e, log);
}

DORVANE_BOTH_ENGINES(AttachKeyErrors);

} // namespace
