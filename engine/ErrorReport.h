#pragma once
// How the engine's errors reach the user. The GUI installs a reporter that
// shows the text in a message box on its own thread; until one is installed,
// and when it is removed, the text goes to standard error. ShowEngineError is
// called from engine threads after they have released every engine lock, and
// from the GUI thread during a start.
#include <string>

class TErrorReporter {
public:
    virtual ~TErrorReporter() = default;
    virtual void ShowError(const std::string& Message) = 0;
};

// Null restores the standard-error default. The reporter must outlive every
// engine thread that may report.
void SetErrorReporter(TErrorReporter* Reporter);
void ShowEngineError(const std::string& Message);
