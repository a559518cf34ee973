#pragma once
// The one place where the engine's callbacks enter the GUI. Engine threads
// report errors here; each becomes a queued call on the GUI thread, so no
// engine thread ever waits for a window (a thread reporting while the GUI
// thread stops the simulation cannot block the stop). Installs itself with
// the engine on construction and removes itself on destruction.
//
// Effect notifications go to the chart the window names, as events queued
// for the GUI thread; the engine caps their flow, so nothing is merged here.
//
// A fault can repeat with every frame, and each report would otherwise open a
// message box of its own: reports wait in a short queue where identical texts
// are merged with a count, and the GUI thread shows them one at a time. While
// one is shown, or while the window holds reports back, new ones only queue.
#include "engine/EffectChartNotify.h"
#include "engine/ErrorReport.h"

#include <QObject>
#include <QString>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

class TEffectChart;

class TEngineBridge final : public QObject, public TErrorReporter, public TEffectChartSink {
    Q_OBJECT
public:
    explicit TEngineBridge(QObject* Parent = nullptr);
    ~TEngineBridge() override;

    // Any thread.
    void ShowError(const std::string& Message) override;
    void PostEffect(TEffectMessage Message, uintptr_t WParam) override;

    // GUI thread; null drops the notifications. The chart must outlive every
    // simulation that runs while it is set.
    void SetEffectChart(TEffectChart* Chart) { FEffectChart.store(Chart); }

    // GUI thread: reports wait while a hold exists, so none is shown from
    // inside work that must not be entered again by the box's event loop.
    class THold {
    public:
        explicit THold(TEngineBridge& Bridge);
        ~THold();
        THold(const THold&) = delete;
        THold& operator=(const THold&) = delete;

    private:
        TEngineBridge& FBridge;
    };

signals:
    // On the GUI thread, once per run of identical reports; the text carries
    // the count when there was more than one.
    void ErrorReported(const QString& Message);

private:
    struct TPending {
        std::string Message;
        uint64_t Count;
    };

    void PostDrain();
    void Drain();
    bool TakeNext(TPending& Next);

    std::atomic<TEffectChart*> FEffectChart{nullptr};
    std::mutex FLock;
    std::vector<TPending> FPending;
    uint64_t FLeftOut = 0;
    bool FDrainPosted = false;
    // GUI thread only.
    bool FDraining = false;
    int FHolds = 0;
};

// "Message", or the message with how many times it was reported.
QString ReportText(const std::string& Message, uint64_t Count);
