#pragma once
// The averages of the newest samples, either as a strip under the plot (one
// or two rows) or as a small box over it.
#include "monitor/HistogramOptions.h"
#include "monitor/HistogramSamples.h"

#include <QColor>
#include <QFont>
#include <QImage>
#include <QString>

struct TAveragesText {
    QString In;
    QString Out;
    QColor InColor;
    QColor OutColor;
};

// "In: 1.0 K" and "Out: 20 K" for the newest MaxMeanSamples seconds, whatever
// part of the history is on view.
TAveragesText AveragesText(const THistogramOptions& Options, const THistogramSamples& Samples);
int AveragesStripHeight(const QFont& Font, bool TwoRows);

void DrawAveragesStrip(QImage& Bitmap, const THistogramOptions& Options, const TAveragesText& Text,
                       const QFont& Font);
void DrawAveragesBox(QImage& Bitmap, const THistogramOptions& Options, const TAveragesText& Text,
                     const QFont& Font);
