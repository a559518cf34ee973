#include "ui/EngineBridge.h"

#include "monitor/EffectChart.h"

#include <QCoreApplication>
#include <algorithm>

namespace {

// Distinct texts waiting at once; beyond this a flood of different errors is
// only counted.
constexpr size_t MaxPendingReports = 16;

} // namespace

QString ReportText(const std::string& Message, uint64_t Count) {
    QString Text = QString::fromStdString(Message);
    if (Count <= 1)
        return Text;
    return QCoreApplication::translate("TEngineBridge", "%1\n\n(reported %2 times)")
        .arg(Text)
        .arg(Count);
}

TEngineBridge::TEngineBridge(QObject* Parent) : QObject(Parent) {
    SetErrorReporter(this);
    SetEffectChartSink(this);
}

TEngineBridge::~TEngineBridge() {
    SetEffectChartSink(nullptr);
    SetErrorReporter(nullptr);
}

void TEngineBridge::PostEffect(TEffectMessage Message, uintptr_t WParam) {
    if (TEffectChart* const Chart = FEffectChart.load(std::memory_order_acquire))
        TEffectChart::Post(*Chart, Message, WParam);
}

void TEngineBridge::ShowError(const std::string& Message) {
    std::lock_guard Guard(FLock);
    const auto Same = std::find_if(FPending.begin(), FPending.end(),
                                   [&](const TPending& P) { return P.Message == Message; });
    if (Same != FPending.end())
        ++Same->Count;
    else if (FPending.size() < MaxPendingReports)
        FPending.push_back({Message, 1});
    else
        ++FLeftOut;
    PostDrain();
}

// Called with FLock held.
void TEngineBridge::PostDrain() {
    if (FDrainPosted)
        return;
    FDrainPosted = true;
    QMetaObject::invokeMethod(this, &TEngineBridge::Drain, Qt::QueuedConnection);
}

bool TEngineBridge::TakeNext(TPending& Next) {
    std::lock_guard Guard(FLock);
    FDrainPosted = false;
    if (FPending.empty() && FLeftOut != 0) {
        FPending.push_back(
            {QCoreApplication::translate("TEngineBridge", "%1 more error reports were left out")
                 .arg(FLeftOut)
                 .toStdString(),
             1});
        FLeftOut = 0;
    }
    if (FPending.empty())
        return false;
    Next = std::move(FPending.front());
    FPending.erase(FPending.begin());
    return true;
}

// Showing a report may run a nested event loop (a message box); a drain
// posted meanwhile finds this one still running and leaves the queue to it.
void TEngineBridge::Drain() {
    if (FDraining)
        return;
    if (FHolds > 0) {
        // The last hold to go posts the drain again.
        std::lock_guard Guard(FLock);
        FDrainPosted = false;
        return;
    }
    FDraining = true;
    TPending Next;
    while (FHolds == 0 && TakeNext(Next))
        emit ErrorReported(ReportText(Next.Message, Next.Count));
    FDraining = false;
}

TEngineBridge::THold::THold(TEngineBridge& Bridge) : FBridge(Bridge) {
    ++FBridge.FHolds;
}

TEngineBridge::THold::~THold() {
    if (--FBridge.FHolds > 0)
        return;
    std::lock_guard Guard(FBridge.FLock);
    if (!FBridge.FPending.empty() || FBridge.FLeftOut != 0)
        FBridge.PostDrain();
}
