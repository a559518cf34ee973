#pragma once
// The running side of the single-instance check: serves the name that later
// starts connect to. Only this user may reach the socket: the file is private
// to the user, and a connection from any other user is dropped unread (root
// passes file permissions, not this check). A message is answered as soon as
// it has arrived whole, and the socket is done with before the message is
// handled: receivers of MessageReceived run later from the event loop, one
// message at a time in order of arrival, and may run nested event loops (a
// message box) while senders come and go.
#include "app/InstanceProtocol.h"

#include <QLocalServer>
#include <QObject>
#include <QString>
#include <deque>

class QLocalSocket;

class TInstanceServer final : public QObject {
    Q_OBJECT
public:
    explicit TInstanceServer(QObject* Parent = nullptr);

    // Takes over a name left behind by an instance that died; false when the
    // name cannot be served (the program then runs without being reachable).
    bool Listen(const QString& ServerName);

    // Messages are answered but kept from the receivers until released, for
    // as long as the receivers cannot handle them yet (a close before the
    // event loop runs would not end the program).
    void HoldMessages();
    void ReleaseMessages();

signals:
    void MessageReceived(quint32 Code, const QString& CommandLine);

private:
    void AcceptConnection();
    void ReadMessage(QLocalSocket* Socket);
    void DeliverPending();

    QLocalServer FServer;
    std::deque<TInstanceMessage> FPending;
    bool FDelivering = false;
    bool FHeld = false;
};
