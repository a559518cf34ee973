// File > Load Profile while a simulation runs: a profile that cannot be read
// changes nothing and leaves the simulation running; one that can is applied
// at once, and only one that chooses another adapter stops the simulation,
// saying so. A profile naming an adapter that is not there says so by name
// and leaves the adapter chosen.
#include "engine/EngineAccess.h"
#include "engine/TuningValues.h"
#include "platform/MemoryDriver.h"
#include "tests/ui/FormHarness.h"
#include "ui/MainView.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QSpinBox>
#include <QTemporaryDir>
#include <memory>

namespace {

class OpenProfile : public testing::Test {
protected:
    void SetUp() override {
        ResetTuningValues();
        ClearEngineState();
        ASSERT_TRUE(Dir.isValid());
        Form = std::make_unique<TSimulatorForm>(&Driver);
        TGroupList Kept;
        Kept.Add("kept", {});
        InstallGroups(Kept);
        Adapters = Child<QComboBox>(*Form, "cmbInterface");
        ASSERT_GE(Adapters->count(), 2);
        Adapters->setCurrentIndex(0);
        Form->StartSimulation();
        ASSERT_TRUE(Form->Running());
    }
    void TearDown() override {
        Form.reset();
        InstallGroups({});
        ResetTuningValues();
    }

    QString Write(const char* Name, const QByteArray& Bytes) {
        const QString Path = Dir.filePath(QLatin1String(Name));
        QFile File(Path);
        EXPECT_TRUE(File.open(QIODevice::WriteOnly));
        File.write(Bytes);
        return Path;
    }
    // Random latency of 40..60 ms, switched on, on the adapter CardIndex names.
    static QByteArray Profile(const QString& CardIndex) {
        return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<simulator-profile>\n"
               "<general><direction>2</direction><cardindex>" +
               CardIndex.toUtf8() +
               "</cardindex></general>\n"
               "<latency><enabled>true</enabled><type>1</type><delayfrom>40</delayfrom>"
               "<delayto>60</delayto><impact>100</impact></latency>\n"
               "<groups><group name=\"loaded\"/></groups>\n</simulator-profile>\n";
    }
    static int EngineDelayTo() { return CopySettings().Latency.DelayTo; }
    static std::string FirstGroup() {
        const TGroupList Groups = CopyGroups();
        return Groups.Count() > 0 ? Groups.Name(0) : std::string();
    }

