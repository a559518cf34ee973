// Save then load through the window: every control set away from its default
// is written to a profile, a second window loads it and shows each changed
// value, and that window's own save is the same file byte for byte. Groups
// and the filter go through the engine's records, so they are changed there
// and checked there. A refused profile, or a refused port list in one,
// changes nothing.
#include "engine/EngineAccess.h"
#include "engine/TuningValues.h"
#include "platform/MemoryDriver.h"
#include "tests/support/ReadAll.h"
#include "tests/ui/FormHarness.h"
#include "ui/MainView.h"
#include "ui/ProfileControls.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QSlider>
#include <QSpinBox>
#include <QTemporaryDir>
#include <arpa/inet.h>
#include <functional>
#include <iterator>
#include <memory>
#include <variant>
#include <vector>

namespace {

// Drives the main window's controls by object name and compares what two windows show as text
// before and after a profile passes between them. One test uses a written table of changes,
// another takes its controls from the profile sections' own descriptions, and the last loads
// faulty files and checks what stays. Groups and the filter sit in engine records outside any
// window, so the fixture clears them around each test, and the first test also clears them between
// saving and loading. The fixture's driver is created before a window and outlives it, since the
// windows are locals of the tests.
class ProfileRoundTripTest : public ::testing::Test {
protected:
    void SetUp() override {
        QLocale::setDefault(QLocale::c());
        ResetTuningValues();
        ClearEngineState();
        ResetEngineRecords();
        Driver = std::make_unique<TMemoryDriver>();
        ASSERT_TRUE(Dir.isValid());
    }
    void TearDown() override {
        ResetEngineRecords();
        ResetTuningValues();
    }

    // Installs an empty group list together with a default filter, so no filter is left pointing
    // at a group that has gone.
    static void ResetEngineRecords() { InstallGroups({}, TTrafficFilter{}); }

    QString Path(const char* Name) const { return Dir.filePath(QLatin1String(Name)); }

