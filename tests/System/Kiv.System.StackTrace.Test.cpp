/*
 * Tests how a stack trace is taken, stripped of its head and compacted. Two table-driven suites
 * feed made-up traces to the text functions, so their results do not depend on the machine. The
 * last tests take a real trace through two nested helper functions and check its first lines, then
 * pass such a trace on to the compacting function.
 */
#include "Kiv.System.StackTrace.h"

#include "TestPrinters.h"

#include <QStringList>

#include <gtest/gtest.h>

// Outside the unnamed namespace so that the executable exports the names the trace shows.
[[gnu::noinline, gnu::optimize("no-optimize-sibling-calls")]] QString StackTraceTestInner()
{
    // The call is the last thing the function does, so sibling-call optimization could turn it
    // into a jump and drop this frame from the trace. The attributes keep the frame, here and in
    // the outer function.
    return GetStackTrace();
}

[[gnu::noinline, gnu::optimize("no-optimize-sibling-calls")]] QString StackTraceTestOuter(int)
{
    return StackTraceTestInner();
}

namespace {

// "line 1\nline 2\n…" with count lines.
QString Lines(int count)
{
    // Lines(2) gives "frame 1 Module Routine1" and "frame 2 Module Routine2", with a newline
    // between them and none at the end. Each line has four words, so a compacted line must lose
    // the first two.
    QStringList lines;
    for (int i = 1; i <= count; ++i)
        lines.append(QStringLiteral("frame %1 Module Routine%1").arg(i));
    return lines.join(u'\n');
}

struct TTextCase
{
    const char* Name;
    QString Input;
    QString Expected;
};

// GoogleTest finds this overload by argument type and shows the case name in failure messages.
void PrintTo(const TTextCase& c, std::ostream* os)
{
    *os << c.Name;
}

class StripStackTraceHeadTest : public ::testing::TestWithParam<TTextCase>
{};

TEST_P(StripStackTraceHeadTest, DropsTheFirstSixLines)
{
    EXPECT_EQ(StripStackTraceHead(GetParam().Input), GetParam().Expected);
}

// With eight lines, 7 and 8 remain. In the last case each line ends in a carriage return and
// newline, and the end of the one remaining line is dropped too.
const TTextCase StripCases[] = {
    {"Empty", QString(), QString()},
    {"FewerThanSix", Lines(3), QString()},
    {"ExactlySix", Lines(6), QString()},
    {"Eight", Lines(8), QStringLiteral("frame 7 Module Routine7\nframe 8 Module Routine8")},
    {"CarriageReturns", QStringLiteral("1\r\n2\r\n3\r\n4\r\n5\r\n6\r\n7\r\n"), QStringLiteral("7")},
};

INSTANTIATE_TEST_SUITE_P(Cases, StripStackTraceHeadTest, ::testing::ValuesIn(StripCases),
                         [](const auto& info) { return std::string(info.param.Name); });

class CompactStackTrace : public ::testing::TestWithParam<TTextCase>
{};

TEST_P(CompactStackTrace, KeepsLastTwoWordsOfElevenLines)
{
    EXPECT_EQ(GetCompactStackTrace(GetParam().Input), GetParam().Expected);
}

// Of twenty lines only the first eleven are kept, joined by bars. A line with fewer than two words
// keeps the separating space: "alone" becomes " alone" and an empty line a single space. Runs of
// blanks count as one separator.
const TTextCase CompactCases[] = {
    {"Empty", QString(), QString()},
    {"ThreeLines", Lines(3), QStringLiteral("Module Routine1|Module Routine2|Module Routine3")},
    {"TwentyLines", Lines(20),
     QStringLiteral("Module Routine1|Module Routine2|Module Routine3|Module Routine4|Module Routine5|"
                    "Module Routine6|Module Routine7|Module Routine8|Module Routine9|Module Routine10|"
                    "Module Routine11")},
    {"OneWordLine", QStringLiteral("alone"), QStringLiteral(" alone")},
    {"EmptyLineInside", QStringLiteral("a b\n\nc d"), QStringLiteral("a b| |c d")},
    {"BlanksAroundWords", QStringLiteral("  0x1   mod    Routine  "), QStringLiteral("mod Routine")},
};

INSTANTIATE_TEST_SUITE_P(Cases, CompactStackTrace, ::testing::ValuesIn(CompactCases),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST(GetStackTrace, StartsAtTheCallerWithOneLinePerFrame)
{
    const QStringList lines = StackTraceTestOuter(0).split(u'\n');
    // Asserted, not just expected, because the next checks index into the list.
    ASSERT_GE(lines.size(), 3);
    EXPECT_TRUE(lines[0].endsWith(QStringLiteral(" StackTraceTestInner"))) << lines[0].toStdString();
    // The routine appears without a parameter list, although the function takes an int.
    EXPECT_TRUE(lines[1].endsWith(QStringLiteral(" StackTraceTestOuter"))) << lines[1].toStdString();
    EXPECT_TRUE(lines[0].contains(QStringLiteral(" kiv_system_tests "))) << lines[0].toStdString();
    for (const QString& line : lines) {
        // Address, module and routine are split by single spaces, so a blank inside a routine name
        // would break the count.
        EXPECT_EQ(line.split(u' ').size(), 3) << line.toStdString();
        EXPECT_TRUE(line.startsWith(QStringLiteral("0x"))) << line.toStdString();
    }
    EXPECT_FALSE(lines.join(u'\n').contains(QStringLiteral("GetStackTrace")));
}

TEST(GetStackTrace, CompactsToTheCallersRoutines)
{
    const QString compact = GetCompactStackTrace(StackTraceTestOuter(0));
    // The address is dropped, and the closing bar shows that at least one more frame follows.
    EXPECT_TRUE(compact.startsWith(QStringLiteral("kiv_system_tests StackTraceTestInner|kiv_system_tests "
                                                  "StackTraceTestOuter|")))
        << compact.toStdString();
}

} // namespace
