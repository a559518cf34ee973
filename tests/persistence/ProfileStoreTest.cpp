// Profiles saved to and loaded from files and the stored configuration,
// with the engine's groups and filter taken and replaced whole, and the
// failures raised with the whole message a user is shown.
#include "engine/EngineAccess.h"
#include "engine/SimulationSettings.h"
#include "persistence/Profile.h"
#include "persistence/SettingsStore.h"
#include "tests/persistence/ProfileSamples.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Groups and Settings belong to the engine and outlive a test, so they are reset both before and
// after each one; otherwise rules installed by one test would be seen by the next.
class ProfileStore : public testing::Test {
protected:
    void SetUp() override {
        ResetSettings();
        Groups.Clear();
        // Empties the stored configuration, which EmptyNameUsesTheStoredConfiguration relies on
        // when it expects its first load to give nothing.
        TSettingsStore().SetConfiguration({});
    }
    void TearDown() override {
        ResetSettings();
        Groups.Clear();
    }
    QString Path(const char* Name) const { return Dir.filePath(QString::fromUtf8(Name)); }
    // The file is closed when File goes out of scope, so the bytes are on disk before a test loads
    // them. A failed open ends this helper but not the test that called it.
    void WriteFile(const char* Name, const QByteArray& Bytes) const {
        QFile File(Path(Name));
        ASSERT_TRUE(File.open(QIODevice::WriteOnly));
        File.write(Bytes);
    }
    static void InstallSampleRules() { InstallGroups(SampleGroups(), SampleFilter()); }

    // Each test gets a fixture and so a directory of its own, which is removed together with its
    // files when the fixture is destroyed.
    QTemporaryDir Dir;
};

// The message of the failure Action raises; empty when it raises none.
template <typename TAction> QString FailureOf(TAction Action) {
    // Other types of exception pass through and fail the test, so an empty result means that
    // Action finished.
    try {
        Action();
    } catch (const EProfileFailure& Failure) {
        return QString::fromUtf8(Failure.what());
    }
    return {};
}

TEST_F(ProfileStore, SavedFileRestoresControlsAndEngineRules) {
    InstallSampleRules();
    TProfileValues Controls = SampleProfile();
    // The rules are taken out of the values handed over, so the ones in the file can come from
    // nowhere but the engine.
    Controls.Groups.Clear();
    Controls.Filter.reset();
    SaveProfileValues(Path("all.xml"), Controls);
    // Wipes the engine between saving and loading. Without this the comparisons at the end would
    // pass even if the load installed nothing.
    ResetSettings();
    Groups.Clear();

    const std::optional<TProfileValues> Loaded = LoadProfileValues(Path("all.xml"));
    ASSERT_TRUE(Loaded);
    ExpectSameControls(SampleProfile(), *Loaded);
    ExpectSameGroups(SampleGroups(), Groups);
    ExpectSameFilter(SampleFilter(), Settings.Filter);
}

TEST_F(ProfileStore, EmptyNameUsesTheStoredConfiguration) {
    // Nothing is stored yet, which gives no values and no error, as an empty file does in the next
    // test.
    EXPECT_FALSE(LoadProfileValues({}));
    SaveProfileValues({}, SampleProfile());
    EXPECT_TRUE(TSettingsStore().Configuration().startsWith("<?xml"));
    const std::optional<TProfileValues> Loaded = LoadProfileValues({});
    ASSERT_TRUE(Loaded);
    EXPECT_EQ(Loaded->Latency->DelayTo, 480);
}

TEST_F(ProfileStore, EmptyFileAppliesNothingQuietly) {
    InstallSampleRules();
    WriteFile("empty.xml", {});
    EXPECT_FALSE(LoadProfileValues(Path("empty.xml")));
    // The three sample groups are still there: a load that yields no values must not clear them,
    // unlike one of a profile that merely lacks a groups element.
    EXPECT_EQ(Groups.Count(), 3);
}

TEST_F(ProfileStore, ProfileWithoutGroupsEmptiesThemButKeepsTheFilter) {
    InstallSampleRules();
    WriteFile("latency.xml", "<simulator-profile><latency><enabled>1</enabled></latency>"
                             "</simulator-profile>");
    const std::optional<TProfileValues> Loaded = LoadProfileValues(Path("latency.xml"));
    ASSERT_TRUE(Loaded);
    EXPECT_TRUE(Loaded->Latency->Enabled);
    // Groups and filter are treated differently when absent: missing groups mean an empty list, a
    // missing filter leaves the engine's own in place.
    EXPECT_EQ(Groups.Count(), 0);
    ExpectSameFilter(SampleFilter(), Settings.Filter);
}

