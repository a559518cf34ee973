/*
 * Fetches a version text over HTTP and compares it with the program's own, reporting the outcome
 * in dialogs. CheckNow drives it: it formats the local version, fetches the remote one behind a
 * progress window, then announces a difference or, unless silent, that the two are equal. The
 * helpers signal failure by throwing, one exception type for each side, and CheckNow turns these
 * into messages. The fetch runs a nested event loop, so the call returns only when the whole check
 * is over.
 */
#include "update/OnlineUpdate.h"

#include "gui/Common.h"
#include "persistence/SettingsStore.h"
#include "update/ProgressWindow.h"
#include "update/UpdateFoundDialog.h"

#include <QApplication>
#include <QDateTime>
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTimer>
#include <QUrl>
#include <memory>

namespace {

// The version file holds a few characters; anything far bigger is not it.
constexpr qint64 MaxAnswerSize = 64 * 1024;

// The reason a fetch ended without an answer, or empty when it has one.
QString WaitForReply(QNetworkReply& Reply, int Timeout) {
    // Reason is set before each abort() because aborting finishes the reply, which ends the loop
    // and leaves a generic "cancelled" error. The test after the loop uses the reply's own error
    // only when no reason was recorded.
    QString Reason;
    QEventLoop Loop;
    QTimer Timer;
    Timer.setSingleShot(true);
    QObject::connect(&Reply, &QNetworkReply::finished, &Loop, &QEventLoop::quit);
    QObject::connect(&Timer, &QTimer::timeout, &Loop, [&] {
        Reason =
            QStringLiteral("The server did not answer within %1 seconds").arg(Timeout / 1000.0);
        Reply.abort();
    });
    QObject::connect(&Reply, &QNetworkReply::downloadProgress, &Loop, [&](qint64 Received, qint64) {
        // Checked while data arrives, so an oversized answer is cut off early. The test on Reason
        // prevents a second abort.
        if (Received > MaxAnswerSize && Reason.isEmpty()) {
            Reason = QStringLiteral("The answer is larger than %1 KiB").arg(MaxAnswerSize / 1024);
            Reply.abort();
        }
    });
    Timer.start(Timeout);
    // A reply that has already finished would not signal again, and the loop would then run until
    // the timer fired. User input is held back during the wait, so no other command can start in
    // the middle of it.
    if (!Reply.isFinished())
        Loop.exec(QEventLoop::ExcludeUserInputEvents);
    if (Reason.isEmpty() && Reply.error() != QNetworkReply::NoError)
        Reason = Reply.errorString();
    return Reason;
}

} // namespace

QString VersionText(const QString& FileVersion) {
    const QStringList Parts = FileVersion.split(u'.');
    if (Parts.size() < 2 || Parts.size() > 4)
        throw ECannotReadLocal(
            QStringLiteral("'%1' is not a version number").arg(FileVersion).toStdString());
    int Numbers[3] = {};
    for (int I = 0; I < Parts.size() && I < 3; ++I) {
        bool Ok = false;
        Numbers[I] = Parts[I].toInt(&Ok);
        if (!Ok || Numbers[I] < 0 || Numbers[I] > 65535)
            throw ECannotReadLocal(
                QStringLiteral("'%1' is not a version number").arg(FileVersion).toStdString());
    }
    if (Numbers[2] != 0)
        return QStringLiteral("%1.%2.%3").arg(Numbers[0]).arg(Numbers[1]).arg(Numbers[2]);
    return QStringLiteral("%1.%2").arg(Numbers[0]).arg(Numbers[1]);
}

QString UpdateVersionUrl() {
    return TSettingsStore().ReadText(
        GlobalGroup, QStringLiteral("VersionUrl"),
        QStringLiteral("https://www.corvane.com/linkbench/version.txt"));
}

QString UpdateDownloadUrl() {
    return TSettingsStore().ReadText(GlobalGroup, QStringLiteral("DownloadUrl"),
                                     QStringLiteral("https://www.corvane.com/linkbench/download"));
}

