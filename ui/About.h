#pragma once
// The program's name, version and where to find its maker. The version is the
// one the program was built as; the two links open in the desktop's browser,
// and a desktop that cannot open them says so in an error box.
#include <QDialog>

class QPushButton;
class TdmDefault;

class TfmAbout final : public QDialog {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TfmAbout)
public:
    explicit TfmAbout(const TdmDefault& Images, QWidget* Parent = nullptr);

private:
    QPushButton* CreateLink(const char* Name, const QString& Caption, const QString& Address);
    void LinkClick(const QString& Address);

    QPushButton* btWebSite;
    QPushButton* btContactUs;
    QPushButton* btOK;
};

// "Version 1.2.3 64-bit" for a version text "1.2.3"; a build number is not shown.
QString AboutVersionText(const QString& Version);
