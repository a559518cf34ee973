/*
 * Walks the two steps setting by setting: first whether both carry it, then its fields. Field
 * checks are EXPECT, so one run reports all differing fields of a setting, while presence checks
 * are ASSERT and end the comparison at the first mismatch.
 */
#pragma once
// Two scenario steps compared field by field, each difference named. Only
// tests that link the scenario model include it.
#include "scenario/Scenario.h"

#include <gtest/gtest.h>

// Which of a corruption's values must match: all of them, or only the one of
// the method in force (what a profile keeps).
enum TCorruptionValues { cvAll, cvInForce };

// Returns void because ASSERT needs that. A failed ASSERT leaves only this function, so the
// calling test goes on unless it checks for fatal failures.
inline void ExpectSameStep(const TScenarioStep& A, const TScenarioStep& B,
                           TCorruptionValues Corruption = cvAll) {
    EXPECT_EQ(A.DurationMs, B.DurationMs);
    // Must stay an ASSERT: if only A had a rate, the lines below would read through B's empty
    // optional. The same holds for each setting that follows.
    ASSERT_EQ(A.Rate.has_value(), B.Rate.has_value());
    if (A.Rate) {
        EXPECT_EQ(A.Rate->RateIn, B.Rate->RateIn);
        EXPECT_EQ(A.Rate->RateOut, B.Rate->RateOut);
    }
    ASSERT_EQ(A.Latency.has_value(), B.Latency.has_value());
    if (A.Latency) {
        EXPECT_EQ(A.Latency->Enabled, B.Latency->Enabled);
        EXPECT_EQ(A.Latency->Impact, B.Latency->Impact);
        EXPECT_EQ(A.Latency->Kind, B.Latency->Kind);
        EXPECT_EQ(A.Latency->DelayFrom, B.Latency->DelayFrom);
        EXPECT_EQ(A.Latency->DelayTo, B.Latency->DelayTo);
        // Allows a few units in the last place, so a value that went through arithmetic or text is
        // not rejected for rounding.
        EXPECT_DOUBLE_EQ(A.Latency->Correlation, B.Latency->Correlation);
    }
    ASSERT_EQ(A.Loss.has_value(), B.Loss.has_value());
    // BurstLeft takes no part, so two steps that differ only there count as the same.
    if (A.Loss) {
        EXPECT_EQ(A.Loss->Enabled, B.Loss->Enabled);
        EXPECT_EQ(A.Loss->Mode, B.Loss->Mode);
        EXPECT_EQ(A.Loss->Impact, B.Loss->Impact);
        EXPECT_EQ(A.Loss->BurstLo, B.Loss->BurstLo);
        EXPECT_EQ(A.Loss->BurstHi, B.Loss->BurstHi);
    }
    ASSERT_EQ(A.Duplication.has_value(), B.Duplication.has_value());
    if (A.Duplication) {
        EXPECT_EQ(A.Duplication->Enabled, B.Duplication->Enabled);
        EXPECT_EQ(A.Duplication->Mode, B.Duplication->Mode);
        EXPECT_EQ(A.Duplication->Impact, B.Duplication->Impact);
    }
    ASSERT_EQ(A.Reordering.has_value(), B.Reordering.has_value());
    if (A.Reordering) {
        EXPECT_EQ(A.Reordering->Enabled, B.Reordering->Enabled);
        EXPECT_EQ(A.Reordering->Impact, B.Reordering->Impact);
        EXPECT_EQ(A.Reordering->Gap, B.Reordering->Gap);
    }
    ASSERT_EQ(A.Corruption.has_value(), B.Corruption.has_value());
    if (A.Corruption) {
        EXPECT_EQ(A.Corruption->Enabled, B.Corruption->Enabled);
        EXPECT_EQ(A.Corruption->Method, B.Corruption->Method);
        EXPECT_EQ(A.Corruption->Impact, B.Corruption->Impact);
        EXPECT_EQ(A.Corruption->BerUnit, B.Corruption->BerUnit);
        // With cvInForce, A's method decides which value counts: cmBitErrorRate compares BerCount
        // and passes over BerRatio, and cmBitErrorRatio does the reverse. Under another method
        // neither is compared. Impact and BerUnit are checked in either mode.
        if (Corruption == cvAll || A.Corruption->Method == cmBitErrorRate) {
            EXPECT_EQ(A.Corruption->BerCount, B.Corruption->BerCount);
        }
        if (Corruption == cvAll || A.Corruption->Method == cmBitErrorRatio) {
            EXPECT_DOUBLE_EQ(A.Corruption->BerRatio, B.Corruption->BerRatio);
        }
    }
    ASSERT_EQ(A.Blocking.has_value(), B.Blocking.has_value());
    if (A.Blocking) {
        EXPECT_EQ(A.Blocking->Enabled, B.Blocking->Enabled);
        EXPECT_EQ(A.Blocking->PortList, B.Blocking->PortList);
    }
}