    TMessageRecorder Messages;
    TMemoryDriver Driver;
    QTemporaryDir Dir;
    std::unique_ptr<TSimulatorForm> Form;
    QComboBox* Adapters = nullptr;
};

TEST_F(OpenProfile, AProfileThatCannotBeReadChangesNothing) {
    const QByteArray Whole = Profile(QStringLiteral("0"));
    const struct {
        const char* Name;
        QByteArray Bytes;
    } Cases[] = {{"truncated.xml", Whole.left(Whole.size() / 2)},
                 {"bad-value.xml", "<simulator-profile><latency><delayto>sixty</delayto>"
                                   "</latency></simulator-profile>"},
                 {"wrong-root.xml", "<profile/>"}};
    auto* DelayTo = Child<QSpinBox>(*Form, "udDelayTo");
    for (const auto& Case : Cases) {
        SCOPED_TRACE(Case.Name);
        Messages.Messages.clear();
        Form->OpenProfile(Write(Case.Name, Case.Bytes));
        ASSERT_EQ(Messages.Messages.size(), 1u);
        EXPECT_TRUE(Messages.Messages[0].Text.startsWith(u"Unable to open the profile: "))
            << Messages.Messages[0].Text.toStdString();
        EXPECT_TRUE(Form->Running());
        EXPECT_EQ(Adapters->currentIndex(), 0);
        EXPECT_EQ(DelayTo->value(), 500);
        EXPECT_FALSE(Child<QCheckBox>(*Form, "cbEnableLatency")->isChecked());
        EXPECT_EQ(FirstGroup(), "kept");
    }
    Form->OpenProfile(Dir.filePath(QStringLiteral("missing.xml")));
    EXPECT_TRUE(Form->Running());
}

TEST_F(OpenProfile, TheSameAdapterKeepsRunningWithTheProfileApplied) {
    for (const QString& CardIndex :
         {QStringLiteral("0"), Adapters->itemText(0).toUpper(), QString()}) {
        SCOPED_TRACE(CardIndex.toStdString());
        Messages.Messages.clear();
        Child<QSpinBox>(*Form, "udDelayTo")->setValue(500);
        Form->OpenProfile(Write("same.xml", Profile(CardIndex)));
        EXPECT_TRUE(Messages.Messages.empty());
        EXPECT_TRUE(Form->Running());
        EXPECT_EQ(Adapters->currentIndex(), 0);
        EXPECT_EQ(EngineDelayTo(), 60);
        EXPECT_EQ(FirstGroup(), "loaded");
    }
}

TEST_F(OpenProfile, AnotherAdapterStopsTheSimulationAndSaysSo) {
    const QString First = Adapters->itemText(0), Second = Adapters->itemText(1);
    Form->OpenProfile(Write("other.xml", Profile(Second)));
    EXPECT_FALSE(Form->Running());
    EXPECT_EQ(Adapters->currentIndex(), 1);
    ASSERT_EQ(Messages.Messages.size(), 1u);
    EXPECT_EQ(Messages.Messages[0].Kind, mkInformation);
    EXPECT_EQ(Messages.Messages[0].Text,
              QStringLiteral("The simulation on \"%1\" was stopped: the profile chooses the "
                             "adapter \"%2\". Press Start to run it there.")
                  .arg(First, Second));
    EXPECT_EQ(Child<QSpinBox>(*Form, "udDelayTo")->value(), 60);
}

TEST_F(OpenProfile, AnAdapterThatIsNotThereIsNamedAndTheChoiceStays) {
    const struct {
        const char* CardIndex;
        const char* Named;
    } Cases[] = {{"usb-modem0", "the adapter \"usb-modem0\""}, {"7", "adapter number 7"}};
    for (const auto& Case : Cases) {
        SCOPED_TRACE(Case.CardIndex);
        Messages.Messages.clear();
        Form->OpenProfile(Write("absent.xml", Profile(QLatin1String(Case.CardIndex))));
        EXPECT_TRUE(Form->Running());
        EXPECT_EQ(Adapters->currentIndex(), 0);
        ASSERT_EQ(Messages.Messages.size(), 1u);
        EXPECT_EQ(Messages.Messages[0].Kind, mkError);
        EXPECT_EQ(Messages.Messages[0].Text,
                  QStringLiteral("The profile names %1, which does not exist. The adapter stays "
                                 "\"%2\".")
                      .arg(QLatin1String(Case.Named), Adapters->itemText(0)));
    }
    // Stopped, the same holds for a load from the command line, which must not
    // then start on the adapter that stayed.
    Form->StopSimulation();
    Adapters->setCurrentIndex(1);
    Messages.Messages.clear();
    EXPECT_FALSE(Form->LoadProfile(Write("absent.xml", Profile(QStringLiteral("usb-modem0")))));
    EXPECT_EQ(Adapters->currentIndex(), 1);
    ASSERT_EQ(Messages.Messages.size(), 1u);
    EXPECT_TRUE(Messages.Messages[0].Text.contains(u"\"usb-modem0\""));
}

// A running simulation never sees the mixtures of old and new values that
// writing the controls one by one goes through: here corruption switched on
// while the method is still the old percentage.
TEST_F(OpenProfile, TheEngineGetsTheWholeProfileOrNothingOfAGroup) {
    Form->OpenProfile(
        Write("mixture.xml",
              "<simulator-profile>"
              "<corruption><enabled>true</enabled><type>2</type><berval>5</berval></corruption>"
              "<latency><enabled>true</enabled><type>0</type><delayfrom>70</delayfrom></latency>"
              "</simulator-profile>"));
    EXPECT_TRUE(Form->Running());
    const TSimulationSettings Engine = CopySettings();
    EXPECT_FALSE(Engine.Corruption.Enabled);
    EXPECT_TRUE(Engine.Latency.Enabled);
    EXPECT_EQ(Engine.Latency.DelayFrom, 70);
}

// Values the window refuses load as they are, so that the configuration kept
// from a window showing them still loads; they show red, reach nothing, and
// Start names the first of them.
TEST_F(OpenProfile, RefusedValuesInAProfileLoadRedAndHoldStartBack) {
    Form->StopSimulation();
    const QString Path =
        Write("refused.xml",
              "<simulator-profile>"
              "<latency><enabled>true</enabled><type>1</type><delayfrom>300</delayfrom>"
              "<delayto>100</delayto></latency>"
              "<corruption><enabled>true</enabled><type>2</type><berval>5</berval></corruption>"
              "</simulator-profile>");
    EXPECT_TRUE(Form->LoadProfile(Path));
    for (const char* Name : {"udDelayFrom", "udDelayTo", "leCorruptBerValue"})
        EXPECT_EQ(Child<QWidget>(*Form, Name)->palette().color(QPalette::Base), QColor(Qt::red))
            << Name;
    EXPECT_NE(CopySettings().Latency.DelayTo, 100);
    EXPECT_NE(CopySettings().Corruption.BerRatio, 5);
    Messages.Messages.clear();
    Form->StartSimulation();
    EXPECT_FALSE(Form->Running());
    ASSERT_EQ(Messages.Messages.size(), 1u);
    EXPECT_TRUE(Messages.Messages[0].Text.startsWith(
        u"Please correct \"Delay from (ms)\" on the Latency tab"));
}

} // namespace
