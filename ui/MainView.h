#pragma once
// The main window. For now a shell that carries the application title and
// what start-up needs: a later start's command line, being brought to the
// front, and ending the program when it closes, also while hidden.
#include <QMainWindow>
#include <QString>

class TSimulatorForm final : public QMainWindow {
    Q_OBJECT
public:
    explicit TSimulatorForm(QWidget* Parent = nullptr);

    // The whole command line of a later start, program path first.
    void ProcessRemoteCommandLine(const QString& Text);
    const QString& RemoteCommandLine() const { return FRemoteCommandLine; }

    void BringToFront();

protected:
    void closeEvent(QCloseEvent* Event) override;

private:
    QString FRemoteCommandLine;
};