    std::unique_ptr<TMemoryDriver> Driver;
    QTemporaryDir Dir;
    TMessageRecorder Messages;
};

// A control and what a test does to it.
struct TChange {
    // Only the pointer is kept, so the name has to outlive the change; the tests pass string
    // literals.
    const char* Name;
    std::function<void(TSimulatorForm&)> Apply;
};

// The lambda copies the name and the action and looks the control up only when Apply runs, so a
// change can be built before its window exists. T is written out by the callers because it cannot
// be deduced from a lambda.
template <typename T> TChange Set(const char* Name, std::function<void(T*)> Change) {
    return {Name, [=](TSimulatorForm& Form) { Change(Child<T>(Form, Name)); }};
}

// Toggles instead of setting a fixed state, so the box leaves its default whichever way that is.
TChange Check(const char* Name) {
    return Set<QCheckBox>(Name, [](QCheckBox* Box) { Box->setChecked(!Box->isChecked()); });
}

// Id must belong to a button of the group, because QButtonGroup::button returns null for an
// unknown id.
TChange Choose(const char* Group, int Id) {
    return Set<QButtonGroup>(Group, [Id](QButtonGroup* G) { G->button(Id)->setChecked(true); });
}

// QSpinBox clamps a value outside its range without a word, so Value has to lie within the
// control's limits to arrive as written.
TChange Spin(const char* Name, int Value) {
    return Set<QSpinBox>(Name, [Value](QSpinBox* Box) { Box->setValue(Value); });
}

TChange Slide(const char* Name, int Value) {
    return Set<QSlider>(Name, [Value](QSlider* Slider) { Slider->setValue(Value); });
}

TChange Edit(const char* Name, const char* Text) {
    return Set<QLineEdit>(Name, [Text](QLineEdit* Line) { Line->setText(QLatin1String(Text)); });
}

TChange Combo(const char* Name, int Index) {
    return Set<QComboBox>(Name, [Index](QComboBox* Box) { Box->setCurrentIndex(Index); });
}

// What a control shows, as text: the checked button of a group, a box's
// check, a number, a line's text or a list's index.
QString ValueOf(const TSimulatorForm& Form, const char* Name) {
    // A radio group's buttons sit in a box of the same name.
    if (const auto* Group = Form.findChild<QButtonGroup*>(QLatin1String(Name)))
        return QString::number(Group->checkedId());
    const QObject* Control = Child<QObject>(Form, Name);
    // QAbstractButton covers check boxes and single radio buttons alike.
    if (const auto* Box = qobject_cast<const QAbstractButton*>(Control))
        return Box->isChecked() ? QStringLiteral("checked") : QStringLiteral("unchecked");
    if (const auto* Number = qobject_cast<const QSpinBox*>(Control))
        return QString::number(Number->value());
    if (const auto* Slider = qobject_cast<const QSlider*>(Control))
        return QString::number(Slider->value());
    if (const auto* Line = qobject_cast<const QLineEdit*>(Control))
        return Line->text();
    if (const auto* List = qobject_cast<const QComboBox*>(Control))
        return QString::number(List->currentIndex());
    // A fatal assertion cannot be used in a function that returns a value, so the failure is
    // recorded and an empty text goes back.
    ADD_FAILURE() << Name << " is no kind of control the test reads";
    return {};
}

TEST_F(ProfileRoundTripTest, EveryControlSurvivesSaveAndLoad) {
    // A value here must differ from the control's default, or the comparison after the changes
    // fails with the control's name.
    const TChange Changes[] = {
        Choose("rgDirection", 1),
        Combo("cmbRates", 3),
        Check("cbEnableLatency"),
        Choose("rgDelaySettings", 1),
        Spin("udDelayFrom", 120),
        Spin("udDelayTo", 340),
        Slide("tbLatency", 60),
        Spin("udLatencyCorrelation", 25),
        Check("cbEnableLoss"),
        Slide("tbPacketLoss", 125),
        Choose("rgLossType", 1),
        Spin("udLossLo", 2),
        Spin("udLossHi", 6),
        Check("cbEnableDuplication"),
        Slide("tbDuplication", 9),
        Choose("rgDuplicationType", 1),
        Check("cbEnableReordering"),
        Slide("tbReordering", 33),
        Spin("udReorderingGap", 7),
        Check("cbCorruption"),
        Slide("tbCorruption", 4),
        Check("cbEnableCapture"),
        Edit("beCaptureBefore", "/tmp/before capture.pcap"),
        Edit("beCaptureAfter", "/tmp/after.pcap"),
        Combo("cmbCaptureMode", 2),
        Check("cbBlocking"),
        Edit("leBlocking", "135-139, u161, t445"),
    };
    // One window at a time: each owns the process's re-injection threads.
    std::vector<QString> Expected;
    {
        // This window supplies the default texts and a default file to compare with. The block
        // ends its life before the next window is built.
        TSimulatorForm Defaults(Driver.get());
        Defaults.SaveProfile(Path("defaults.xml"));
        for (const TChange& Change : Changes)
            Expected.push_back(ValueOf(Defaults, Change.Name));
    }

    auto First = std::make_unique<TSimulatorForm>(Driver.get());
    for (const TChange& Change : Changes)
        Change.Apply(*First);
    // Reading starts only after all changes are made, so a control that another one altered is
    // recorded in its final state. From here Expected holds the changed texts instead of the
    // defaults.
    for (size_t I = 0; I < std::size(Changes); ++I) {
        const QString Changed = ValueOf(*First, Changes[I].Name);
        EXPECT_NE(Changed, Expected[I]) << Changes[I].Name << " kept its default";
        Expected[I] = Changed;
    }
    {
        // The group holds one address of each family, and the filter refers to it by index 0. The
        // group and the filter must therefore both come back for the source to mean the same.
        TIPAddrList Addresses;
        Addresses.push_back(TIPAddr::FromIPv4(inet_addr("10.0.0.7")));
        Addresses.push_back(TIPAddr::FromIPv6(StrToIn6Addr("2001:db8::7")));
        TGroupList Groups;
        Groups.Add("lab", Addresses);
        TTrafficFilter Filter;
        Filter.Scope = fsNotMatching;
        Filter.Protocol = fpIPv4UDP;
        Filter.Source.AddrKind = akGroup;
        Filter.Source.GroupIndex = 0;
        Filter.Destination.PortKind = pkRange;
        Filter.Destination.Ports = {1000, 2000};
        InstallGroups(Groups, Filter);
    }

    First->SaveProfile(Path("first.xml"));
    // The first window goes before the second is built, and the engine records are emptied, so the
    // groups and filter checked at the end can only have come from the file.
    First.reset();
    ResetEngineRecords();

    TSimulatorForm Second(Driver.get());
    ASSERT_TRUE(Second.LoadProfile(Path("first.xml")));
    for (size_t I = 0; I < std::size(Changes); ++I)
        EXPECT_EQ(ValueOf(Second, Changes[I].Name).toStdString(), Expected[I].toStdString())
            << Changes[I].Name;
    Second.SaveProfile(Path("second.xml"));

    const QByteArray Saved = ReadAll(Path("first.xml"));
    // Without this check, two saves that both held nothing but defaults would also match byte for
    // byte.
    EXPECT_NE(Saved, ReadAll(Path("defaults.xml")));
    EXPECT_EQ(ReadAll(Path("second.xml")), Saved);

    const TGroupList Groups = CopyGroups();
    ASSERT_EQ(Groups.Count(), 1);
    EXPECT_EQ(Groups.Name(0), "lab");
    EXPECT_EQ(Groups.GroupAddresses(0).size(), 2u);
    const TTrafficFilter Filter = CopySettings().Filter;
    EXPECT_EQ(Filter.Scope, fsNotMatching);
    EXPECT_EQ(Filter.Protocol, fpIPv4UDP);
    EXPECT_EQ(Filter.Source.AddrKind, akGroup);
    // A range is kept as its two bounds, 1000 and 2000, not as a list of the ports between them.
    EXPECT_EQ(Filter.Destination.Ports, (std::vector<uint16_t>{1000, 2000}));
    // A message shown anywhere along the way fails the test and prints its text.
    for (const TShownMessage& Message : Messages.Messages)
        ADD_FAILURE() << Message.Text.toStdString();
}

// The three AsText overloads match the field types a setting can have. The visiting lambdas are
// compiled for every alternative, so a new field type needs an overload here and one of Other.
QString AsText(bool Value) {
    return Value ? QStringLiteral("checked") : QStringLiteral("unchecked");
}

QString AsText(int32_t Value) {
    return QString::number(Value);
}

QString AsText(const QString& Value) {
    return Value;
}

// Another value for a control: the other check, the next number or item (the
// one before at the end of the range), a longer text.
bool Other(bool Value, int) {
    return !Value;
}

int32_t Other(int32_t Value, int Attempt) {
    return Attempt == 0 ? Value + 1 : Value - 1;
}

QString Other(const QString& Value, int) {
    return Value + QStringLiteral("7");
}

// Changes the controls of one section. A setting without a control is passed over, since a window
// has nothing to show for it.
template <typename TSection>
void ChangeDescribedControls(TSimulatorForm& Form, const TProfileSection<TSection>& Section) {
    for (const TProfileSetting<TSection>& Setting : Section.Settings)
        if (Setting.Control)
            std::visit(
                [&](auto Field) {
                    // A scratch record, used for one field only: it gives the value its type and a
                    // place to be read into, while the real value stays in the control.
                    TSection Record;
                    auto& Value = Field(Record);
                    ReadControl(Form, Setting.Control, Value);
                    const QString Before = AsText(Value);
                    // The control is read back after writing because it may refuse or clamp the
                    // value. For a number at its maximum of 100, the first attempt writes 101 and
                    // reads 100 again, so the second writes 99. A check box is done after one
                    // pass.
                    for (int Attempt = 0; Attempt < 2 && AsText(Value) == Before; ++Attempt) {
                        WriteControl(Form, Setting.Control, Other(Value, Attempt));
                        ReadControl(Form, Setting.Control, Value);
                    }
                    EXPECT_NE(AsText(Value), Before) << Setting.Control << " did not change";
                },
                Setting.Field);
}

template <typename TSection>
void ShowDescribedControls(const TSimulatorForm& Form, const TProfileSection<TSection>& Section,
                           QStringList& Shown) {
    for (const TProfileSetting<TSection>& Setting : Section.Settings)
        if (Setting.Control)
            std::visit(
                [&](auto Field) {
                    TSection Record;
                    ReadControl(Form, Setting.Control, Field(Record));
                    // The control's name goes into the text, so a failed list comparison shows
                    // which control differs.
                    Shown << QLatin1String(Setting.Control) + u'=' + AsText(Field(Record));
                },
                Setting.Field);
}

// The sections are visited in the same way for any window, so two lists can be compared entry by
// entry.
QStringList DescribedControls(const TSimulatorForm& Form) {
    QStringList Shown;
    ForEachProfileSection(
        [&](const auto& Section) { ShowDescribedControls(Form, Section, Shown); });
    return Shown;
}

// Whatever the sections' descriptions name, also a setting added later: each
// control changed in one window shows the same in the next after a save and
// a load.
TEST_F(ProfileRoundTripTest, EveryDescribedControlSurvivesSaveAndLoad) {
    QStringList Expected;
    {
        TSimulatorForm First(Driver.get());
        const QStringList Defaults = DescribedControls(First);
        ForEachProfileSection(
            [&](const auto& Section) { ChangeDescribedControls(First, Section); });
        // Read after all sections have changed, so effects of one control on another are part of
        // what the second window must show.
        Expected = DescribedControls(First);
        ASSERT_EQ(Expected.size(), Defaults.size());
        // A lower bound, so that descriptions which lost their controls cannot pass by comparing
        // two short or empty lists.
        EXPECT_GE(Expected.size(), 30);
        First.SaveProfile(Path("described.xml"));
    }
    TSimulatorForm Second(Driver.get());
    ASSERT_TRUE(Second.LoadProfile(Path("described.xml")));
    EXPECT_EQ(DescribedControls(Second), Expected);
}

// A refused profile changes nothing: not the controls of the sections read
// before the fault, not the groups and filter. A profile whose port list is
// refused loads, and the engine keeps blocking the ports it blocked.
TEST_F(ProfileRoundTripTest, RefusedPartsChangeNothing) {
    TSimulatorForm Form(Driver.get());
    Check("cbBlocking").Apply(Form);
    Edit("leBlocking", "135-139").Apply(Form);
    // Puts 135-139 into the engine now; these are the ports that must still be blocked at the end.
    Form.ApplySettings(ssPortBlocking);
    // Differs from the 999 in the file below, so a latency section taken over before the fault
    // would show.
    Spin("udDelayTo", 340).Apply(Form);
    {
        TGroupList Groups;
        Groups.Add("lab", {});
        TTrafficFilter Filter;
        Filter.Protocol = fpIPv4UDP;
        InstallGroups(Groups, Filter);
    }
    QFile Bad(Path("bad.xml"));
    ASSERT_TRUE(Bad.open(QIODevice::WriteOnly));
    // The latency part is well formed and comes before the fault, and the empty groups element
    // would remove "lab". Only the filter is at fault, having a source but no destination, so any
    // of the three checks below can reveal a partial load.
    Bad.write("<simulator-profile><latency><delayto>999</delayto></latency><groups/>"
              "<filter><source><port/></source></filter></simulator-profile>");
    Bad.close();
    EXPECT_FALSE(Form.LoadProfile(Path("bad.xml")));
    EXPECT_EQ(Child<QSpinBox>(Form, "udDelayTo")->value(), 340);
    EXPECT_EQ(CopyGroups().Count(), 1);
    EXPECT_EQ(CopySettings().Filter.Protocol, fpIPv4UDP);
    ASSERT_EQ(Messages.Messages.size(), 1u);
    EXPECT_EQ(Messages.Messages[0].Text,
              QStringLiteral("Unable to open the profile: The filter has no \"destination\" "
                             "element"));

    QFile Ports(Path("ports.xml"));
    ASSERT_TRUE(Ports.open(QIODevice::WriteOnly));
    // The first entry, 80, is good and the second is not, so a list accepted up to its fault would
    // block port 80.
    Ports.write("<simulator-profile><blocking><enabled>true</enabled><portlist>80, 44x</portlist>"
                "</blocking></simulator-profile>");
    Ports.close();
    // Loading succeeds although the port list is refused, unlike the faulty filter, which refuses
    // the whole profile.
    EXPECT_TRUE(Form.LoadProfile(Path("ports.xml")));
    Form.ApplySettings(ssAll);
    ASSERT_GE(Messages.Messages.size(), 2u);
    // Message 0 belongs to the refused profile, so the loop starts at 1. The number of repeats is
    // left open: loading and applying may both report the list.
    for (size_t I = 1; I < Messages.Messages.size(); ++I)
        EXPECT_TRUE(Messages.Messages[I].Text.startsWith(
            QStringLiteral("\"44x\" is not a port or a range of ports.")));
    const TSimulationSettings Engine = CopySettings();
    // 135 to 139 inclusive makes five ports.
    EXPECT_EQ(Engine.PortBlocking.Ports.Count(), 5u);
    EXPECT_NE(Engine.PortBlocking.Ports.Find(135), 0);
    EXPECT_EQ(Engine.PortBlocking.Ports.Find(80), 0);
}

} // namespace