// Each document holds groups of its own before the fault, which comes last
// or sits in a section read after the groups.
TEST_F(ProfileStore, FailedLoadLeavesTheEngineWhole) {
    // One unnamed group with an address the sample does not use. Were it installed before the
    // fault was found, the engine would hold one group in place of three.
    const char* const Groups10 = "<groups><group><item>10.9.9.9</item></group></groups>";
    const struct {
        const char* Tail;
        const char* Message;
    } Cases[] = {
        {"<filter><enabled>1</enabled><source><port/></source></filter></simulator-profile>",
         "The filter has no \"destination\" element"},
        {"<filter><source><address><address-1>10.0.0.256</address-1></address><port/></source>"
         "<destination><port/></destination></filter></simulator-profile>",
         "'10.0.0.256' is not a valid IP address"},
        {"<filter><source><port><type>1</type><items><item>70000</item></items></port></source>"
         "<destination><port/></destination></filter></simulator-profile>",
         "70000 is not a port number"},
        {"<filter><protocol>17</protocol></filter></simulator-profile>",
         "\"protocol\" must be from 0 to 16, not 17"},
        {"<corruption><type>3</type></corruption></simulator-profile>",
         "\"type\" must be from 0 to 2, not 3"},
        {"<loss><enabled>perhaps</enabled></loss></simulator-profile>",
         "'perhaps' is not a valid boolean value"},
        {"<general><rates><item><rate>1199</rate></item></rates></general></simulator-profile>",
         "Invalid rate value: 1199. Must be between 1200 and 1000000000."},
        {"<latency><delayto>x</delayto></latency></simulator-profile>",
         "'x' is not a valid integer value"},
        {"<latency>", "Premature end of document. (line 1, column "},
    };
    for (const auto& Case : Cases) {
        // Installed anew for each case, so a load that did damage the rules cannot spoil the cases
        // after it.
        InstallSampleRules();
        WriteFile("bad.xml", QByteArray("<simulator-profile>") + Groups10 + Case.Tail);
        const QString Failure = FailureOf([this] { LoadProfileValues(Path("bad.xml")); });
        // Compares from the start, so the reason must follow the prefix directly with nothing in
        // between.
        EXPECT_TRUE(Failure.startsWith(QStringLiteral("Unable to open the profile: ") +
                                       QString::fromUtf8(Case.Message)))
            << Case.Tail << ": " << Failure.toStdString();
        ExpectSameGroups(SampleGroups(), Groups);
        ExpectSameFilter(SampleFilter(), Settings.Filter);
    }
}

TEST_F(ProfileStore, ErrorsCarryTheirPrefix) {
    WriteFile("root.xml", "<?xml version=\"1.0\"?><profile/>");
    EXPECT_EQ(FailureOf([this] { LoadProfileValues(Path("root.xml")); }),
              "Unable to open the profile: Incorrect profile supplied");
    // Just the beginning is compared here and for the save below, since the rest of the message is
    // not pinned by this test. The load and the save carry different prefixes.
    EXPECT_TRUE(FailureOf([this] { LoadProfileValues(Path("missing.xml")); })
                    .startsWith("Unable to open the profile: Cannot open file \"" +
                                Path("missing.xml") + "\". "));
    // The folders on this path do not exist, and saving does not create them.
    EXPECT_TRUE(
        FailureOf([this] { SaveProfileValues(Path("no/such/folder/p.xml"), SampleProfile()); })
            .startsWith("Unable to save the profile: Cannot create file \"" +
                        Path("no/such/folder/p.xml") + "\". "));
}

// A relative name that starts with ":" names a file, not one of the
// program's compiled-in resources.
TEST_F(ProfileStore, PathsAreTakenAsGiven) {
    // The current directory belongs to the whole process, so it is put back before the checks, one
    // of which can end the test early.
    const QString Previous = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(Dir.path()));
    SaveProfileValues(QStringLiteral(":colon.xml"), SampleProfile());
    const std::optional<TProfileValues> Loaded = LoadProfileValues(QStringLiteral(":colon.xml"));
    QDir::setCurrent(Previous);
    // The full path is used here, so the name no longer starts with a colon and the check looks at
    // the real file in the directory.
    EXPECT_TRUE(QFile::exists(Dir.path() + "/:colon.xml"));
    ASSERT_TRUE(Loaded);
    EXPECT_EQ(Loaded->Latency->DelayTo, 480);
}

TEST_F(ProfileStore, ExternalEntitiesAreNeverRead) {
    // The entity below names this file by its full path, so a parser that did resolve it would
    // find something to read.
    WriteFile("secret.txt", "SECRET");
    WriteFile("xxe.xml",
              "<?xml version=\"1.0\"?><!DOCTYPE simulator-profile [<!ENTITY s SYSTEM \"" +
                  Path("secret.txt").toUtf8() +
                  "\">]><simulator-profile><blocking><portlist>&s;</portlist>"
                  "</blocking></simulator-profile>");
    const QString Failure = FailureOf([this] { LoadProfileValues(Path("xxe.xml")); });
    // Both checks are needed: the document must be refused, and the message shown must not carry
    // the file's content either.
    EXPECT_FALSE(Failure.isEmpty());
    EXPECT_FALSE(Failure.contains("SECRET"));
}

TEST_F(ProfileStore, OversizedFileIsRefusedWithoutReadingItAll) {
    QFile File(Path("huge.xml"));
    ASSERT_TRUE(File.open(QIODevice::WriteOnly));
    // Sets the length without writing any content, so the test gets a file far above the limit at
    // little cost.
    ASSERT_TRUE(File.resize(100LL * 1024 * 1024));
    File.close();
    // The content is no XML at all, so the exact message shows that the size is what the load
    // objects to, ahead of any parsing.
    EXPECT_EQ(FailureOf([this] { LoadProfileValues(Path("huge.xml")); }),
              "Unable to open the profile: The profile is larger than 16 MB");
}

} // namespace
