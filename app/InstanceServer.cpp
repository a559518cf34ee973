#include "app/InstanceServer.h"

#include <QLocalSocket>
#include <QTimer>

namespace {

// A client that connects and then says nothing must not hold its socket for
// the life of the program.
constexpr int IdleConnectionMs = 10000;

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

void TInstanceServer::HoldMessages() {
    FHeld = true;
}

void TInstanceServer::ReleaseMessages() {
    FHeld = false;
    QMetaObject::invokeMethod(this, &TInstanceServer::DeliverPending, Qt::QueuedConnection);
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

// Runs inside the socket's own signal, so nothing here may wait or run an
// event loop: the sender may go away meanwhile and take the socket with it.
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
        break;
    }
    // One message per connection: the socket closes once the answer is out,
    // and deletes itself when closed.
    disconnect(Socket, &QLocalSocket::readyRead, this, nullptr);
    Socket->read(static_cast<qint64>(Used));
    Socket->write(&InstanceAnswer, 1);
    Socket->disconnectFromServer();
    FPending.push_back(std::move(Message));
    QMetaObject::invokeMethod(this, &TInstanceServer::DeliverPending, Qt::QueuedConnection);
}

// A receiver that runs a nested event loop may let later messages arrive;
// they wait for it to return, so no two handlings ever interleave.
void TInstanceServer::DeliverPending() {
    if (FDelivering || FHeld)
        return;
    FDelivering = true;
    while (!FPending.empty()) {
        const TInstanceMessage Message = std::move(FPending.front());
        FPending.pop_front();
        emit MessageReceived(Message.Code, QString::fromStdU16String(Message.CommandLine));
    }
    FDelivering = false;
}
