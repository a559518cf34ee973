#pragma once
// Edits one address of a group, in an edit of the address's own family. OK
// closes only when the edit holds a usable address.
#include "common/IPUtil.h"

#include <QDialog>

class TIPEdit;

class TfmIPEditor final : public QDialog {
    Q_OBJECT
public:
    TfmIPEditor(const TIPAddr& Addr, QWidget* Parent = nullptr);
    TfmIPEditor(const TfmIPEditor&) = delete;
    TfmIPEditor& operator=(const TfmIPEditor&) = delete;

    TIPAddr Addr() const;
    TIPEdit& Edit() const { return *FEdit; }

private:
    void mcOKCancelbtOKClick();

    TIPEdit* FEdit;
};
