/*
 * Tests text formatting, the order of steps when an object is freed, and the message of the
 * exception base class. Formatting runs from a table of format, arguments and expected text, while
 * the error cases are checked separately because they must raise. The other tests act on single
 * objects and look at the log or text left behind.
 */
#include "Kiv.System.SysUtils.h"

#include "TestPrinters.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

struct TFormatCase
{
    const char* format;
    std::vector<TFormatArg> args;
    const char* expected;
};

void PrintTo(const TFormatCase& c, std::ostream* os)
{
    *os << '"' << c.format << "\" -> \"" << c.expected << '"';
}

class FormatTest : public ::testing::TestWithParam<TFormatCase>
{};

QString FormatWith(const QString& format, const std::vector<TFormatArg>& args)
{
    // Format takes an initializer list; spread the vector over the few sizes the cases use.
    switch (args.size()) {
    // An initializer list has its length fixed at compile time, hence one branch per size. The
    // default branch reads exactly three arguments, so a longer case needs a branch of its own.
    case 0:
        return Format(format, {});
    case 1:
        return Format(format, {args[0]});
    case 2:
        return Format(format, {args[0], args[1]});
    default:
        return Format(format, {args[0], args[1], args[2]});
    }
}

// The extreme 64-bit values check that no digits are lost. A precision pads integers with zeros
// but cuts strings, so "%.3d" of 7 gives "007" and "%.2s" of "abcdef" gives "ab". In "%1:s %0:s"
// the number before the colon picks the argument, which swaps the two.
const TFormatCase FormatCases[] = {
    {"plain", {}, "plain"},
    {"100%%", {}, "100%"},
    {"%s expected", {"')'"}, "')' expected"},
    {"%d rows", {42}, "42 rows"},
    {"%d", {std::numeric_limits<std::int64_t>::min()}, "-9223372036854775808"},
    {"%u", {std::numeric_limits<std::uint64_t>::max()}, "18446744073709551615"},
    {"%5d|%-5d|", {7, 7}, "    7|7    |"},
    {"%.3d", {7}, "007"},
    {"%x %X", {255, 255}, "FF FF"},
    {"%.2f", {3.14159}, "3.14"},
    {"%n", {1234567.891}, "1,234,567.89"},
    {"%1:s %0:s", {"a", "b"}, "b a"},
    {"%.2s", {"abcdef"}, "ab"},
};

} // namespace

TEST_P(FormatTest, FormatsLikeTheClassLibrary)
{
    EXPECT_EQ(FormatWith(QString::fromUtf8(GetParam().format), GetParam().args),
              QString::fromUtf8(GetParam().expected));
}

INSTANTIATE_TEST_SUITE_P(Cases, FormatTest, ::testing::ValuesIn(FormatCases));

TEST(FormatErrors, MismatchedArgumentIsAClearError)
{
    try {
        Format(QStringLiteral("%d"), {"text"});
        FAIL() << "no exception";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Format '%d' invalid or incompatible with argument"));
    }
    // The second specifier has no argument left to use.
    EXPECT_THROW(Format(QStringLiteral("%s %s"), {"one"}), Exception);
    EXPECT_THROW(Format(QStringLiteral("trailing %"), {}), Exception);
}

namespace {

class TTracked : public TObject
{
public:
    explicit TTracked(std::vector<std::string>& log) : FLog(log) {}
    ~TTracked() override { FLog.push_back("destructor"); }

protected:
    void BeforeDestruction() override { FLog.push_back("before destruction"); }

private:
    std::vector<std::string>& FLog;
};

} // namespace

TEST(ObjectFree, RunsBeforeDestructionFirst)
{
    std::vector<std::string> log;
    {
        // The inner block ends the owner's life, so the log is complete before it is checked.
        TOwned<TTracked> owned(new TTracked(log));
    }
    EXPECT_EQ(log, (std::vector<std::string>{"before destruction", "destructor"}));
    // Null is accepted and nothing happens.
    TObject::FreeObject(nullptr);
}

TEST(ExceptionBase, WhatIsUtf8OfMessage)
{
    Exception e(QStringLiteral("Größe"));
    EXPECT_STREQ(e.what(), "Größe");
    // what() has already been called once, so this also checks that the new message replaces the
    // text returned earlier.
    e.SetMessage(QStringLiteral("new"));
    EXPECT_STREQ(e.what(), "new");
}
