/*
 * Carries a filter from the shared settings through the dialog and back. Open builds the dialog
 * from copies of the current filter and groups, the helpers work its controls, and Ok installs the
 * result only if the dialog accepted it. A test must call Open before any other helper, as they
 * all use the dialog it creates. The shared settings and groups are cleared before and after each
 * test, and the comparison operators let a test check a whole filter at once.
 */
#pragma once
// The filter dialog opened on the live filter and groups and installing its
// result after OK, as the window does, shown as the active window and worked
// through its controls by their names.
#include "engine/EngineAccess.h"
#include "tests/ui/DialogHarness.h"
#include "tests/ui/FormHarness.h"
#include "ui/DataModule.h"
#include "ui/EditFilter.h"
#include "ui/IPEdit.h"

#include <QComboBox>
#include <QInputDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <memory>

class FilterDialog : public testing::Test {
protected:
    void SetUp() override {
        ResetSettings();
        Groups.Clear();
    }
    void TearDown() override {
        Dialog.reset();
        ResetSettings();
        Groups.Clear();
    }

    TfmEditFilter& Open() {
        Dialog = std::make_unique<TfmEditFilter>(Images, CopySettings().Filter, CopyGroups());
        ShowActive(*Dialog);
        return *Dialog;
    }
    template <typename T> T* Get(const char* Name) { return Child<T>(*Dialog, Name); }

    // Takes the position in the combo box, not a protocol value.
    void Protocol(int Position) { Get<QComboBox>("cmbProtocol")->setCurrentIndex(Position); }
    void Check(const char* Name) { Get<QRadioButton>(Name)->click(); }
    void Type(const char* Name, const char* Text) {
        Get<QLineEdit>(Name)->setText(QLatin1String(Text));
    }
    void V4(const char* Name, const char* Text) {
        Get<TIPv4Edit>(Name)->SetEditAddr(TIPAddr::FromIPv4(StrToIPv4(Text)));
    }
    void V6(const char* Name, const char* Text) {
        Get<TIPv6Edit>(Name)->SetText(QLatin1String(Text));
    }
    void Ok() {
        // Clears the result of an earlier OK, so that a refused click is not taken for an accepted
        // one.
        Dialog->setResult(QDialog::Rejected);
        Get<QPushButton>("btOK")->click();
        if (Dialog->result() == QDialog::Accepted)
            InstallFilter(Dialog->Filter());
    }
    // Adds a port through the Add prompt, as typed.
    void AddPort(const char* Button, const char* Text) {
        // The answer is set up before the click, because the prompt is modal and the click does
        // not return until it closes.
        AnswerNextModal<QInputDialog>([Text](QInputDialog& Prompt) {
            EXPECT_EQ(Prompt.windowTitle(), u"Add port");
            EXPECT_EQ(Prompt.labelText(), u"Enter a port number");
            Prompt.setTextValue(QLatin1String(Text));
            Prompt.accept();
        });
        Get<QPushButton>(Button)->click();
    }

    TMessageRecorder Messages;
    TdmDefault Images;
    std::unique_ptr<TfmEditFilter> Dialog;
};

// Compares every field whatever the kinds are, so a leftover value that the chosen kind does not
// use still makes two endpoints differ.
inline bool operator==(const TFilterEndpoint& A, const TFilterEndpoint& B) {
    return A.Addr == B.Addr && A.AddrTo == B.AddrTo && A.AddrKind == B.AddrKind &&
           A.MacAddr == B.MacAddr && A.GroupIndex == B.GroupIndex && A.Ports == B.Ports &&
           A.PortKind == B.PortKind;
}

inline bool operator==(const TTrafficFilter& A, const TTrafficFilter& B) {
    return A.Scope == B.Scope && A.Protocol == B.Protocol && A.VlanId == B.VlanId &&
           A.Source == B.Source && A.Destination == B.Destination;
}
