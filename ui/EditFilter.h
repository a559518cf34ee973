#pragma once
// The filter editor. It opens on the filter and the groups it is given and
// its controls are the working state; only an OK that passes every check
// makes Filter() the edited filter. The window copies the live filter in and
// installs the result through the engine, which exchanges it whole, so the
// engine matches against either the old filter or the new one, never a
// mixture.
#include "rules/GroupList.h"
#include "rules/TrafficFilter.h"
#include "ui/FilterSide.h"

#include <QDialog>
#include <QStringList>
#include <optional>

class QButtonGroup;
class QComboBox;
class QSpinBox;
class QTabWidget;
class TdmDefault;

class TfmEditFilter final : public QDialog {
    Q_OBJECT
public:
    // Only the groups' names are kept, for the group lists of both sides.
    TfmEditFilter(const TdmDefault& Images, TTrafficFilter Filter, const TGroupList& Groups,
                  QWidget* Parent = nullptr);
    TfmEditFilter(const TfmEditFilter&) = delete;
    TfmEditFilter& operator=(const TfmEditFilter&) = delete;

    // The filter it opened on, or after OK the one edited.
    const TTrafficFilter& Filter() const { return FFilter; }

protected:
    void showEvent(QShowEvent* Event) override;

private:
    QWidget* CreateGeneralPage();
    QWidget* CreateProtocolBox();
    void ConnectSide(TFilterSide& Side);
    int ProtocolPosition() const;

    // Enabled states of both sides by the protocol.
    void UpdateWidgets();
    void cmbProtocolChange();
    void AddPortClick(TFilterSide& Side);
    void DelPortClick(TFilterSide& Side);
    void MacLookupClick(TFilterSide& Side);

    void FormShow();
    std::optional<TFilterFailure> Validate() const;
    void ShowFailure(const TFilterFailure& Failure);
    TTrafficFilter CollectFilter() const;
    void mcOKCancelbtOKClick();

    const TdmDefault& FImages;
    TTrafficFilter FFilter;
    QStringList FGroupNames;
    TFilterSide FSrc{true};
    TFilterSide FDst{false};
    QTabWidget* Pages;
    QButtonGroup* rgFilterScope;
    QComboBox* cmbProtocol;
    QSpinBox* udVID;
};
