// The adapter list follows the system: interfaces the kernel announces while
// the program runs (a VPN coming up, a USB adapter plugged in or out) come
// and go in the selector and in an open bridging dialog. The chosen adapter
// stays chosen while it exists; one that goes away in the middle of a
// simulation stops it, with a message that names it.
#include "common/IPUtil.h"
#include "gui/Common.h"
#include "platform/LinkWatch.h"
#include "ui/Bridging.h"
#include "ui/MainView.h"

#include <QComboBox>
#include <QSignalBlocker>
#include <QSocketNotifier>
#include <cstring>
#include <vector>

namespace {

bool SameAdapters(const TAdapterList& A, const TAdapterList& B) {
    if (A.Count() != B.Count())
        return false;
    for (size_t I = 0; I < A.Count(); ++I)
        if (std::strncmp(A.InternalName(I), B.InternalName(I), AdapterNameSize) != 0 ||
            A.Handle(I) != B.Handle(I) || A.DisplayName(I) != B.DisplayName(I))
            return false;
    return true;
}

} // namespace

void TSimulatorForm::WatchAdapters() {
    if (!FDriver)
        return;
    FLinkWatch = std::make_unique<TLinkWatch>();
    if (!FLinkWatch->IsOpen())
        return;
    auto* Notifier = new QSocketNotifier(FLinkWatch->Handle(), QSocketNotifier::Read, this);
    connect(Notifier, &QSocketNotifier::activated, this, [this] {
        if (FLinkWatch->TakeChanges())
            RefreshAdapterList();
    });
}

void TSimulatorForm::RefreshAdapterList() {
    if (!FDriver)
        return;
    TAdapterList Fresh;
    try {
        Fresh.Fill(*FDriver);
    } catch (const EAdapterList&) {
        // No adapter left: the selector empties and Start does nothing.
    }
    if (SameAdapters(Fresh, FAdapters))
        return;
    const int Index = cmbInterface->currentIndex();
    const std::string Selected = Index >= 0 ? FAdapters.InternalName(size_t(Index)) : "";
    const QString SelectedShown = cmbInterface->currentText();
    const bool SelectedGone = Index >= 0 && Fresh.FindByInternalName(Selected.c_str()) < 0;
    std::vector<QString> Gone;
    if (Running()) {
        if (SelectedGone)
            Gone.push_back(SelectedShown);
        if (FBridge.Enabled)
            for (const char* Name : {FBridge.AdapterA, FBridge.AdapterB})
                if (Name != Selected && Fresh.FindByInternalName(Name) < 0)
                    Gone.push_back(QString::fromLocal8Bit(Name));
    }
    FAdapters = Fresh;
    {
        const QSignalBlocker Blocker(cmbInterface);
        cmbInterface->clear();
        for (size_t I = 0; I < FAdapters.Count(); ++I)
            cmbInterface->addItem(QString::fromStdString(FAdapters.DisplayName(I)));
        const int Position = FAdapters.FindByInternalName(Selected.c_str());
        if (Position > 0)
            cmbInterface->setCurrentIndex(Position - 1);
        else if (FAdapters.Count() > 0)
            cmbInterface->setCurrentIndex(FAdapters.SelectDefaultAdapter(TAdapterConfigList()));
    }
    if (auto* Bridging = findChild<TfmBridging*>())
        Bridging->SetAdapters(FAdapters);
    if (!Gone.empty()) {
        StopSimulation();
        for (const QString& Name : Gone)
            ShowError(tr("The adapter \"%1\" is no longer present. The simulation has stopped.")
                          .arg(Name));
    }
    if (SelectedGone || Index < 0)
        InterfaceChange();
    else
        UpdateActions();
}
