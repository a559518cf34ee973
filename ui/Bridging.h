#pragma once
// Chooses the two Ethernet adapters the engine bridges at the next start and
// whether it bridges at all. The dialog works on its own copy of the adapter
// list, taken at creation and replaced when the system's adapters change;
// adapters are stored by their driver names, which stay the same across
// runs. OK is refused until both adapters are chosen
// and both are Ethernet; choosing one adapter twice is left to the start to
// refuse.
#include "engine/AdapterList.h"
#include "engine/BridgeSettings.h"

#include <QDialog>

class QCheckBox;
class QComboBox;
class TModalCtrlFrame;

class TfmBridging final : public QDialog {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TfmBridging)
public:
    TfmBridging(const TAdapterList& Adapters, const TBridgeSettings& Bridge,
                QWidget* Parent = nullptr);

    // The chosen adapters and the switch; meaningful once OK was accepted.
    TBridgeSettings Bridge() const;
    // Lists these adapters instead; a chosen adapter that is still listed
    // stays chosen.
    void SetAdapters(const TAdapterList& Adapters);

private:
    QComboBox* CreateAdapterList(const char* Name, const char* Stored);
    void FillAdapterList(QComboBox& Combo, const char* Chosen) const;
    void mcOKCancelbtOKClick();
    bool IsEthernet(int Index) const;

    TAdapterList FAdapters;
    QCheckBox* cbEnableBridge;
    QComboBox* cmbAdapterA;
    QComboBox* cmbAdapterB;
    TModalCtrlFrame* mcOKCancel;
};
