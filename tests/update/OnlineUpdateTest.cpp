// The update check against a small HTTP server on 127.0.0.1 run by the test
// itself: same version, another version, an answer with a line break, no
// server at all and a server that never answers.
#include "update/OnlineUpdate.h"

#include "tests/support/MessageLog.h"
#include "update/UpdateFoundDialog.h"

#include <QApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

// Answers every GET with Body, or with nothing at all when Silent.
class TVersionServer final {
public:
    // The server lives on the test's own thread, so it accepts and answers only while the update
    // check lets events run. A silent server still accepts the connection and reads the request.
    explicit TVersionServer(QByteArray Body, bool Silent = false) : FBody(std::move(Body)) {
        // No port is given, so the system picks a free one and Url() asks for it afterwards.
        FServer.listen(QHostAddress::LocalHost);
        QObject::connect(&FServer, &QTcpServer::newConnection, &FServer, [this, Silent] {
            QTcpSocket* Socket = FServer.nextPendingConnection();
            QObject::connect(Socket, &QTcpSocket::readyRead, Socket, [this, Socket, Silent] {
                // A request can arrive in several pieces. They are collected until the blank line
                // that ends the headers, and only then is the answer sent.
                FRequest += Socket->readAll();
                if (Silent || !FRequest.contains("\r\n\r\n"))
                    return;
                Socket->write("HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: " +
                              QByteArray::number(FBody.size()) + "\r\nConnection: close\r\n\r\n" +
                              FBody);
                // Closes only after the pending bytes are written, so the answer is not cut short.
                Socket->disconnectFromHost();
            });
        });
    }
    QString Url() const {
        return QStringLiteral("http://127.0.0.1:%1/version.txt").arg(FServer.serverPort());
    }
    const QByteArray& Request() const { return FRequest; }

private:
    QTcpServer FServer;
    QByteArray FBody;
    QByteArray FRequest;
};

// The text of the Update Found dialog, read and closed while it waits.
class TDialogWatch final {
public:
    // The timer fires only once events are processed, so the watch is made before CheckNow, which
    // does not return until the dialog is closed.
    TDialogWatch() {
        QTimer::singleShot(0, [this] { Poll(); });
    }
    // Stays empty if no dialog ever appears, so the comparison in the test then fails.
    QString Text;
    bool PlainText = false;

private:
    void Poll() {
        // Gives null while there is no modal window or it is of another type; the watch then looks
        // again after 10 ms.
        auto* Dialog = qobject_cast<TUpdateFoundDialog*>(QApplication::activeModalWidget());
        if (!Dialog) {
            QTimer::singleShot(10, [this] { Poll(); });
            return;
        }
        // The label is read before reject(), which ends the dialog and lets CheckNow go on.
        Text = Dialog->Message()->text();
        PlainText = Dialog->Message()->textFormat() == Qt::PlainText;
        Dialog->reject();
    }
};

class OnlineUpdate : public testing::Test {
protected:
    QWidget MainForm;
    TMessageLog Log;
    // Put through VersionText, so that it has the form in which versions are compared and shown.
    const QString Local = VersionText(QStringLiteral(LINKBENCH_VERSION));
};

TEST_F(OnlineUpdate, SameVersionSaysSo) {
    TVersionServer Server(Local.toUtf8());
    MainForm.show();
    TOnlineUpdate Update(Server.Url(), "https://example.invalid/download", &MainForm);
    EXPECT_TRUE(Update.CheckNow(false));
    EXPECT_EQ(Log.Infos, QStringList{"No new version is available at this time. You are using "
                                     "the latest version."});
    EXPECT_TRUE(Log.Errors.isEmpty());
    // Only the beginning is compared, because the value after "random=" is not known to the test.
    EXPECT_TRUE(Server.Request().startsWith("GET /version.txt?ver=" + Local.toUtf8() + "&random="));
    EXPECT_TRUE(MainForm.isEnabled());
}

TEST_F(OnlineUpdate, SilentCheckOfTheSameVersionShowsNothing) {
    TVersionServer Server(Local.toUtf8());
    TOnlineUpdate Update(Server.Url(), {}, &MainForm);
    // A silent check still returns true when it succeeds; only the message is left out.
    EXPECT_TRUE(Update.CheckNow(true));
    EXPECT_TRUE(Log.Infos.isEmpty());
}

