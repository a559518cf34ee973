#pragma once
// Small builders the main window's construction shares: widgets that carry
// their program name as object name, radio groups, track bars, spin boxes,
// labelled rows. The scenario step editor builds its pages from them too.
// Each widget is parented by the layout or group it is put into.
#include <QButtonGroup>
#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QSlider>
#include <QSpinBox>
#include <QStringList>
#include <utility>

template <typename T, typename... TArgs> T* Named(const char* Name, TArgs&&... Args) {
    T* Widget = new T(std::forward<TArgs>(Args)...);
    Widget->setObjectName(QLatin1String(Name));
    return Widget;
}

// A titled box of radio buttons laid out in Columns columns; the group's ids
// are the item indexes, and the group carries Name as well as the box.
QButtonGroup* CreateRadioGroup(const char* Name, const QString& Title, const QStringList& Items,
                               int Columns, QGroupBox*& Box);

// Minimum 1, at position 1, ticks below.
QSlider* CreateTrackBar(const char* Name, int Max, int TickInterval);

QSpinBox* CreateUpDown(const char* Name, int Min, int Max, int Step, int Value);

// A row of a form: the caption of a labelled edit and its editor.
QLabel* AddLabelled(QFormLayout* Form, const char* Name, const QString& Caption, QWidget* Edit);

// The text beside a track bar, centred over it.
QLabel* CenteredLabel(const char* Name);

// The rows of a random delay: its two ends in whole milliseconds and the
// correlation, each beside its caption. Owner keeps the digits-only check.
struct TDelayRows {
    QFormLayout* Form;
    QLabel* FromCaption;
    QSpinBox* From;
    QLabel* ToCaption;
    QSpinBox* To;
    QLabel* CorrelationCaption;
    QSpinBox* Correlation;
};
TDelayRows CreateDelayRows(QObject* Owner);

// The corruption methods and their controls, laid out in Grid: the
// percentage above its track bar, then the bit-error methods above their
// value and unit. GroupOwner keeps the methods' group.
struct TCorruptionGrid {
    QButtonGroup* Method;
    QLabel* PercentCaption;
    QSlider* Percent;
    QLabel* BerCaption;
    QLineEdit* BerValue;
    QComboBox* BerUnit;
};
TCorruptionGrid CreateCorruptionGrid(QGridLayout* Grid, QObject* GroupOwner);
