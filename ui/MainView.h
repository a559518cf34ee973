#pragma once
// The main window. For now an empty shell that carries the application title.
#include <QMainWindow>

class TSimulatorForm final : public QMainWindow {
    Q_OBJECT
public:
    explicit TSimulatorForm(QWidget* Parent = nullptr);
};
