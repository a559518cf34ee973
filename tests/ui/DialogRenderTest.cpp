// Renders the rate, options, bridging and about dialogs to PNG files beside
// the test binary so that a person can look at them, each with the content a
// user first meets. Each picture must show every control whole, and the
// about box the keyboard's focus on a link.
#include "platform/MemoryDriver.h"
#include "tests/support/RenderCheck.h"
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

QImage Render(QDialog& Dialog, const char* Name) {
    Dialog.show();
    QImage Picture = Dialog.grab().toImage();
    EXPECT_FALSE(Picture.isNull());
    const QString Path =
        QDir(QStringLiteral(LINKBENCH_RENDER_DIR)).filePath(QLatin1String(Name) + ".png");
    EXPECT_TRUE(Picture.save(Path)) << Path.toStdString();
    ExpectControlsInside(Dialog, Name);
    ExpectControlsWhole(Dialog, Name);
    return Picture;
}

// Pixels of a link's focus frame, a dotted navy line, on its top edge and its
// left and right sides, where the underlined caption never reaches. The dots
// are smoothed into the background, so a pixel counts by its blue tint.
int FocusFramePixels(const QImage& Picture, const QDialog& Dialog, const char* Link) {
    const QWidget* Button = Child<QWidget>(Dialog, Link);
    const QRect Where(Button->mapTo(&Dialog, QPoint(0, 0)), Button->size());
    const auto Tinted = [&](int X, int Y) {
        const QColor Pixel = Picture.pixelColor(X, Y);
        return Pixel.blue() - Pixel.red() > 40 ? 1 : 0;
    };
    int Count = 0;
    for (int X = Where.left(); X <= Where.right(); ++X)
        Count += Tinted(X, Where.top());
    for (int Y = Where.top() + 1; Y <= Where.bottom(); ++Y)
        Count += Tinted(Where.left(), Y) + Tinted(Where.right(), Y);
    return Count;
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
    const QImage Unfocused = Render(About, "DialogAbout");
    EXPECT_EQ(FocusFramePixels(Unfocused, About, "btContactUs"), 0);
    // The focused link must still show where the keyboard is: a frame
    // around it, and none around the other link.
    QApplication::setActiveWindow(&About);
    Child<QWidget>(About, "btContactUs")->setFocus(Qt::TabFocusReason);
    const QImage Focused = Render(About, "DialogAboutFocusedLink");
    EXPECT_GT(FocusFramePixels(Focused, About, "btContactUs"),
              Child<QWidget>(About, "btContactUs")->width() / 3);
    EXPECT_EQ(FocusFramePixels(Focused, About, "btWebSite"), 0);

    for (const TShownMessage& Message : Messages.Messages)
        ADD_FAILURE() << Message.Text.toStdString();
}

} // namespace
