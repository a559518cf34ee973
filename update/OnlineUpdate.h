#pragma once
// Asks the maker's web server for the version number of the current release
// and compares it with this program's own, as text, exactly. A different
// answer is announced with a dialog that offers the download page; the
// answer is only ever shown as plain text. The fetch blocks the GUI thread
// behind a small wait window until the server answers, the request fails or
// the time-out passes.
#include <QString>
#include <QWidget>
#include <stdexcept>

class ECannotReadLocal : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class ECannotReadRemote : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// "major.minor.release", or "major.minor" when release is 0, from a version
// number of up to four dotted parts; raises ECannotReadLocal.
QString VersionText(const QString& FileVersion);

// The addresses from the user's settings ("Global": "VersionUrl",
// "DownloadUrl"), with the maker's addresses as defaults.
QString UpdateVersionUrl();
QString UpdateDownloadUrl();

class TOnlineUpdate final {
public:
    // MainForm owns the windows shown here when no window is active.
    TOnlineUpdate(QString VersionUrl, QString DownloadUrl, QWidget* MainForm);
    TOnlineUpdate(const TOnlineUpdate&) = delete;
    TOnlineUpdate& operator=(const TOnlineUpdate&) = delete;

    // True when the remote version was read. Silent keeps the "same version"
    // box and the read errors quiet; unexpected errors are always shown.
    bool CheckNow(bool Silent);

    void SetTimeout(int Milliseconds) { FTimeout = Milliseconds; }

private:
    QString GetLocalVersion() const;
    QString GetRemoteVersion(const QString& LocalVersion) const;
    QWidget* Owner() const;
    void ShowUpdateFound(const QString& LocalVersion, const QString& RemoteVersion) const;

    QString FVersionUrl;
    QString FDownloadUrl;
    QWidget* FMainForm;
    int FTimeout = 15000;

    const QString FLangPending = QStringLiteral("Checking for Update");
    const QString FLangNewVerHead = QStringLiteral("Update Found");
    const QString FLangNewVerText = QStringLiteral("New version of %s is available!");
    const QString FLangLocalVer = QStringLiteral("Your version");
    const QString FLangRemoteVer = QStringLiteral("New version");
    const QString FLangGetUpdate = QStringLiteral("Download Now");
    const QString FLangSameVer = QStringLiteral(
        "No new version is available at this time. You are using the latest version.");
    const QString FLangErrRemote = QStringLiteral("Unable to read remote version information");
    const QString FLangErrLocal = QStringLiteral("Unable to read local version information");
    const QString FLangException = QStringLiteral("Unexpected exception occured");
};
