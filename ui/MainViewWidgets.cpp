#include "ui/MainViewWidgets.h"

#include <QGridLayout>
#include <QRadioButton>

QButtonGroup* CreateRadioGroup(const char* Name, const QString& Title, const QStringList& Items,
                               int Columns, QGroupBox*& Box) {
    Box = Named<QGroupBox>(Name, Title);
    auto* Layout = new QGridLayout(Box);
    auto* Group = Named<QButtonGroup>(Name, Box);
    for (int I = 0; I < Items.size(); ++I) {
        auto* Button = new QRadioButton(Items[I], Box);
        Group->addButton(Button, I);
        Layout->addWidget(Button, I / Columns, I % Columns);
    }
    return Group;
}

QSlider* CreateTrackBar(const char* Name, int Max, int TickInterval) {
    auto* TrackBar = Named<QSlider>(Name, Qt::Horizontal);
    TrackBar->setRange(1, Max);
    TrackBar->setValue(1);
    TrackBar->setTickPosition(QSlider::TicksBelow);
    TrackBar->setTickInterval(TickInterval);
    return TrackBar;
}

QSpinBox* CreateUpDown(const char* Name, int Min, int Max, int Step, int Value) {
    auto* UpDown = Named<QSpinBox>(Name);
    UpDown->setRange(Min, Max);
    UpDown->setSingleStep(Step);
    UpDown->setValue(Value);
    return UpDown;
}
