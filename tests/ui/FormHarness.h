#pragma once
// What the window tests share: a record of every message the program shows
// (installed as the message handler, so nothing waits for a click), and
// lookup of the window's controls by the names the program gives them.
#include "engine/EngineState.h"
#include "gui/Common.h"

#include <QObject>
#include <QString>
#include <gtest/gtest.h>
#include <vector>

struct TShownMessage {
    TMessageKind Kind;
    QString Text;
};

class TMessageRecorder {
public:
    TMessageRecorder() {
        SetMessageHandler([this](TMessageKind Kind, const QString& Text) {
            Messages.push_back({Kind, Text});
            return Answer;
        });
    }
    ~TMessageRecorder() { SetMessageHandler({}); }
    TMessageRecorder(const TMessageRecorder&) = delete;
    TMessageRecorder& operator=(const TMessageRecorder&) = delete;

    std::vector<TShownMessage> Messages;
    // What every question is answered; No, as without a display.
    bool Answer = false;
};

// The engine's counters and rates as a fresh process has them.
inline void ClearEngineState() {
    CreateEngineQueues();
    FreeEngineQueues();
}

template <typename T> T* Child(const QObject& Parent, const char* Name) {
    T* Found = Parent.findChild<T*>(QLatin1String(Name));
    EXPECT_NE(Found, nullptr) << Name;
    return Found;
}
