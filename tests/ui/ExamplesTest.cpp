// The example profiles shipped with the program: each loads without a
// message and chooses the rate it carries; the preset files give the window
// what the built-in preset of the same name gives it.
#include "engine/EngineAccess.h"
#include "engine/TuningValues.h"
#include "platform/MemoryDriver.h"
#include "tests/ui/FormHarness.h"
#include "ui/MainView.h"
#include "ui/Presets.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QDomDocument>
#include <QFile>
#include <QRegularExpression>
#include <QSlider>
#include <QSpinBox>
#include <memory>

namespace {

// Gives bare file names in name order, which Path() turns back into full paths. A missing
// directory gives an empty list.
QStringList ExampleFiles() {
    return QDir(QStringLiteral(LINKBENCH_EXAMPLES_DIR))
        .entryList({QStringLiteral("*.xml")}, QDir::Files, QDir::Name);
}

// Reads the name of the first rate straight from the XML, without the program's loader, so the
// test has an independent value to compare with. A missing element on the way gives an empty
// string.
QString RateNameIn(const QString& Path) {
    QFile File(Path);
    EXPECT_TRUE(File.open(QIODevice::ReadOnly)) << Path.toStdString();
    QDomDocument Document;
    Document.setContent(File.readAll());
    return Document.documentElement()
        .firstChildElement(QStringLiteral("general"))
        .firstChildElement(QStringLiteral("rates"))
        .firstChildElement(QStringLiteral("item"))
        .firstChildElement(QStringLiteral("name"))
        .text();
}

class Examples : public testing::Test {
protected:
    // Tuning values and engine counters outlive a form, so both are reset before the new one is
    // built.
    void SetUp() override {
        ResetTuningValues();
        ClearEngineState();
        Form = std::make_unique<TSimulatorForm>(&Driver);
    }
    void TearDown() override {
        Form.reset();
        ResetTuningValues();
    }
    template <typename T> T* Get(const char* Name) { return Child<T>(*Form, Name); }
    static QString Path(const QString& File) {
        return QDir(QStringLiteral(LINKBENCH_EXAMPLES_DIR)).filePath(File);
    }

    TMessageRecorder Messages;
    TMemoryDriver Driver;
    // Declared after the driver whose address it holds, and released in TearDown while the driver
    // and the recorder still exist.
    std::unique_ptr<TSimulatorForm> Form;
};

TEST_F(Examples, EachLoadsAndChoosesItsRate) {
    const QStringList Files = ExampleFiles();
    // Without a minimum, an empty directory would let the loop below pass with nothing checked.
    ASSERT_GE(Files.size(), 12);
    for (const QString& File : Files) {
        SCOPED_TRACE(File.toStdString());
        // One form loads all the files in turn, so a setting left over from the file before can
        // show up as a failure.
        ASSERT_TRUE(Form->LoadProfile(Path(File)));
        Form->ApplySettings(ssAll);
        // The record is not cleared between files: after one message, the later files fail here as
        // well, and the first failure names the culprit.
        EXPECT_TRUE(Messages.Messages.empty());
        EXPECT_EQ(Get<QComboBox>("cmbRates")->currentText(), RateNameIn(Path(File)));
        const TEngineSnapshot Engine = CopyEngineSnapshot();
        EXPECT_GT(Engine.ByteRateIn, 0);
        EXPECT_GT(Engine.ByteRateOut, 0);
    }
}

TEST_F(Examples, PresetFilesMatchTheBuiltInPresets) {
    for (const TPresetItem& Preset : BuiltInPresets()) {
        // Builds the file name from the preset's name: lower case, each run of other characters as
        // one hyphen, none at the ends. A name such as "Cable (5 Mbit/s)" would give
        // preset-cable-5-mbit-s.xml.
        const QString Slug = Preset.Name.toLower()
                                 .replace(QRegularExpression(QStringLiteral("[^a-z0-9]+")), "-")
                                 .remove(QRegularExpression(QStringLiteral("^-|-$")));
        SCOPED_TRACE(Slug.toStdString());
        ASSERT_TRUE(Form->LoadProfile(Path(QStringLiteral("preset-%1.xml").arg(Slug))));
        Form->ApplySettings(ssAll);
        EXPECT_EQ(Get<QComboBox>("cmbRates")->currentText(), Preset.Name);
        EXPECT_EQ(Get<QCheckBox>("cbEnableLatency")->isChecked(), Preset.LatencyMs != 0);
        // With no latency only the cleared box is checked, since the delay field may then hold any
        // value.
        if (Preset.LatencyMs != 0) {
            EXPECT_EQ(Get<QSpinBox>("udDelayFrom")->value(), Preset.LatencyMs);
        }
        EXPECT_EQ(Get<QCheckBox>("cbEnableLoss")->isChecked(), Preset.LossPercent != 0);
        if (Preset.LossPercent != 0) {
            // The slider counts tenths of a percent: a loss of 2 percent stands at 20.
            EXPECT_EQ(Get<QSlider>("tbPacketLoss")->value(), Preset.LossPercent * 10);
        }
        const TEngineSnapshot Engine = CopyEngineSnapshot();
        // Presets give bits and the engine counts bytes, so 8000000 in a preset must arrive as
        // 1000000.
        EXPECT_EQ(Engine.ByteRateIn, Preset.SpeedIn / 8);
        EXPECT_EQ(Engine.ByteRateOut, Preset.SpeedOut / 8);
    }
}

} // namespace
