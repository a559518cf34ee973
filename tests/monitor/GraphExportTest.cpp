/*
 * Checks how timed samples and the graph's picture are turned into files. Times are fractional day
 * numbers, which the At helper makes from calendar values; the CSV tests format lists of them in
 * several locales, first as bytes and then through a file. ExportGraph picks the format by its
 * number, here 1 for CSV and 2 for the bitmap, and the results are read back from a temporary
 * directory.
 */
#include "monitor/GraphExport.h"

#include "monitor/Histogram.h"
#include "tests/monitor/DefaultLocale.h"
#include "tests/support/ReadAll.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtEndian>
#include <gtest/gtest.h>

namespace {

double At(int Year, int Month, int Day, int Hour, int Minute, int Second) {
    return DateTimeToDays(QDateTime(QDate(Year, Month, Day), QTime(Hour, Minute, Second)));
}

// Day 0 is 30 December 1899, and the fraction is the time of day: noon on 1 January 1900 is 2.5,
// and 18:00 adds 0.75.
TEST(TimedData, DaysCountFromTheLastDaysOf1899) {
    EXPECT_EQ(At(1899, 12, 30, 0, 0, 0), 0.0);
    EXPECT_EQ(At(1900, 1, 1, 12, 0, 0), 2.5);
    EXPECT_EQ(At(2024, 3, 5, 18, 0, 0), 45356.75);
    const QDateTime Moment(QDate(2024, 3, 5), QTime(14, 7, 9, 250));
    EXPECT_EQ(DaysToDateTime(DateTimeToDays(Moment)), Moment);
    // This value lies about one microsecond before midnight. It has to round to the next day, not
    // be cut to the last millisecond of 5 March; day numbers carry such small errors from their
    // fractions.
    EXPECT_EQ(DaysToDateTime(45356.99999999999), QDateTime(QDate(2024, 3, 6), QTime(0, 0)));
}

struct TCsvCase {
    const char* Name;
    QLocale Locale;
    const char* Text;
};

void PrintTo(const TCsvCase& Case, std::ostream* Out) {
    *Out << Case.Name;
}

class TimedDataCsvTest : public testing::TestWithParam<TCsvCase> {};

TEST_P(TimedDataCsvTest, OneLinePerSecondOldestFirstInRegionalFormats) {
    // The third moment is exactly midnight, where the expected lines show the date alone. The
    // values include the largest signed 32-bit number and a negative one, and appear without digit
    // grouping.
    const TTimedDataList List{{At(2024, 3, 5, 14, 7, 9), 1000, 2000},
                              {At(2024, 3, 5, 14, 7, 10), 2147483647, 0},
                              {At(2024, 3, 6, 0, 0, 0), -5, 12}};
    EXPECT_EQ(FormatTimedDataCsv(List, GetParam().Locale).toStdString(), GetParam().Text);
}

// The separator follows the locale: a semicolon for German, whose decimal sign is the comma, and a
// comma for the other two. Lines end in CR LF everywhere, also after the last one.
INSTANTIATE_TEST_SUITE_P(
    Locales, TimedDataCsvTest,
    testing::Values(TCsvCase{"C", QLocale::c(),
                             "5 Mar 2024 14:07:09,1000,2000\r\n"
                             "5 Mar 2024 14:07:10,2147483647,0\r\n"
                             "6 Mar 2024,-5,12\r\n"},
                    TCsvCase{"German", QLocale(QLocale::German, QLocale::Germany),
                             "05.03.24 14:07:09;1000;2000\r\n"
                             "05.03.24 14:07:10;2147483647;0\r\n"
                             "06.03.24;-5;12\r\n"},
                    TCsvCase{"AmericanEnglish", QLocale(QLocale::English, QLocale::UnitedStates),
                             "3/5/24 2:07:09 PM,1000,2000\r\n"
                             "3/5/24 2:07:10 PM,2147483647,0\r\n"
                             "3/6/24,-5,12\r\n"}),
    [](const testing::TestParamInfo<TCsvCase>& Info) { return Info.param.Name; });

TEST(TimedDataCsv, AnEmptyListWritesAnEmptyFile) {
    EXPECT_TRUE(FormatTimedDataCsv({}, QLocale::c()).isEmpty());
}

TEST(GraphExport, CsvFileReplacesAnExistingFileInTheDefaultLocale) {
    // ExportGraph takes no locale, so the default one decides. The object restores the previous
    // default when the test ends.
    const TDefaultLocale Locale(QLocale(QLocale::German, QLocale::Germany));
    QTemporaryDir Dir;
    const QString FileName = Dir.filePath(QStringLiteral("graph.csv"));
    {
        // The block closes the file before the export opens it. Its 500 bytes are longer than the
        // new line, so a file that was not truncated would show a tail of x.
        QFile Old(FileName);
        ASSERT_TRUE(Old.open(QIODevice::WriteOnly));
        Old.write(QByteArray(500, 'x'));
    }
    THistogram Graph;
    ExportGraph(FileName, 1, Graph, {{At(2024, 3, 5, 14, 7, 9), 1, 2}});
    EXPECT_EQ(ReadAll(FileName), QByteArray("05.03.24 14:07:09;1;2\r\n"));
}

TEST(GraphExport, AFileThatCannotBeCreatedRaisesTheReason) {
    QTemporaryDir Dir;
    // The directory "missing" is never created, so opening the file for writing has to fail, even
    // for root.
    const QString FileName = Dir.filePath(QStringLiteral("missing/graph.csv"));
    try {
        SaveTimedDataCsv(FileName, {});
        FAIL() << "no exception";
    } catch (const EGraphExport& Error) {
        const QString Message = QString::fromStdString(Error.what());
        EXPECT_TRUE(Message.contains(FileName)) << Error.what();
        EXPECT_TRUE(Message.contains(QStringLiteral("No such file or directory"))) << Error.what();
    }
}

TEST(GraphExport, BitmapIsThe32BitPictureOfThePlot) {
    QTemporaryDir Dir;
    const QString FileName = Dir.filePath(QStringLiteral("graph.bmp"));
    THistogram Graph;
    // An odd width: with 24 bits a row of 257 pixels would need padding, while 32-bit rows end on
    // a four-byte boundary by themselves.
    Graph.resize(257, 143);
    Graph.SetEnableAverages(false);
    Graph.SetBackColor(Qt::black);
    for (int I = 0; I < 300; ++I)
        Graph.AddSample(I * 100, 5000);
    ExportGraph(FileName, 2, Graph, {});

    const QByteArray Bytes = ReadAll(FileName);
    // Stops the test before the header fields are read from a file too short to hold them.
    ASSERT_GE(Bytes.size(), 54);
    EXPECT_EQ(Bytes.left(2), QByteArray("BM"));
    EXPECT_EQ(qFromLittleEndian<quint32>(Bytes.constData() + 2), quint32(Bytes.size()));
    EXPECT_EQ(qFromLittleEndian<quint16>(Bytes.constData() + 28), 32); // bits per pixel
    // 14 bytes of file header and 40 of picture header, then 257 * 143 pixels of 4 bytes: 147058
    // in all.
    EXPECT_EQ(Bytes.size(), 54 + 257 * 143 * 4);

    QImage Read;
    ASSERT_TRUE(Read.load(FileName, "BMP"));
    EXPECT_EQ(Read.size(), QSize(257, 143));
    const QImage Painted = Graph.GetGraphBitmap();
    // Points from the first pixel to the last one, so that shifted or mirrored rows are likely to
    // show.
    for (const QPoint Point : {QPoint(0, 0), QPoint(128, 70), QPoint(200, 140), QPoint(256, 142)})
        EXPECT_EQ(Read.pixel(Point), Painted.pixel(Point)) << Point.x() << "," << Point.y();
}

} // namespace