TOnlineUpdate::TOnlineUpdate(QString VersionUrl, QString DownloadUrl, QWidget* MainForm)
    : FVersionUrl(std::move(VersionUrl)), FDownloadUrl(std::move(DownloadUrl)),
      FMainForm(MainForm) {}

QString TOnlineUpdate::GetLocalVersion() const {
    return VersionText(QStringLiteral(LINKBENCH_VERSION));
}

QString TOnlineUpdate::GetRemoteVersion(const QString& LocalVersion) const {
    // The tick count only makes each address unique, so no cache answers.
    const QUrl Url(QStringLiteral("%1?ver=%2&random=%3")
                       .arg(FVersionUrl, LocalVersion)
                       .arg(static_cast<quint32>(QDateTime::currentMSecsSinceEpoch())));
    if (!Url.isValid())
        throw ECannotReadRemote(Url.errorString().toStdString());
    QNetworkAccessManager Manager;
    QNetworkRequest Request(Url);
    Request.setAttribute(QNetworkRequest::CacheLoadControlAttribute,
                         QNetworkRequest::AlwaysNetwork);
    // Manager is the reply's parent and must be declared before it. Reply is then destroyed first
    // and detaches itself; in the reverse order the manager would delete the reply and the
    // unique_ptr would delete it again.
    std::unique_ptr<QNetworkReply> Reply(Manager.get(Request));
    const QString Reason = WaitForReply(*Reply, FTimeout);
    if (!Reason.isEmpty())
        throw ECannotReadRemote(Reason.toStdString());
    return QString::fromLocal8Bit(Reply->readAll());
}

QWidget* TOnlineUpdate::Owner() const {
    QWidget* Active = QApplication::activeWindow();
    return Active ? Active : FMainForm;
}

void TOnlineUpdate::ShowUpdateFound(const QString& LocalVersion,
                                    const QString& RemoteVersion) const {
    // The text marks its place with %s, which QString::arg does not recognise, hence replace().
    const QString Text = QString(FLangNewVerText).replace(QStringLiteral("%s"), ApplicationTitle) +
                         QStringLiteral("\r\n\r\n") + FLangLocalVer + QStringLiteral(": ") +
                         LocalVersion + QStringLiteral("\r\n") + FLangRemoteVer +
                         QStringLiteral(": ") + RemoteVersion;
    TUpdateFoundDialog Dialog(FLangNewVerHead, Text, FLangGetUpdate, FDownloadUrl, Owner());
    Dialog.exec();
}

bool TOnlineUpdate::CheckNow(bool Silent) {
    bool Result = false;
    try {
        const QString LocalVersion = GetLocalVersion();
        QString RemoteVersion;
        {
            // The block closes the progress window before a result or error appears, also when the
            // fetch throws, so Owner() does not pick the wait window as parent for the next
            // dialog.
            TProgressWindow Progress(Owner());
            Progress.SetLabelText(FLangPending + QStringLiteral("..."));
            RemoteVersion = GetRemoteVersion(LocalVersion);
        }
        // Set before the dialogs, so the result still says that the version was read if showing
        // one of them throws.
        Result = true;
        if (RemoteVersion != LocalVersion)
            ShowUpdateFound(LocalVersion, RemoteVersion);
        else if (!Silent)
            ShowInfo(FLangSameVer);
    } catch (const ECannotReadLocal& Error) {
        if (!Silent)
            ShowError(FLangErrLocal + QStringLiteral(": ") + QString::fromUtf8(Error.what()));
    } catch (const ECannotReadRemote& Error) {
        if (!Silent)
            ShowError(FLangErrRemote + QStringLiteral(": ") + QString::fromUtf8(Error.what()));
    } catch (const std::exception& Error) {
        // Must stay the last handler: both read errors derive from std::exception and would
        // otherwise end up here, where Silent is not consulted.
        ShowError(FLangException + QStringLiteral(": ") + QString::fromUtf8(Error.what()));
    }
    return Result;
}
