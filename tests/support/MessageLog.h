#pragma once
// Collects the texts of message boxes instead of showing them. Header-only:
// only tests that link the GUI include it.
#include "gui/Common.h"

#include <QStringList>

class TMessageLog {
public:
    TMessageLog() {
        SetMessageHandler([this](TMessageKind Kind, const QString& Text) {
            (Kind == mkError ? Errors : Infos) << Text;
            return false;
        });
    }
    ~TMessageLog() { SetMessageHandler({}); }
    TMessageLog(const TMessageLog&) = delete;
    TMessageLog& operator=(const TMessageLog&) = delete;

    QStringList Errors;
    QStringList Infos;
};
