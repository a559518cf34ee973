// The profile's optional scenario element: written and read back whole, left
// out of a document that has none, passed over by the rest of the reader, and
// refused with the step, the line and the reason.
#include "persistence/ProfileReader.h"
#include "persistence/ProfileWriter.h"
#include "scenario/TraceReader.h"
#include "tests/persistence/ProfileSamples.h"
#include "tests/support/ScenarioSteps.h"

#include <gtest/gtest.h>
#include <sstream>

namespace {

QByteArray Document(const char* Scenario) {
    return QByteArray("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<simulator-profile>\n"
                      "<latency><enabled>true</enabled><delayfrom>70</delayfrom></latency>\n") +
           Scenario + "\n</simulator-profile>";
}

// A step with all its optional parts present and switched on. The settings are filled by position,
// so a field added or moved in one of those types changes what the numbers here mean.
TScenarioStep EveryPart() {
    TScenarioStep Step;
    Step.DurationMs = 5000;
    // The 0 stands for no limit in that direction: "Unlimited" reads as 0 in
    // StepSectionsReadAsTheProfilesOwn.
    Step.Rate = TScenarioRate{10'000'000, 0};
    Step.Latency = TLatencySettings{true, 80, lkRandom, 20, 200, 0.35};
    Step.Loss = TLossSettings{true, 2, 4, 0, imFixedNumber, 50};
    Step.Duplication = TDuplicationSettings{true, imPercentage, 15};
    Step.Reordering = TReorderingSettings{true, 30, 3};
    Step.Corruption = TCorruptionSettings{true, cmBitErrorRatio, 1, 0, buMinute, 2.5e-7};
    Step.Blocking = TScenarioBlocking{true, "135-139, u161"};
    return Step;
}

// Three steps for three situations: all parts given, no part given, and parts that are given but
// switched off. The last two must stay apart when read back, since an absent part and a disabled
// one are different values.
TScenario Sample(bool Loop) {
    TScenario Scenario;
    Scenario.Loop = Loop;
    Scenario.Steps.push_back(EveryPart());
    TScenarioStep Nothing;
    // A duration of 0 is refused, so this is the shortest whole number of milliseconds a step can
    // have.
    Nothing.DurationMs = 1;
    Scenario.Steps.push_back(Nothing);
    TScenarioStep Rate;
    Rate.DurationMs = 250;
    Rate.Rate = TScenarioRate{2'000'000, 2'000'000};
    // Present but disabled, with values of its own that differ from those of the first step.
    Rate.Corruption = TCorruptionSettings{false, cmBitErrorRate, 5, 12, buHour, 0};
    Rate.Blocking = TScenarioBlocking{false, ""};
    Scenario.Steps.push_back(Rate);
    return Scenario;
}

// The parameter is the scenario's Loop flag, so the whole round trip runs once with it and once
// without.
class ScenarioRoundTrip : public ::testing::TestWithParam<bool> {};

TEST_P(ScenarioRoundTrip, ReadsBackEveryStepAsWritten) {
    TProfileValues Written = SampleProfile();
    Written.Scenario = Sample(GetParam());
    const TProfileValues Read = ReadProfileDocument(WriteProfileDocument(Written));
    ASSERT_TRUE(Read.Scenario);
    EXPECT_EQ(Read.Scenario->Loop, GetParam());
    // Keeps the loop below from indexing past the steps that were read.
    ASSERT_EQ(Read.Scenario->Steps.size(), Written.Scenario->Steps.size());
    for (size_t I = 0; I < Read.Scenario->Steps.size(); ++I) {
        // Adds the step's index to any failure reported inside ExpectSameStep, which is not told
        // which step it compares.
        SCOPED_TRACE(I);
        ExpectSameStep(Written.Scenario->Steps[I], Read.Scenario->Steps[I], cvInForce);
    }
    // A scenario in the document must leave the profile's own sections as they were, though its
    // steps use elements of the same names.
    ExpectSameControls(Written, Read);
}

INSTANTIATE_TEST_SUITE_P(Loop, ScenarioRoundTrip, ::testing::Bool());

// The document without a scenario is the one written before scenarios
// existed, byte for byte; the scenario is one element added at the end, and
// everything else reads the same with it as without it.
TEST(ProfileScenario, AbsentScenarioWritesNothing) {
    const TProfileValues Plain = SampleProfile();
    const QByteArray Without = WriteProfileDocument(Plain);
    EXPECT_FALSE(Without.contains("scenario"));
    EXPECT_FALSE(ReadProfileDocument(Without).Scenario);
    TProfileValues WithScenario = Plain;
    WithScenario.Scenario = Sample(false);
    const QByteArray With = WriteProfileDocument(WithScenario);
    // Where the closing root tag starts in the plain document. Up to here both documents must
    // match; from here on the other one continues with the scenario.
    const qsizetype End = Without.indexOf("</simulator-profile>");
    // A tag that is not found gives -1, and left(-1) would compare whole documents instead of
    // their common part.
    ASSERT_GT(End, 0);
    EXPECT_EQ(With.left(End), Without.left(End));
    // 5000 is the duration of EveryPart, the first step of the sample.
    EXPECT_TRUE(
        With.mid(End).startsWith("  <scenario loop=\"false\">\n    <step duration=\"5000\">"));
    const TProfileValues Read = ReadProfileDocument(With);
    ExpectSameControls(ReadProfileDocument(Without), Read);
}

// A share of 0 % is what the sliders allow and what a trace's loss column of 0
// gives; written to a profile it must read back, not be refused.
TEST(ProfileScenario, ZeroSharesReadBack) {
    std::istringstream Csv("0,1000000,1000000,10,0\n1000\n");
    TProfileValues Written = SampleProfile();
    Written.Scenario = ReadCsvTrace(Csv);
    // A reference into the written profile, so the parts set below are written along with it. It
    // stays valid because no step is added after this.
    TScenarioStep& Step = Written.Scenario->Steps.front();
    // Makes sure the trace really produced a loss part with a share of 0; without one the round
    // trip would pass and prove nothing about it.
    ASSERT_TRUE(Step.Loss);
    ASSERT_EQ(Step.Loss->Impact, 0);
    Step.Duplication = TDuplicationSettings{true, imPercentage, 0};
    Step.Reordering = TReorderingSettings{true, 0, 1};
    const TProfileValues Read = ReadProfileDocument(WriteProfileDocument(Written));
    ASSERT_TRUE(Read.Scenario);
    ASSERT_EQ(Read.Scenario->Steps.size(), Written.Scenario->Steps.size());
    ExpectSameStep(Written.Scenario->Steps.front(), Read.Scenario->Steps.front(), cvInForce);
}

TEST(ProfileScenario, StepSectionsReadAsTheProfilesOwn) {
    // Mixes what a reader must tolerate: "1" for true, blanks around a duration, and the unknown
    // elements note and extra, which are passed over. The second step has a duration and nothing
    // else.
    const TProfileValues Read = ReadProfileDocument(Document(
        "<scenario loop='1'><note>kept for people</note>"
        "<step duration='100'><rate>Unlimited:64000</rate>"
        "<latency><enabled>true</enabled><delayfrom>200</delayfrom><extra/></latency></step>"
        "<step duration=' 20 '/></scenario>"));
    ASSERT_TRUE(Read.Scenario);
    EXPECT_TRUE(Read.Scenario->Loop);
    ASSERT_EQ(Read.Scenario->Steps.size(), 2u);
    const TScenarioStep& First = Read.Scenario->Steps[0];
    ASSERT_TRUE(First.Rate && First.Latency);
    // The two halves of a rate are read separately: "Unlimited:64000" leaves the incoming side at
    // 0 and limits the outgoing one to 64000.
    EXPECT_EQ(First.Rate->RateIn, 0);
    EXPECT_EQ(First.Rate->RateOut, 64000);
    EXPECT_EQ(First.Latency->DelayFrom, 200);
    // What the profile's latency section means by a missing impact.
    EXPECT_EQ(First.Latency->Impact, 1);
    EXPECT_FALSE(First.Loss || First.Blocking);
    EXPECT_EQ(Read.Scenario->Steps[1].DurationMs, 20u);
    EXPECT_FALSE(Read.Scenario->Steps[1].Rate);
    ASSERT_TRUE(Read.Latency);
    // Still the 70 from Document, not the 200 of the first step: a step's latency does not replace
    // the profile's.
    EXPECT_EQ(Read.Latency->DelayFrom, 70);
}

// Scenario is a fragment that Document puts into a whole profile; Expected is a part of the
// message, not all of it. Name becomes part of the test's name, so it must be unique and made of
// letters and digits.
struct TRefusal {
    const char* Name;
    const char* Scenario;
    const char* Expected;
};

class ScenarioRefusal : public ::testing::TestWithParam<TRefusal> {};

TEST_P(ScenarioRefusal, NamesTheStepTheLineAndTheReason) {
    try {
        ReadProfileDocument(Document(GetParam().Scenario));
        ADD_FAILURE() << "accepted";
    } catch (const EProfileError& Error) {
        EXPECT_NE(std::string(Error.what()).find(GetParam().Expected), std::string::npos)
            << Error.what();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Documents, ScenarioRefusal,
    ::testing::Values(
        TRefusal{"Loop", "<scenario loop='maybe'/>", "\"loop\" must be true or false"},
        TRefusal{"NoDuration", "<scenario><step/></scenario>",
                 "scenario step 1 (line 4): \"duration\" must be a whole number"},
        TRefusal{"ZeroDuration",
                 "<scenario>\n<step duration='5'/>\n<step duration='0'/></scenario>",
                 "scenario step 2 (line 6): \"duration\""},
        TRefusal{"Rate", "<scenario><step duration='5'><rate>fast</rate></step></scenario>",
                 "<rate> (line 4): Invalid rate format: fast"},
        TRefusal{"RateTooLow", "<scenario><step duration='5'><rate>100:0</rate></step></scenario>",
                 "Invalid rate value: 100"},
        TRefusal{"LatencyKind",
                 "<scenario><step duration='5'><latency><type>2</type></latency></step>"
                 "</scenario>",
                 "<latency> (line 4): \"type\" must be from 0 to 1, not 2"},
        TRefusal{"Backwards",
                 "<scenario><step duration='5'><latency><enabled>true</enabled><type>1</type>"
                 "<delayfrom>300</delayfrom><delayto>100</delayto></latency></step></scenario>",
                 "random delay from 300 ms to 100 ms runs backwards"},
        TRefusal{"Correlation",
                 "<scenario><step duration='5'><latency><correlation>96</correlation>"
                 "</latency></step></scenario>",
                 "\"correlation\" must be from 0 to 95"},
        TRefusal{"Burst",
                 "<scenario><step duration='5'><loss><burstlo>0</burstlo></loss></step>"
                 "</scenario>",
                 "<loss> (line 4): \"burstlo\" must be from 1 to 1000"},
        TRefusal{"Ratio",
                 "<scenario><step duration='5'><corruption><enabled>true</enabled><type>2</type>"
                 "<berval>1.5</berval></corruption></step></scenario>",
                 "\"berval\" must be a number above 0 and below 1"},
        TRefusal{"PortList",
                 "<scenario><step duration='5'><blocking><portlist>80, 70000</portlist>"
                 "</blocking></step></scenario>",
                 "<blocking> (line 4): "}),
    [](const auto& Info) { return std::string(Info.param.Name); });

} // namespace
