// The window as a person sees it at its default size, on the memory driver:
// every monitoring panel keeps a usable height whichever views are shown,
// the status bar's fields keep their frames, the graph keeps time while
// idle and names its unit, and a bridge in use is named. Renders land beside
// the test binary.
#include "engine/TuningValues.h"
#include "monitor/EffectChart.h"
#include "monitor/Histogram.h"
#include "monitor/HistogramAverages.h"
#include "monitor/StatusBar.h"
#include "platform/MemoryDriver.h"
#include "tests/ui/FormHarness.h"
#include "tests/ui/ModalDialog.h"
#include "ui/Bridging.h"
#include "ui/MainView.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>
#include <memory>

namespace {

QString RenderPath(const QString& Name) {
    return QDir(QStringLiteral(LINKBENCH_RENDER_DIR)).filePath(Name + QStringLiteral(".png"));
}

class WindowPanels : public ::testing::Test {
protected:
    void SetUp() override {
        QLocale::setDefault(QLocale::c());
        ResetTuningValues();
        ClearEngineState();
        Driver = std::make_unique<TMemoryDriver>();
        Form = std::make_unique<TSimulatorForm>(Driver.get());
    }
    void TearDown() override {
        Form.reset();
        Driver.reset();
    }
    template <typename T> T* Get(const char* Name) { return Child<T>(*Form, Name); }
    void SetView(const char* Action, bool Checked) {
        auto* View = Get<QAction>(Action);
        if (View->isChecked() != Checked)
            View->trigger();
    }

    TMessageRecorder Messages;
    std::unique_ptr<TMemoryDriver> Driver;
    std::unique_ptr<TSimulatorForm> Form;
};

// Each combination of the two views, shown in every order a user might
// choose them, at the size the window opens with.
TEST_F(WindowPanels, EveryPanelKeepsAUsableHeightAtTheDefaultSize) {
    Form->show();
    const QSize Default = Form->size();
    ASSERT_EQ(Default, QSize(ScaleForDpi(762), ScaleForDpi(685)));
    const struct {
        bool Connections, Effects;
    } Cases[] = {{true, false}, {true, true}, {false, true}, {false, false}, {true, false}};
    for (const auto& Case : Cases) {
        SetView("acShowConnections", Case.Connections);
        SetView("acEffectView", Case.Effects);
        QCoreApplication::processEvents();
        const std::string Name = std::string(Case.Connections ? "connections" : "-") + " " +
                                 (Case.Effects ? "effects" : "-");
        EXPECT_EQ(Form->size(), Default) << Name;
        EXPECT_GE(Form->Graph().height(), 60) << Name;
        EXPECT_GE(Form->Graph().width(), 600) << Name;
        EXPECT_EQ(Get<QWidget>("gbConnections")->isVisible(), Case.Connections) << Name;
        if (Case.Connections) {
            EXPECT_GE(Get<QTreeWidget>("lvConnections")->height(), 45) << Name;
        }
        if (Case.Effects) {
            EXPECT_GE(Form->EffectChart().height(), 120) << Name;
        }
        // Squeezed below their minimum, panels would overlap: each stays
        // whole inside its box, the boxes one below the other.
        const auto InWindow = [this](const QWidget* Widget) {
            return QRect(Widget->mapTo(Form.get(), QPoint()), Widget->size());
        };
        EXPECT_TRUE(InWindow(Get<QWidget>("gbChart")).contains(InWindow(&Form->Graph()))) << Name;
        int Bottom = InWindow(Get<QWidget>("PageControl")).bottom();
        for (const char* Panel : {"pnEffectView", "gbChart", "gbConnections"}) {
            const QWidget* Shown = Get<QWidget>(Panel);
            if (!Shown->isVisible())
                continue;
            EXPECT_GT(InWindow(Shown).top(), Bottom) << Name << " " << Panel;
            Bottom = InWindow(Shown).bottom();
        }
        EXPECT_LT(Bottom, InWindow(Form->statusBar()).top()) << Name;
        Form->grab().save(RenderPath(
            QStringLiteral("Panels %1").arg(QString::fromStdString(Name)).replace(u' ', u'_')));
    }
}

// A field's frame is drawn in the palette's mid colour on all four sides, and
// its text keeps clear of it, in the bar's own font and in a wider one.
TEST_F(WindowPanels, StatusFieldsKeepTheirFramesAtTheDefaultSize) {
    Form->show();
    auto* Bar = Form->findChild<TStatusBar*>();
    ASSERT_NE(Bar, nullptr);
    const QRgb Frame = Bar->palette().color(QPalette::Mid).rgb();
    const QRgb Face = Bar->palette().color(QPalette::Window).rgb();
    for (const double Points : {0.0, 10.0}) {
        if (Points > 0) {
            QFont Wider = Bar->font();
            Wider.setPointSizeF(Points);
            Bar->setFont(Wider);
            Form->resize(Form->size());
            QCoreApplication::processEvents();
        }
        const QImage Picture = Bar->grab().toImage();
        Picture.save(RenderPath(QStringLiteral("StatusBar%1").arg(Points)));
        const auto Is = [&](QRgb Colour, int X, int Y) {
            return Picture.rect().contains(X, Y) && Picture.pixel(X, Y) == Colour;
        };
        const int Clear = ScaleForDpi(3);
        for (int Panel = 0; Panel < StatusDrawnPanels; ++Panel) {
            const QRect Field = Bar->FieldRect(Panel);
            const std::string Name =
                StatusPanels[Panel].Text + std::string(" at ") + std::to_string(Points);
            ASSERT_TRUE(Bar->rect().contains(Field)) << Name;
            const QPoint Middle = Field.center();
            EXPECT_TRUE(Is(Frame, Field.left(), Middle.y())) << Name;
            EXPECT_TRUE(Is(Frame, Field.right(), Middle.y())) << Name;
            EXPECT_TRUE(Is(Frame, Middle.x(), Field.top())) << Name;
            EXPECT_TRUE(Is(Frame, Middle.x(), Field.bottom())) << Name;
            for (int Y = Field.top() + 1; Y < Field.bottom(); ++Y)
                for (int Step = 1; Step <= Clear; ++Step) {
                    ASSERT_TRUE(Is(Face, Field.left() + Step, Y)) << Name << " left " << Y;
                    ASSERT_TRUE(Is(Face, Field.right() - Step, Y)) << Name << " right " << Y;
                }
            for (int X = Field.left() + 1; X < Field.right(); ++X) {
                ASSERT_TRUE(Is(Face, X, Field.top() + 1)) << Name << " top " << X;
                ASSERT_TRUE(Is(Face, X, Field.bottom() - 1)) << Name << " bottom " << X;
            }
        }
    }
}

} // namespace

