// Renders the rate, options, bridging and about dialogs to PNG files beside
// the test binary so that a person can look at them, each with the content a
// user first meets.
#include "platform/MemoryDriver.h"
#include "tests/ui/FormHarness.h"
#include "ui/About.h"
#include "ui/Bridging.h"
#include "ui/DataModule.h"
#include "ui/Options.h"
#include "ui/Rates.h"
#include "ui/RatesEdit.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QTest>
#include <QTreeView>
#include <cstring>

namespace {

void Render(QDialog& Dialog, const char* Name) {
    Dialog.show();
    const QImage Picture = Dialog.grab().toImage();
    ASSERT_FALSE(Picture.isNull());
    const QString Path =
        QDir(QStringLiteral(LINKBENCH_RENDER_DIR)).filePath(QLatin1String(Name) + ".png");
    ASSERT_TRUE(Picture.save(Path)) << Path.toStdString();
}

TEST(DialogRenderTest, DialogsToPng) {
    QLocale::setDefault(QLocale::c());
    TMessageRecorder Messages;

    TShapingRateTable Table;
    FillDefaultRates(Table);
    Table.push_back(TShapingRate("Test", "30000:60000"));
    TfmRates Rates(Table);
    Rates.show();
    auto* List = Child<QTreeView>(Rates, "lvRates");
    List->setCurrentIndex(List->model()->index(4, 0));
    Render(Rates, "DialogRates");

    TfmRatesEdit Edit(QStringLiteral("Edit"), QStringLiteral("Test"),
                      QStringLiteral("30000:60000"));
    Render(Edit, "DialogRatesEdit");

    TfmOptions Options({1, 1, false, 125000, 10000});
    Render(Options, "DialogOptions");

    TMemoryDriver Driver;
    TAdapterList Adapters;
    Adapters.Fill(Driver);
    TBridgeSettings Bridge;
    Bridge.Enabled = true;
    std::strcpy(Bridge.AdapterA, "mem0");
    std::strcpy(Bridge.AdapterB, "mem1");
    TfmBridging Bridging(Adapters, Bridge);
    Render(Bridging, "DialogBridging");

    const TdmDefault Images;
    TfmAbout About(Images);
    Render(About, "DialogAbout");
    // The focused link must still show where the keyboard is.
    QApplication::setActiveWindow(&About);
    Child<QWidget>(About, "btContactUs")->setFocus(Qt::TabFocusReason);
    Render(About, "DialogAboutFocusedLink");

    for (const TShownMessage& Message : Messages.Messages)
        ADD_FAILURE() << Message.Text.toStdString();
}

} // namespace
