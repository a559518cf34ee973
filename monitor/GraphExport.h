#pragma once
// Export of the traffic graph: the run's timed list as CSV text in the
// user's regional formats (one line per second, oldest first, no header), or
// the graph's picture as a 32-bit Windows bitmap file. Failing to write the
// file raises EGraphExport with the file system's reason.
#include "monitor/TimedData.h"

#include <QImage>
#include <QLocale>
#include <QString>
#include <stdexcept>

class THistogram;

class EGraphExport : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Filters of the save dialog, in the order ExportGraph counts them from 1.
inline const QString GraphExportFilters = QStringLiteral("CSV files (*.csv);;BMP files (*.bmp)");
inline const QString GraphExportDefaultSuffix = QStringLiteral("csv");

// The locale's list separator: ";" where the comma is the decimal separator, else ",".
QString ListSeparator(const QLocale& Locale);
// Short date, a blank and the long time without the time zone; the date alone at midnight.
QString FormatDateTime(double Days, const QLocale& Locale);
QString FormatTimedDataCsv(const TTimedDataList& List, const QLocale& Locale = QLocale());

void SaveTimedDataCsv(const QString& FileName, const TTimedDataList& List);
void SaveBitmapFile(const QString& FileName, const QImage& Image);
// Filter 1 writes the timed list as CSV, filter 2 the graph's picture as a bitmap.
void ExportGraph(const QString& FileName, int FilterIndex, THistogram& Graph,
                 const TTimedDataList& List);
