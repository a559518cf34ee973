// The about box: its caption, the version it was built as without the build
// number, OK and Escape closing it, and a link the desktop cannot open
// reported in an error box while the box stays open; the Help menu's
// addresses are reported the same way.
#include "platform/MemoryDriver.h"
#include "tests/ui/FormHarness.h"
#include "tests/ui/ModalDialog.h"
#include "ui/About.h"
#include "ui/DataModule.h"
#include "ui/MainView.h"

#include <QAction>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QTest>

namespace {

// A fourth number is dropped and a missing third one is filled with zero, so 2.10.7.1234 shows as
// 2.10.7 and 3.1 as 3.1.0.
TEST(AboutDialogTest, TheVersionShowsThreeNumbersAndTheWordSize) {
    const std::pair<const char*, const char*> Cases[] = {
        {"1.0.0", "Version 1.0.0 64-bit"},
        {"2.10.7.1234", "Version 2.10.7 64-bit"},
        {"3.1", "Version 3.1.0 64-bit"},
    };
    for (const auto& [Version, Shown] : Cases)
        EXPECT_EQ(AboutVersionText(Version), Shown) << Version;
}

TEST(AboutDialogTest, ShowsTheProgramAndClosesWithOkOrEscape) {
    const TdmDefault Images;
    // Each way of closing gets a dialog of its own, since the first pass leaves its dialog hidden.
    for (const bool Escape : {false, true}) {
        TfmAbout Dialog(Images);
        Dialog.show();
        EXPECT_EQ(Dialog.windowTitle(), "About Corvane Linkbench");
        EXPECT_EQ(Child<QLabel>(Dialog, "lbProduct")->text(), "Corvane Linkbench");
        // The line break belongs to the expected start: it proves that nothing follows the word
        // size on the version line, while the text after it is left open.
        EXPECT_TRUE(Child<QLabel>(Dialog, "lbVersion")
                        ->text()
                        .startsWith(AboutVersionText(LINKBENCH_VERSION) + "\n"));
        EXPECT_EQ(Child<QPushButton>(Dialog, "btWebSite")->text(), "Web-site");
        EXPECT_EQ(Child<QPushButton>(Dialog, "btContactUs")->text(), "Contact us");
        if (Escape)
            QTest::keyClick(&Dialog, Qt::Key_Escape);
        else
            QTest::mouseClick(Child<QPushButton>(Dialog, "btOK"), Qt::LeftButton);
        EXPECT_FALSE(Dialog.isVisible());
    }
}

TEST(AboutDialogTest, ALinkTheDesktopCannotOpenIsReported) {
    // On another platform plugin the click could really open a browser, and no error would be
    // there to check.
    if (QGuiApplication::platformName() != "offscreen")
        GTEST_SKIP() << "only the offscreen desktop is sure to refuse";
    TMessageRecorder Messages;
    const TdmDefault Images;
    TfmAbout Dialog(Images);
    Dialog.show();
    // One button is clicked and the other pressed with Space, so both mouse and keyboard are seen
    // to reach the links.
    QTest::mouseClick(Child<QPushButton>(Dialog, "btWebSite"), Qt::LeftButton);
    QTest::keyClick(Child<QPushButton>(Dialog, "btContactUs"), Qt::Key_Space);
    // A fatal check, because the lines below index both entries.
    ASSERT_EQ(Messages.Messages.size(), 2u);
    EXPECT_EQ(Messages.Messages[0].Kind, mkError);
    EXPECT_EQ(Messages.Messages[0].Text, "Unable to open https://www.corvane.com/linkbench/");
    EXPECT_EQ(Messages.Messages[1].Text,
              "Unable to open https://www.corvane.com/linkbench/support/");
    EXPECT_TRUE(Dialog.isVisible());
}

TEST(AboutDialogTest, HelpMenuAddressesTheDesktopCannotOpenAreReported) {
    if (QGuiApplication::platformName() != "offscreen")
        GTEST_SKIP() << "only the offscreen desktop is sure to refuse";
    TMessageRecorder Messages;
    ClearEngineState();
    TMemoryDriver Driver;
    // The form works on a pointer to the driver, so the driver is declared first and destroyed
    // last.
    TSimulatorForm Form(&Driver);
    Child<QAction>(Form, "acHelp")->trigger();
    Child<QAction>(Form, "acWebSite")->trigger();
    ASSERT_EQ(Messages.Messages.size(), 2u);
    EXPECT_EQ(Messages.Messages[0].Kind, mkError);
    EXPECT_EQ(Messages.Messages[0].Text,
              "Unable to open https://www.corvane.com/linkbench/manual/");
    EXPECT_EQ(Messages.Messages[1].Kind, mkError);
    EXPECT_EQ(Messages.Messages[1].Text, "Unable to open https://www.corvane.com/linkbench/");
}

TEST(AboutDialogTest, TheWindowOpensItFromTheHelpMenu) {
    TMessageRecorder Messages;
    ClearEngineState();
    TMemoryDriver Driver;
    TSimulatorForm Form(&Driver);
    // Set up before the action is triggered: a modal dialog keeps the trigger from returning until
    // something closes it, here Return on the OK button.
    TWhenModal<TfmAbout> About([](TfmAbout& Dialog) {
        QTest::keyClick(Child<QPushButton>(Dialog, "btOK"), Qt::Key_Return);
    });
    Child<QAction>(Form, "acAbout")->trigger();
    // Without this check the test would also pass if no dialog came up, as the handler would
    // simply not run.
    EXPECT_TRUE(About.Opened());
    EXPECT_TRUE(Messages.Messages.empty());
}

} // namespace
