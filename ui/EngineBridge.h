#pragma once
// The one place where the engine's callbacks enter the GUI. Engine threads
// report errors here; each becomes a queued call on the GUI thread, so no
// engine thread ever waits for a window (a thread reporting while the GUI
// thread stops the simulation cannot block the stop). Installs itself with
// the engine on construction and removes itself on destruction.
#include "engine/ErrorReport.h"

#include <QObject>
#include <QString>

class TEngineBridge final : public QObject, public TErrorReporter {
    Q_OBJECT
public:
    explicit TEngineBridge(QObject* Parent = nullptr);
    ~TEngineBridge() override;

    void ShowError(const std::string& Message) override;

signals:
    // On the GUI thread.
    void ErrorReported(const QString& Message);
};