namespace {

// Idle seconds move the graph on with empty samples, so its clock labels stay
// true; Stop clears the In and Out figures at once; the labels and figures
// name the unit.
TEST_F(WindowPanels, TheGraphKeepsTimeWhileIdleAndClearsItsFiguresAtStop) {
    THistogram& Graph = Form->Graph();
    const int Before = Graph.Samples().Count();
    EXPECT_TRUE(QTest::qWaitFor([&] { return Graph.Samples().Count() > Before; }, 5000))
        << "the idle graph does not move";
    EXPECT_EQ(Graph.Samples().Sample(skIn, 0), 0u);
    EXPECT_EQ(Graph.FormatValue(5000), "5.0 Kbit/s");

    Form->StartSimulation();
    ASSERT_TRUE(Form->Running());
    TickBytesIn += 1500;
    TickBytesOut += 250;
    Form->PerSecondTick();
    TAveragesText Figures = AveragesText(Graph.Options(), Graph.Samples());
    EXPECT_EQ(Figures.In, "In: 2.4 Kbit/s");
    EXPECT_EQ(Figures.Out, "Out: 400 bit/s");
    Form->StopSimulation();
    Figures = AveragesText(Graph.Options(), Graph.Samples());
    EXPECT_EQ(Figures.In, "In: 0 bit/s");
    EXPECT_EQ(Figures.Out, "Out: 0 bit/s");
    EXPECT_EQ(Graph.Samples().Sample(skIn, 0), 1500u * 8) << "the plot stays";
    EXPECT_TRUE(Messages.Messages.empty());
}

// The selector shows the adapter simulated on; while a bridge runs, the
// adapter panel names both of its adapters.
TEST_F(WindowPanels, ABridgeInUseIsNamedBesideTheAdapter) {
    Form->show();
    TWhenModal<TfmBridging> Bridging([](TfmBridging& Dialog) {
        Child<QComboBox>(Dialog, "cmbAdapterA")->setCurrentIndex(0);
        Child<QComboBox>(Dialog, "cmbAdapterB")->setCurrentIndex(1);
        Child<QCheckBox>(Dialog, "cbEnableBridge")->setChecked(true);
        QTest::mouseClick(Child<QPushButton>(Dialog, "btOK"), Qt::LeftButton);
    });
    Get<QAction>("acBridging")->trigger();
    ASSERT_TRUE(Bridging.Opened());
    ASSERT_TRUE(Form->Bridge().Enabled);
    auto* Shown = Get<QLabel>("lbBridging");
    EXPECT_FALSE(Shown->isVisible()) << "nothing is bridged before the start";
    Get<QComboBox>("cmbInterface")->setCurrentIndex(0);
    Form->StartSimulation();
    ASSERT_TRUE(Form->Running());
    EXPECT_TRUE(Shown->isVisible());
    const QString A = Get<QComboBox>("cmbInterface")->itemText(0);
    const QString B = Get<QComboBox>("cmbInterface")->itemText(1);
    EXPECT_EQ(Shown->text(), QStringLiteral("Bridging %1 and %2").arg(A, B));
    EXPECT_GE(Shown->width(), Shown->sizeHint().width()) << "the names are not cut";
    Form->grab().save(RenderPath(QStringLiteral("Bridging")));
    Form->StopSimulation();
    EXPECT_FALSE(Shown->isVisible());
    for (const TShownMessage& Message : Messages.Messages)
        ADD_FAILURE() << Message.Text.toStdString();
}

} // namespace
