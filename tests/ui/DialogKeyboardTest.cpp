// Tab walks each dialog's controls from the top down, ending on its buttons,
// and comes back round to the first; a set of radio buttons is one stop.
#include "platform/MemoryDriver.h"
#include "tests/ui/FormHarness.h"
#include "ui/About.h"
#include "ui/Bridging.h"
#include "ui/DataModule.h"
#include "ui/Options.h"
#include "ui/Rates.h"
#include "ui/RatesEdit.h"

#include <QAbstractButton>
#include <QApplication>
#include <QButtonGroup>
#include <QTest>
#include <functional>
#include <memory>
#include <vector>

namespace {

// A stop is a control's object name, or a radio group's name and "#" with the
// button's id.
QWidget* Stop(const QWidget& Dialog, const std::string& Name) {
    // "rgGraphUnit#0" splits into the group "rgGraphUnit" and the button id 0; a name without "#"
    // is looked up as it stands.
    const size_t Hash = Name.find('#');
    if (Hash == std::string::npos)
        return Child<QWidget>(Dialog, Name.c_str());
    auto* Group = Child<QButtonGroup>(Dialog, Name.substr(0, Hash).c_str());
    // An id the group does not have also gives null. The text after "#" must be a number, or
    // std::stoi throws.
    return Group ? Group->button(std::stoi(Name.substr(Hash + 1))) : nullptr;
}

struct TTabCase {
    const char* Dialog;
    // Builds the dialog only when its turn comes, so that one dialog is open at a time.
    std::function<std::unique_ptr<QDialog>()> Create;
    // In the expected Tab order; the first one is given the focus to start with.
    std::vector<std::string> Stops;
};

TEST(DialogKeyboardTest, TabGoesFromTopToBottom) {
    TShapingRateTable Table;
    FillDefaultRates(Table);
    TMemoryDriver Driver;
    TAdapterList Adapters;
    Adapters.Fill(Driver);
    const TdmDefault Images;
    // The lambdas hold Table, Adapters and Images by reference, so those must be filled before the
    // loop and outlive it.
    const TTabCase Cases[] = {
        {"Rates", [&] { return std::make_unique<TfmRates>(Table); }, {"lvRates", "btNew"}},
        {"RatesEdit",
         [] { return std::make_unique<TfmRatesEdit>("New", "", ""); },
         {"leAlias", "leSpeed", "btOK", "btCancel"}},
        {"Options",
         [] {
             // Tab enters a radio group at its checked button, so the "#0" stops need values that
             // check id 0 in both groups.
             return std::make_unique<TfmOptions>(TOptionsValues{0, 0, false, 0, 10000});
         },
         {"rgGraphUnit#0", "rgGraphType#0", "rbScaleAuto", "leScale", "udMaxQueueSize",
          "cbPreciseTiming", "btOK", "btCancel"}},
        {"Bridging",
         [&] { return std::make_unique<TfmBridging>(Adapters, TBridgeSettings{}); },
         {"cbEnableBridge", "cmbAdapterA", "cmbAdapterB", "btOK", "btCancel"}},
        {"About",
         [&] { return std::make_unique<TfmAbout>(Images); },
         {"btWebSite", "btContactUs", "btOK"}},
    };
    for (const TTabCase& Case : Cases) {
        SCOPED_TRACE(Case.Dialog);
        const std::unique_ptr<QDialog> Dialog = Case.Create();
        Dialog->show();
        // Without an active window there is no focus widget, and the key clicks would have no
        // target.
        QApplication::setActiveWindow(Dialog.get());
        QWidget* First = Stop(*Dialog, Case.Stops.front());
        ASSERT_NE(First, nullptr);
        First->setFocus();
        // Drops the first stop and puts it at the end: "lvRates", "btNew" becomes "btNew",
        // "lvRates", which also tests the way back round.
        std::vector<std::string> Walk(Case.Stops.begin() + 1, Case.Stops.end());
        Walk.push_back(Case.Stops.front());
        for (const std::string& Name : Walk) {
            // The key goes to whatever has the focus now, so one wrong stop can make the later
            // ones fail too.
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            EXPECT_EQ(QApplication::focusWidget(), Stop(*Dialog, Name)) << Name;
        }
    }
}

} // namespace
