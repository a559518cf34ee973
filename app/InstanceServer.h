#pragma once
// The running side of the single-instance check: serves the name that later
// starts connect to. Only this user may reach the socket: the file is private
// to the user, and a connection from any other user is dropped unread (root
// passes file permissions, not this check). Each message is handed to the
// receivers of MessageReceived on the GUI thread and answered after they
// return, so the sender waits for the whole handling.
#include "app/InstanceProtocol.h"

#include <QLocalServer>
#include <QObject>
#include <QString>

class QLocalSocket;

class TInstanceServer final : public QObject {
    Q_OBJECT
public:
    explicit TInstanceServer(QObject* Parent = nullptr);

    // Takes over a name left behind by an instance that died; false when the
    // name cannot be served (the program then runs without being reachable).
    bool Listen(const QString& ServerName);

signals:
    void MessageReceived(quint32 Code, const QString& CommandLine);

private:
    void AcceptConnection();
    void ReadMessage(QLocalSocket* Socket);
    void Answer(QLocalSocket* Socket, const TInstanceMessage& Message);

    QLocalServer FServer;
};
