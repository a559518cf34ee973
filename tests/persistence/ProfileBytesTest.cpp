// The bytes of written profiles, pinned against stored documents: fixed values
// give exactly the stored file, and every example profile, read and written
// again, gives exactly the stored reading of it. A change to how a profile is
// read or written that alters a single byte of either shows here.
#include "persistence/ProfileReader.h"
#include "persistence/ProfileWriter.h"
#include "tests/persistence/ProfileSamples.h"
#include "tests/support/ReadAll.h"

#include <QDir>
#include <climits>
#include <gtest/gtest.h>

namespace {

QByteArray Stored(const QString& Name) {
    return ReadAll(QDir(QStringLiteral(LINKBENCH_PROFILE_BYTES_DIR)).filePath(Name));
}

// Values a writer must escape or keep with care: blanks only, markup
// characters, text beyond Latin-1, numbers at the ends of their range, and
// no rate table at all.
TProfileValues EdgeProfile() {
    TProfileValues V;
    V.General = TProfileGeneral{};
    V.General->Direction = 0;
    V.General->RateIndex = INT32_MIN;
    V.General->CardIndex = QStringLiteral("Büro-LAN <2> & \"x\"");
    V.Latency = TProfileLatency{};
    V.Latency->DelayFrom = -1;
    V.Latency->DelayTo = INT32_MAX;
    V.Corruption = TProfileCorruption{};
    V.Corruption->BerValue = QStringLiteral(" \n ");
    V.Capture = TProfileCapture{};
    V.Capture->Before = QStringLiteral("\t");
    V.Capture->After = QStringLiteral("/tmp/naïve ]]> €.pcap");
    V.Blocking = TProfileBlocking{};
    V.Blocking->PortList = QStringLiteral("  ");
    TIPAddrList Addresses;
    Addresses.push_back(V6("::"));
    V.Groups.Add("  ", Addresses);
    return V;
}

TEST(ProfileBytes, FixedValuesGiveTheStoredDocuments) {
    EXPECT_EQ(WriteProfileDocument(SampleProfile()), Stored(QStringLiteral("sample.xml")));
    EXPECT_EQ(WriteProfileDocument(EdgeProfile()), Stored(QStringLiteral("edges.xml")));
    EXPECT_EQ(WriteProfileDocument(TProfileValues{}), Stored(QStringLiteral("empty.xml")));
}

// The examples as they were when their readings were stored; examples added
// later are not pinned here.
TEST(ProfileBytes, ExamplesReadAsTheyAlwaysDid) {
    const QDir Examples(QStringLiteral(LINKBENCH_EXAMPLES_DIR));
    const QStringList Files = QDir(QStringLiteral(LINKBENCH_PROFILE_BYTES_DIR "/examples"))
                                  .entryList({QStringLiteral("*.xml")}, QDir::Files);
    ASSERT_GE(Files.size(), 12);
    for (const QString& File : Files) {
        SCOPED_TRACE(File.toStdString());
        const TProfileValues Read = ReadProfileDocument(ReadAll(Examples.filePath(File)));
        EXPECT_EQ(WriteProfileDocument(Read), Stored(QStringLiteral("examples/") + File));
    }
}

} // namespace
