#pragma once
// The small window shown while the update check waits for the server. While
// it is shown the program's other windows are disabled; its destructor hides
// it and enables exactly the windows it disabled.
#include <QDialog>
#include <QList>
#include <QPointer>
#include <memory>

class QLabel;

class TfmWaitForm final : public QDialog {
    Q_OBJECT
public:
    explicit TfmWaitForm(QWidget* Owner);
    QLabel* FInfo;
};

class TProgressWindow final {
public:
    // Shown (not modally) only when Owner is visible, centred on it.
    explicit TProgressWindow(QWidget* Owner);
    ~TProgressWindow();
    TProgressWindow(const TProgressWindow&) = delete;
    TProgressWindow& operator=(const TProgressWindow&) = delete;

    void SetLabelText(const QString& Text);
    // Processes pending window messages.
    void Update();

private:
    std::unique_ptr<TfmWaitForm> FWaitForm;
    QList<QPointer<QWidget>> FPointer;
};
