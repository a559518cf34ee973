#pragma once
// Finds the MAC address of an IPv4 address for the filter editor, through the
// host's neighbour table. It closes with OK only once an address was found;
// the caller then reads it. The lookup may wait a moment for the neighbour to
// answer; only this window waits, the engine never does.
#include "common/IPUtil.h"

#include <QDialog>

class TdmDefault;
class TIPv4Edit;

class TfmMacLookup final : public QDialog {
    Q_OBJECT
public:
    explicit TfmMacLookup(const TdmDefault& Images, QWidget* Parent = nullptr);
    TfmMacLookup(const TfmMacLookup&) = delete;
    TfmMacLookup& operator=(const TfmMacLookup&) = delete;

    const THWAddr& HWAddr() const { return FHWAddr; }
    TIPv4Edit& AddressEdit() const { return *FAddressEdit; }

protected:
    bool event(QEvent* Event) override;

private:
    void btnOkClick();

    TIPv4Edit* FAddressEdit;
    THWAddr FHWAddr;
};
