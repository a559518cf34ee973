// Engine reports on their way to the window: a fault that repeats with every
// frame gives one box with a count, not a box per frame; boxes never nest;
// nothing is shown while the window holds reports back.
#include "ui/EngineBridge.h"

#include <QCoreApplication>
#include <QStringList>
#include <gtest/gtest.h>
#include <thread>

namespace {

class EngineBridge : public testing::Test {
protected:
    void SetUp() override {
        QObject::connect(&Bridge, &TEngineBridge::ErrorReported, &Bridge,
                         [this](const QString& Text) { Show(Text); });
    }
    // As a modal box does: events run while it is open, and the engine may
    // report the same fault meanwhile.
    void Show(const QString& Text) {
        Shown.push_back(Text);
        ++Open;
        MaxOpen = std::max(MaxOpen, Open);
        if (WhileShown)
            WhileShown();
        QCoreApplication::processEvents();
        --Open;
    }

    TEngineBridge Bridge;
    QStringList Shown;
    int Open = 0;
    int MaxOpen = 0;
    std::function<void()> WhileShown;
};

TEST_F(EngineBridge, AFloodOfOneFaultBecomesOneBoxWithACount) {
    std::thread Engine([this] {
        for (int I = 0; I < 10000; ++I)
            Bridge.ShowError("Error occured in TNormalThread: bad frame");
    });
    Engine.join();
    QCoreApplication::processEvents();
    ASSERT_EQ(Shown.size(), 1);
    EXPECT_EQ(Shown[0], "Error occured in TNormalThread: bad frame\n\n(reported 10000 times)");
}

TEST_F(EngineBridge, ReportsWhileABoxIsOpenWaitForItAndMerge) {
    int Round = 0;
    WhileShown = [&] {
        if (Round++ > 0)
            return;
        for (int I = 0; I < 500; ++I)
            Bridge.ShowError("same");
        Bridge.ShowError("other");
    };
    Bridge.ShowError("same");
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    EXPECT_EQ(MaxOpen, 1);
    EXPECT_EQ(Shown, QStringList({"same", "same\n\n(reported 500 times)", "other"}));
}

TEST_F(EngineBridge, HeldReportsWaitForTheLastHold) {
    {
        const TEngineBridge::THold Outer(Bridge);
        {
            const TEngineBridge::THold Inner(Bridge);
            Bridge.ShowError("during stop");
            QCoreApplication::processEvents();
        }
        QCoreApplication::processEvents();
        EXPECT_TRUE(Shown.isEmpty());
    }
    QCoreApplication::processEvents();
    EXPECT_EQ(Shown, QStringList({"during stop"}));
}

TEST_F(EngineBridge, ManyDistinctFaultsAreCountedNotQueuedWithoutEnd) {
    for (int I = 0; I < 1000; ++I)
        Bridge.ShowError("fault " + std::to_string(I));
    QCoreApplication::processEvents();
    ASSERT_EQ(Shown.size(), 17);
    EXPECT_EQ(Shown.front(), "fault 0");
    EXPECT_EQ(Shown.back(), "984 more error reports were left out");
}

} // namespace
