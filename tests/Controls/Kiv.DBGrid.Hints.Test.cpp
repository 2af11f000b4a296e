#include "Kiv.DBGrid.Hints.h"

#include <gtest/gtest.h>

namespace {

struct TWrapCase
{
    const char* Name;
    QString Text;
    QString Wrapped;
};

void PrintTo(const TWrapCase& c, std::ostream* os)
{
    *os << c.Name;
}

const QString W40(40, u'a');
const QString W81(81, u'b');

const TWrapCase WrapCases[] = {
    {"Short", QStringLiteral("a short hint"), QStringLiteral("a short hint")},
    {"EightyFit", W40 + u' ' + W40, W40 + u' ' + W40},
    {"EightyOneBreakAtTheLastBlank", W40 + u' ' + W40 + u'c', W40 + u"\r\n"_qs + W40 + u'c'},
    {"BlanksDoNotCount", W40 + u"     "_qs + W40, W40 + u"     "_qs + W40},
    {"NoBlankNoBreak", W81, W81},
    {"LastBlankOfTheLine", u"a b "_qs + W81, u"a b\r\n"_qs + W81},
    {"LineBreaksRestartTheCount", W40 + u"\n"_qs + W40 + u' ' + W40, W40 + u"\n"_qs + W40 + u' ' + W40},
    {"EveryLongLine", W40 + u' ' + W40 + u' ' + W40 + u' ' + W40 + u"x"_qs,
     W40 + u' ' + W40 + u"\r\n"_qs + W40 + u"\r\n"_qs + W40 + u"x"_qs},
    {"Empty", QString(), QString()},
};

class HintWrap : public ::testing::TestWithParam<TWrapCase>
{};

TEST_P(HintWrap, BreaksLinesPastEightyCharacters)
{
    EXPECT_EQ(WrapHintText(GetParam().Text), GetParam().Wrapped);
}

INSTANTIATE_TEST_SUITE_P(Cases, HintWrap, ::testing::ValuesIn(WrapCases),
                         [](const ::testing::TestParamInfo<TWrapCase>& info) { return info.param.Name; });

TEST(HintTime, HundredMillisecondsPerCharacterWithinThePauses)
{
    struct TCase
    {
        int Characters, HidePause, Time;
    };
    for (const TCase& c :
         {TCase{30, 2500, 3000}, TCase{10, 2500, 2500}, TCase{0, 2500, 2500}, TCase{300, 2500, 25000},
          TCase{1000, 2500, 25000}, TCase{250, 2500, 25000}, TCase{-5, 2500, 2500}, TCase{50, 0, 0}})
        EXPECT_EQ(HintDisplayTime(c.Characters, c.HidePause), c.Time) << c.Characters << " " << c.HidePause;
}

} // namespace
