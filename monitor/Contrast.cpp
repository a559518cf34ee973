/*
 * Undoes the sRGB curve of each channel and weighs the results into a luminance, from which the
 * contrast ratio follows; ReadableOn tries ever stronger mixes until that ratio suffices.
 */
#include "monitor/Contrast.h"

#include <algorithm>
#include <cmath>

namespace {

double Linear(double Channel) {
    return Channel <= 0.04045 ? Channel / 12.92 : std::pow((Channel + 0.055) / 1.055, 2.4);
}

double Luminance(const QColor& Color) {
    return 0.2126 * Linear(Color.redF()) + 0.7152 * Linear(Color.greenF()) +
           0.0722 * Linear(Color.blueF());
}

QColor Mix(const QColor& Color, const QColor& Towards, double Share) {
    const auto Channel = [Share](int From, int To) {
        return static_cast<int>(std::lround(From + (To - From) * Share));
    };
    return QColor(Channel(Color.red(), Towards.red()), Channel(Color.green(), Towards.green()),
                  Channel(Color.blue(), Towards.blue()));
}

} // namespace

double ContrastRatio(const QColor& A, const QColor& B) {
    const double Lighter = std::max(Luminance(A), Luminance(B));
    const double Darker = std::min(Luminance(A), Luminance(B));
    return (Lighter + 0.05) / (Darker + 0.05);
}

QColor ReadableOn(const QColor& Color, const QColor& Back) {
    // At a luminance of 0.18 white gives 1.05 / 0.23 = 4.57 and black 0.23 / 0.05 = 4.6, so the
    // chosen end reaches 4.5 on any background and step 100 at the latest succeeds.
    const QColor Towards = Luminance(Back) < 0.18 ? Qt::white : Qt::black;
    for (int Step = 0; Step <= 100; ++Step) {
        const QColor Candidate = Mix(Color, Towards, Step / 100.0);
        if (ContrastRatio(Candidate, Back) >= ReadableContrast)
            return Candidate;
    }
    return Towards;
}