TEST_F(OnlineUpdate, OtherVersionIsAnnouncedAsPlainText) {
    // The answer is compared as it stands: the local version with a line break added already
    // counts as another version. Markup must appear as typed characters, not as bold text.
    struct TCase {
        const char* Name;
        QByteArray Answer;
        QString Shown;
    } Cases[] = {
        {"newer", "9.1.2", "9.1.2"},
        {"trailing line break", Local.toUtf8() + "\n", Local + "\n"},
        {"markup", "<b>9</b>", "<b>9</b>"},
    };
    for (const TCase& Case : Cases) {
        TVersionServer Server(Case.Answer);
        TOnlineUpdate Update(Server.Url(), {}, &MainForm);
        TDialogWatch Watch;
        EXPECT_TRUE(Update.CheckNow(false)) << Case.Name;
        EXPECT_EQ(Watch.Text,
                  "New version of Corvane Linkbench is available!\r\n\r\nYour version: " + Local +
                      "\r\nNew version: " + Case.Shown)
            << Case.Name;
        EXPECT_TRUE(Watch.PlainText);
    }
    EXPECT_TRUE(Log.Infos.isEmpty());
}

TEST_F(OnlineUpdate, ADownloadPageTheDesktopCannotOpenIsReported) {
    if (QGuiApplication::platformName() != "offscreen")
        GTEST_SKIP() << "only the offscreen desktop is sure to refuse";
    // The dialog is opened directly, without an update check, since only its download button
    // matters here.
    TUpdateFoundDialog Dialog("New version", "9.1.2", "Download Now",
                              "https://example.invalid/download", &MainForm);
    Dialog.show();
    Dialog.DownloadButton()->click();
    EXPECT_EQ(Log.Errors, QStringList{"Unable to open https://example.invalid/download"});
    // The dialog closes even though the page could not be opened.
    EXPECT_FALSE(Dialog.isVisible());
}

TEST_F(OnlineUpdate, UnreachableServerIsReported) {
    quint16 Port;
    {
        // Listens just long enough to learn a free port. At the end of the block the port is
        // closed again, so a connection to it is refused.
        QTcpServer Closed;
        Closed.listen(QHostAddress::LocalHost);
        Port = Closed.serverPort();
    }
    TOnlineUpdate Update(QStringLiteral("http://127.0.0.1:%1/v").arg(Port), {}, &MainForm);
    EXPECT_FALSE(Update.CheckNow(false));
    ASSERT_EQ(Log.Errors.size(), 1);
    EXPECT_TRUE(Log.Errors[0].startsWith("Unable to read remote version information: "));
    EXPECT_TRUE(Log.Errors[0].contains("refused")) << Log.Errors[0].toStdString();
    // A silent check fails in the same way but adds no message, so the count stays at 1.
    EXPECT_FALSE(Update.CheckNow(true));
    EXPECT_EQ(Log.Errors.size(), 1);
}

TEST_F(OnlineUpdate, ServerThatNeverAnswersTimesOut) {
    // The connection succeeds and no answer follows, so only the time limit can end this check.
    TVersionServer Server({}, true);
    TOnlineUpdate Update(Server.Url(), {}, &MainForm);
    // Given in milliseconds; the message turns 300 into 0.3 seconds.
    Update.SetTimeout(300);
    EXPECT_FALSE(Update.CheckNow(false));
    EXPECT_EQ(Log.Errors, QStringList{"Unable to read remote version information: The server did "
                                      "not answer within 0.3 seconds"});
}

TEST(VersionText, ReleaseZeroIsLeftOut) {
    EXPECT_EQ(VersionText("2.5.0.7"), "2.5");
    EXPECT_EQ(VersionText("2.5.1"), "2.5.1");
    EXPECT_EQ(VersionText("3.0"), "3.0");
    // A part that is not a number, or a version with a single part, throws instead of giving a
    // guessed version.
    EXPECT_THROW(VersionText("2.x"), ECannotReadLocal);
    EXPECT_THROW(VersionText("7"), ECannotReadLocal);
}

} // namespace
