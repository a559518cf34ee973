#include "app/InstanceServer.h"

#include <QLocalSocket>
#include <QPointer>
#include <QTimer>

namespace {

// A client that connects and then says nothing must not hold its socket for
// the life of the program.
constexpr int IdleConnectionMs = 10000;
constexpr int AnswerWriteMs = 1000;

} // namespace

TInstanceServer::TInstanceServer(QObject* Parent) : QObject(Parent) {
    FServer.setSocketOptions(QLocalServer::UserAccessOption);
    connect(&FServer, &QLocalServer::newConnection, this, &TInstanceServer::AcceptConnection);
}

bool TInstanceServer::Listen(const QString& ServerName) {
    if (FServer.listen(ServerName))
        return true;
    // Starts are serialised and the caller found nobody answering, so a
    // socket file still in place belongs to an instance that died.
    if (FServer.serverError() != QAbstractSocket::AddressInUseError)
        return false;
    QLocalServer::removeServer(ServerName);
    return FServer.listen(ServerName);
}

void TInstanceServer::AcceptConnection() {
    while (QLocalSocket* Socket = FServer.nextPendingConnection()) {
        connect(Socket, &QLocalSocket::disconnected, Socket, &QObject::deleteLater);
        if (!PeerIsSameUser(static_cast<int>(Socket->socketDescriptor()))) {
            Socket->abort();
            Socket->deleteLater();
            continue;
        }
        auto* Idle = new QTimer(Socket);
        Idle->setSingleShot(true);
        connect(Idle, &QTimer::timeout, Socket, &QLocalSocket::abort);
        Idle->start(IdleConnectionMs);
        connect(Socket, &QLocalSocket::readyRead, this, [this, Socket] { ReadMessage(Socket); });
        ReadMessage(Socket);
    }
}

void TInstanceServer::ReadMessage(QLocalSocket* Socket) {
    const QByteArray Buffer = Socket->peek(Socket->bytesAvailable());
    TInstanceMessage Message;
    size_t Used = 0;
    switch (
        DecodeInstanceMessage(std::string_view(Buffer.constData(), Buffer.size()), Message, Used)) {
    case drIncomplete:
        return;
    case drInvalid:
        Socket->abort();
        return;
    case drComplete:
        Socket->read(static_cast<qint64>(Used));
        Answer(Socket, Message);
        return;
    }
}

void TInstanceServer::Answer(QLocalSocket* Socket, const TInstanceMessage& Message) {
    // One message per connection, handled for as long as it takes; a handler
    // that runs a nested event loop must not see this socket again, and may
    // see the sender go away.
    disconnect(Socket, &QLocalSocket::readyRead, this, nullptr);
    for (QTimer* Idle : Socket->findChildren<QTimer*>())
        Idle->stop();
    const QPointer<QLocalSocket> Guard(Socket);
    emit MessageReceived(Message.Code, QString::fromStdU16String(Message.CommandLine));
    if (!Guard)
        return;
    Socket->write(&InstanceAnswer, 1);
    Socket->waitForBytesWritten(AnswerWriteMs);
    Socket->disconnectFromServer();
}
