#pragma once
// The filter editor. Its controls are the working state: it reads the live
// filter and the group names when it is shown, and writes the filter back
// only when OK passes every check; each exchange copies under SettingsLock,
// never holding it while the user edits, so the engine matches against
// either the old filter or the new one, never a mixture.
#include "ui/FilterSide.h"

#include <QDialog>
#include <optional>

class QButtonGroup;
class QComboBox;
class QSpinBox;
class QTabWidget;
class TdmDefault;

class TfmEditFilter final : public QDialog {
    Q_OBJECT
public:
    explicit TfmEditFilter(const TdmDefault& Images, QWidget* Parent = nullptr);
    TfmEditFilter(const TfmEditFilter&) = delete;
    TfmEditFilter& operator=(const TfmEditFilter&) = delete;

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
    TFilterSide FSrc{true};
    TFilterSide FDst{false};
    QTabWidget* Pages;
    QButtonGroup* rgFilterScope;
    QComboBox* cmbProtocol;
    QSpinBox* udVID;
};
