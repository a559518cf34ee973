/*
 * Turns the timed list into CSV text or an image into bitmap bytes, in memory, and then writes the
 * result in one go. ExportGraph picks the format; both ways end in WriteNewFile, the one place
 * that touches the disk and raises EGraphExport. The CSV side takes separator, date and time
 * formats from the locale, while the bitmap side lays out its headers field by field.
 */
#include "monitor/GraphExport.h"

#include "common/Assert.h"
#include "monitor/Histogram.h"

#include <QFile>
#include <QtEndian>

namespace {

// Qt's long time format names the time zone; the exported time never does.
QString LongTimeFormat(const QLocale& Locale) {
    const QString Format = Locale.timeFormat(QLocale::LongFormat);
    QString Result;
    bool Quoted = false;
    for (const QChar Char : Format) {
        // A t inside quotes is literal text and stays. For example, "h:mm:ss AP t" becomes
        // "h:mm:ss AP " and, trimmed, "h:mm:ss AP". The quotes are kept because the result is used
        // as a format again.
        if (Char == u'\'')
            Quoted = !Quoted;
        if (Quoted || Char != u't')
            Result += Char;
    }
    return Result.trimmed();
}

void WriteNewFile(const QString& FileName, const QByteArray& Bytes) {
    QFile File(FileName);
    // The flush brings a failure to write buffered data, such as a full disk, to light here, where
    // it can still be reported; closing in the destructor would hide it. An existing file is
    // replaced.
    const bool Written = File.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
                         File.write(Bytes) == Bytes.size() && File.flush();
    if (!Written)
        throw EGraphExport(QStringLiteral("Cannot create file \"%1\". %2")
                               .arg(FileName, File.errorString())
                               .toStdString());
}

// The callers name T explicitly, since it fixes how many bytes the field takes in the file.
template <typename T> void Append(QByteArray& Bytes, T Value) {
    const T Little = qToLittleEndian(Value);
    Bytes.append(reinterpret_cast<const char*>(&Little), sizeof(Little));
}

QByteArray EncodeBitmap(const QImage& Source) {
    const QImage Image = Source.convertToFormat(QImage::Format_ARGB32);
    const auto Width = static_cast<quint32>(Image.width());
    const auto Height = static_cast<quint32>(Image.height());
    constexpr quint32 HeadersSize = 14 + 40;
    constexpr qint32 PixelsPerMetre = 3780; // 96 DPI
    // At four bytes a pixel each row is already a multiple of four bytes long, as the format
    // demands, so no padding is written. An image of 100 by 50 has 20000 pixel bytes and gives a
    // file of 20054.
    const quint32 PixelBytes = Width * Height * 4;
    QByteArray Bytes;
    Bytes.reserve(static_cast<qsizetype>(HeadersSize + PixelBytes));
    Bytes.append("BM", 2);
    Append<quint32>(Bytes, HeadersSize + PixelBytes);
    Append<quint32>(Bytes, 0);
    Append<quint32>(Bytes, HeadersSize);
    Append<quint32>(Bytes, 40);
    Append<qint32>(Bytes, static_cast<qint32>(Width));
    Append<qint32>(Bytes, static_cast<qint32>(Height)); // positive: rows bottom-up
    Append<quint16>(Bytes, 1);
    Append<quint16>(Bytes, 32);
    Append<quint32>(Bytes, 0); // BI_RGB
    Append<quint32>(Bytes, PixelBytes);
    Append<qint32>(Bytes, PixelsPerMetre);
    Append<qint32>(Bytes, PixelsPerMetre);
    Append<quint32>(Bytes, 0);
    Append<quint32>(Bytes, 0);
    for (int Y = Image.height() - 1; Y >= 0; --Y) {
        const auto* Row = reinterpret_cast<const QRgb*>(Image.constScanLine(Y));
        for (int X = 0; X < Image.width(); ++X)
            Append<quint32>(Bytes, Row[X]); // 0xAARRGGBB is B, G, R, A in little-endian order
    }
    return Bytes;
}

} // namespace

QString ListSeparator(const QLocale& Locale) {
    return Locale.decimalPoint() == u"," ? QStringLiteral(";") : QStringLiteral(",");
}

QString FormatDateTime(double Days, const QLocale& Locale) {
    const QDateTime Moment = DaysToDateTime(Days);
    const QString Date = Locale.toString(Moment.date(), QLocale::ShortFormat);
    if (Moment.time().msecsSinceStartOfDay() == 0)
        return Date;
    return Date + u' ' + Locale.toString(Moment.time(), LongTimeFormat(Locale));
}

QString FormatTimedDataCsv(const TTimedDataList& List, const QLocale& Locale) {
    const QString Separator = ListSeparator(Locale);
    QString Text;
    // The counts are written as plain digits without group separators, which could be mistaken for
    // the field separator. An empty list gives an empty text.
    for (const TTimedData& Record : List)
        Text += FormatDateTime(Record.Time, Locale) + Separator + QString::number(Record.BytesIn) +
                Separator + QString::number(Record.BytesOut) + QStringLiteral("\r\n");
    return Text;
}

void SaveTimedDataCsv(const QString& FileName, const TTimedDataList& List) {
    WriteNewFile(FileName, FormatTimedDataCsv(List).toLocal8Bit());
}

void SaveBitmapFile(const QString& FileName, const QImage& Image) {
    WriteNewFile(FileName, EncodeBitmap(Image));
}

void ExportGraph(const QString& FileName, int FilterIndex, THistogram& Graph,
                 const TTimedDataList& List) {
    LB_ASSERT(FilterIndex == 1 || FilterIndex == 2);
    if (FilterIndex == 1)
        SaveTimedDataCsv(FileName, List);
    else
        SaveBitmapFile(FileName, Graph.GetGraphBitmap());
}
