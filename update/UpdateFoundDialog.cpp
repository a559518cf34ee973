/*
 * Lays out a fixed-size dialog with an icon and message above a single button, all inside a group
 * box. The constructor does all the work: it fills the layouts, then connects the button to a
 * handler that opens the download address and ends the dialog as accepted.
 */
#include "update/UpdateFoundDialog.h"

#include "gui/Common.h"

#include <QApplication>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

TUpdateFoundDialog::TUpdateFoundDialog(const QString& Caption, const QString& Text,
                                       const QString& ButtonCaption, const QString& DownloadUrl,
                                       QWidget* Owner)
    : QDialog(Owner), FMessage(new QLabel(Text)), FButton(new QPushButton(ButtonCaption)) {
    setWindowTitle(Caption);
    setFixedSize(ScaleForDpi(300), ScaleForDpi(190));
    const int Margin = ScaleForDpi(10);
    auto* Icon = new QLabel;
    const int IconSize = ScaleForDpi(32);
    Icon->setPixmap(QApplication::windowIcon().pixmap(IconSize, IconSize));
    Icon->setContentsMargins(Margin, 0, Margin, 0);
    // The versions come from a server: never read them as markup.
    FMessage->setTextFormat(Qt::PlainText);
    FMessage->setWordWrap(true);
    FMessage->setContentsMargins(Margin, 0, Margin, 0);
    // Changing a copy of the label's own font keeps its family and size and alters only the
    // weight.
    QFont Bold = FMessage->font();
    Bold.setBold(true);
    FMessage->setFont(Bold);
    auto* Panel = new QHBoxLayout;
    Panel->addWidget(Icon, 0, Qt::AlignLeft | Qt::AlignVCenter);
    Panel->addWidget(FMessage, 1);
    FButton->setFixedHeight(ScaleForDpi(25));
    auto* ButtonRow = new QHBoxLayout;
    ButtonRow->setContentsMargins(ScaleForDpi(30), Margin, ScaleForDpi(30), Margin);
    ButtonRow->addWidget(FButton);
    auto* Box = new QGroupBox;
    auto* BoxLayout = new QVBoxLayout(Box);
    // Stretch 1 gives spare height to the message, so the button row keeps its own height at the
    // bottom.
    BoxLayout->addLayout(Panel, 1);
    BoxLayout->addLayout(ButtonRow);
    auto* Layout = new QVBoxLayout(this);
    Layout->setContentsMargins(Margin, Margin, Margin, Margin);
    Layout->addWidget(Box);
    // The error names the address, so a desktop without a browser still
    // tells the user where the download is.
    connect(FButton, &QPushButton::clicked, this, [this, DownloadUrl] {
        // DownloadUrl is captured by value because the click comes after the constructor's
        // reference parameter may be gone. EOpenDocument is caught here since Qt does not support
        // exceptions leaving a slot.
        try {
            OpenDocument(DownloadUrl);
        } catch (const EOpenDocument& Error) {
            ShowError(QString::fromStdString(Error.what()));
        }
        // Reached after a failure as well, so the dialog closes with Accepted whether or not the
        // page opened.
        accept();
    });
}
