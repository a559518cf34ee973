#pragma once
// One side of the filter dialog, source or destination: the address box with
// the edits made for it, the port box, and reading, checking and writing one
// TFilterEndpoint through them. Controls carry the names the program knows
// them by, with "Src" or "Dst" after their kind prefix (edSrcIPv4).
#include "rules/TrafficFilter.h"

#include <QString>
#include <QStringList>
#include <optional>

class QButtonGroup;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;
class QStackedWidget;
class QWidget;
class TIPv4Edit;
class TIPv6Edit;

// A check that failed: the control to focus and the message to show.
struct TFilterFailure {
    QWidget* Control;
    QString Message;
};

// Pages of the port notebook.
enum TPortPage { ppSingle = 0, ppRange = 1, ppList = 2, ppEmpty = 3 };

class TFilterSide {
public:
    explicit TFilterSide(bool Source) : FSource(Source) {}
    TFilterSide(const TFilterSide&) = delete;
    TFilterSide& operator=(const TFilterSide&) = delete;

    // Both boxes, on a page the dialog adds (FilterSideLayout.cpp).
    QWidget* CreatePage();

    void SetEnabled(bool Addresses, bool Ports);
    void UpdateAddressVisibility(int ProtocolPosition);
    void UpdatePortPage();

    void Load(const TFilterEndpoint& Endpoint, const QStringList& GroupNames);
    std::optional<TFilterFailure> CheckAddress(int ProtocolPosition) const;
    std::optional<TFilterFailure> CheckPorts() const;
    // The ports are read only when they pass their checks; otherwise the side
    // has no port criterion, so a record is never half written.
    TFilterEndpoint Collect(int ProtocolPosition) const;

    TAddrKind AddrKind() const;
    TPortKind PortKind() const;
    bool Source() const { return FSource; }
    QLineEdit* MacEdit() const { return edMac; }
    QPushButton* MacLookupButton() const { return btMacLookup; }
    QPushButton* AddPortButton() const { return btAddPort; }
    QPushButton* DelPortButton() const { return btDelPort; }
    QListWidget* PortList() const { return lbPortList; }
    QButtonGroup* AddrKinds() const { return FAddrKinds; }
    QButtonGroup* PortKinds() const { return FPortKinds; }
    QRadioButton* LocalHostButton() const { return rbLocalHost; }

private:
    QString Name(const char* Kind, const char* Rest) const;
    QGroupBox* CreateAddressBox();
    void AddAddressEdits(class QGridLayout& Layout);
    QGroupBox* CreatePortBox();
    QStackedWidget* CreatePortNotebook();
    std::optional<TFilterFailure> CheckIPRange(int ProtocolPosition) const;
    std::optional<TFilterFailure> CheckPortRange() const;
    void CollectPorts(TFilterEndpoint& Endpoint) const;

    const bool FSource;
    QGroupBox* gbAddr = nullptr;
    QButtonGroup* FAddrKinds = nullptr;
    QRadioButton* rbLocalHost = nullptr;
    QLabel* lbAddrFrom = nullptr;
    QLabel* lbAddrTo = nullptr;
    QLineEdit* edMac = nullptr;
    QPushButton* btMacLookup = nullptr;
    TIPv4Edit* edIPv4 = nullptr;
    TIPv4Edit* edIPv4To = nullptr;
    TIPv6Edit* edIPv6 = nullptr;
    TIPv6Edit* edIPv6To = nullptr;
    QComboBox* cmbGroup = nullptr;
    QGroupBox* gbPort = nullptr;
    QButtonGroup* FPortKinds = nullptr;
    QStackedWidget* nbPort = nullptr;
    QLineEdit* edPortSingle = nullptr;
    QLineEdit* lePortFrom = nullptr;
    QLineEdit* lePortTo = nullptr;
    QListWidget* lbPortList = nullptr;
    QPushButton* btAddPort = nullptr;
    QPushButton* btDelPort = nullptr;
};
