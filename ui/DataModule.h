#pragma once
// The program's shared icons: eleven vector images, indexed as every window
// refers to them, and the two sizes they are shown at (small for lists and
// buttons, large for the tool bar), both scaled to the screen's DPI.
#include <QIcon>
#include <QSize>
#include <array>

enum TImageIndex {
    iiNetwork = 0,
    iiLoadProfile = 1,
    iiSave = 2, // also the browse buttons
    iiFilter = 3,
    iiOptions = 4,
    iiStart = 5,
    iiStop = 6,
    iiCellular = 7,
    iiAntenna = 8,
    iiWifi = 9,
    iiApplication = 10,
};

class TdmDefault {
public:
    static constexpr int ImageCount = 11;

    TdmDefault();

    const QIcon& Image(int Index) const { return FImages.at(Index); }
    QSize SmallSize() const { return {FSmallSize, FSmallSize}; }
    QSize LargeSize() const { return {FLargeSize, FLargeSize}; }

    // Pixels meant for 96 DPI at Dpi, rounded half to even.
    static int ListSize(int Pixels, double Dpi);

private:
    std::array<QIcon, ImageCount> FImages;
    int FSmallSize;
    int FLargeSize;
};
