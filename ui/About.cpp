#include "ui/About.h"

#include "gui/Common.h"
#include "ui/DataModule.h"
#include "ui/MainViewWidgets.h"

#include <QCoreApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSysInfo>
#include <QVersionNumber>

namespace {

const QString WebSiteAddress = QStringLiteral("https://www.corvane.com/linkbench/");
const QString SupportAddress = QStringLiteral("https://www.corvane.com/linkbench/support/");

constexpr int IconSize = 64;
constexpr int NamePointSize = 11;

} // namespace

QString AboutVersionText(const QString& Version) {
    const QVersionNumber Number = QVersionNumber::fromString(Version);
    return QCoreApplication::translate("TfmAbout", "Version %1.%2.%3 %4-bit")
        .arg(Number.majorVersion())
        .arg(Number.minorVersion())
        .arg(Number.microVersion())
        .arg(QSysInfo::WordSize);
}

TfmAbout::TfmAbout(const TdmDefault& Images, QWidget* Parent) : QDialog(Parent) {
    setObjectName(QStringLiteral("fmAbout"));
    setWindowTitle(tr("About %1").arg(ApplicationTitle));
    const int Icon = ScaleForDpi(IconSize);
    auto* Picture = Named<QLabel>("imIcon");
    Picture->setPixmap(Images.Image(iiApplication).pixmap(Icon, Icon));
    Picture->setFixedSize(Icon, Icon);
    auto* Product = Named<QLabel>("lbProduct", ApplicationTitle);
    QFont Font = Product->font();
    Font.setPointSize(NamePointSize);
    Product->setFont(Font);
    auto* Version = Named<QLabel>(
        "lbVersion", AboutVersionText(QStringLiteral(LINKBENCH_VERSION)) + QLatin1Char('\n') +
                         tr("Network emulator for Linux, built with Qt %1").arg(QT_VERSION_STR));
    btWebSite = CreateLink("btWebSite", tr("Web-site"), WebSiteAddress);
    btContactUs = CreateLink("btContactUs", tr("Contact us"), SupportAddress);
    btOK = Named<QPushButton>("btOK", tr("OK"));
    btOK->setDefault(true);
    connect(btOK, &QPushButton::clicked, this, &QDialog::accept);

    auto* Links = new QHBoxLayout;
    Links->addWidget(btWebSite);
    Links->addSpacing(ScaleForDpi(16));
    Links->addWidget(btContactUs);
    Links->addStretch();
    auto* Layout = new QGridLayout(this);
    Layout->setSizeConstraint(QLayout::SetFixedSize);
    const int Border = ScaleForDpi(12);
    Layout->setContentsMargins(Border, Border, Border, Border);
    Layout->setHorizontalSpacing(ScaleForDpi(16));
    Layout->addWidget(Picture, 0, 0, 3, 1, Qt::AlignTop);
    Layout->addWidget(Product, 0, 1);
    Layout->addWidget(Version, 1, 1);
    Layout->addLayout(Links, 2, 1);
    Layout->addWidget(btOK, 3, 0, 1, 2, Qt::AlignRight);
}

// A flat button that looks like a link: one Tab stop, opened with Space too.
QPushButton* TfmAbout::CreateLink(const char* Name, const QString& Caption,
                                  const QString& Address) {
    auto* Link = Named<QPushButton>(Name, Caption);
    Link->setFlat(true);
    Link->setAutoDefault(false);
    Link->setCursor(Qt::PointingHandCursor);
    // No padding, so the link lines up with the text above it; a dotted
    // frame shows the keyboard's focus.
    Link->setStyleSheet(QStringLiteral(
        "QPushButton { border: 1px solid transparent; padding: 0px; color: navy; "
        "text-decoration: underline; } QPushButton:focus { border: 1px dotted navy; }"));
    connect(Link, &QPushButton::clicked, this, [this, Address] { LinkClick(Address); });
    return Link;
}

void TfmAbout::LinkClick(const QString& Address) {
    try {
        OpenDocument(Address);
    } catch (const EOpenDocument& Error) {
        ShowError(QString::fromStdString(Error.what()));
    }
}
