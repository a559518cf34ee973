#pragma once
// Announces a newer version: both version texts and a button that opens the
// download page in the browser and closes the dialog. Every text is shown as
// plain text, whatever the server sent.
#include <QDialog>
#include <QString>

class QLabel;
class QPushButton;

class TUpdateFoundDialog final : public QDialog {
    Q_OBJECT
public:
    TUpdateFoundDialog(const QString& Caption, const QString& Text, const QString& ButtonCaption,
                       const QString& DownloadUrl, QWidget* Owner);

    QLabel* Message() const { return FMessage; }
    QPushButton* DownloadButton() const { return FButton; }

private:
    QLabel* FMessage;
    QPushButton* FButton;
};
