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

// A pointer resting on cells, step by step: what each request answers and when the timer
// fires (hint pause 500 ms, hide pause 2500 ms).
TEST(CellHints, ShowAfterThePauseForTheirTimeAndNotAgainOnTheSameCell)
{
    TCellHintState state;
    const TCellHintKey a{1, 0};
    const TCellHintKey b{2, 0};
    const QString textA = QStringLiteral("the value of a");
    const QString textB(40, u'b');
    struct TStep
    {
        bool Fire; // the timer fires before the request
        TCellHintKey Cell;
        QString Text;
        QString Shown;
        int Interval;
    };
    const TStep steps[] = {
        {false, a, textA, QString(), 500}, // first request: nothing, wait the pause
        {true, a, textA, textA, 2500},     // after the pause: shown, at least the hide pause
        {true, a, textA, QString(), 0},    // its time ran out: gone for this cell
        {false, a, textA, QString(), 0},   // and stays gone
        {false, b, textB, QString(), 500}, // another cell: wait the pause again
        {true, b, textB, textB, 4000},     // 40 characters: 4 seconds
        {true, a, textA, QString(), 500},  // back on a after b timed out: a new pause
        {true, a, textA, textA, 2500},
    };
    int index = 0;
    for (const TStep& step : steps) {
        if (step.Fire)
            state.TimerFired();
        const TCellHintState::TAnswer answer = state.Request(step.Cell, step.Text, 500, 2500);
        EXPECT_EQ(answer.Text, step.Shown) << "step " << index;
        EXPECT_EQ(answer.TimerInterval, step.Interval) << "step " << index;
        ++index;
    }
}

TEST(CellHints, ShownHintsAreWrapped)
{
    TCellHintState state;
    const QString text = QString(40, u'a') + u' ' + QString(41, u'b');
    (void)state.Request({1, 1}, text, 500, 2500);
    state.TimerFired();
    EXPECT_EQ(state.Request({1, 1}, text, 500, 2500).Text,
              QString(40, u'a') + u"\r\n"_qs + QString(41, u'b'));
}

} // namespace
