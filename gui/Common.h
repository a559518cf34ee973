#pragma once
// Message boxes, DPI scaling and small text tests shared by every window.
// Every message box of the program passes through one handler: without a
// display (the offscreen or minimal platform, or no GUI application at all)
// nobody can answer one, so messages go to standard error, nothing waits and
// AskYesNo answers No; tests install their own handler to read the texts.
#include <QString>
#include <functional>
#include <stdexcept>

inline const QString ApplicationTitle = QStringLiteral("Corvane Linkbench");

enum TMessageKind { mkInformation, mkError, mkQuestion };

// Answers true for Yes when Kind is mkQuestion; the answer is ignored otherwise.
using TMessageHandler = std::function<bool(TMessageKind Kind, const QString& Text)>;

// Replaces the handler; an empty one restores message boxes (or standard
// error without a display).
void SetMessageHandler(TMessageHandler Handler);

// A pixel count meant for 96 DPI, scaled to the screen's logical DPI,
// rounded half away from zero.
int ScaleForDpi(int Pixels);

bool HasDisplay();

void ShowInfo(const QString& Text);
void ShowError(const QString& Text);
// True for Yes.
bool AskYesNo(const QString& Text);

// The desktop could not open a document or address.
class EOpenDocument : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Opens a file or address in the program the desktop has for it; raises
// EOpenDocument when the desktop refuses.
void OpenDocument(const QString& Target);

// True for an integer from 0 to 65535.
bool IsValidPortText(const QString& Text);
bool ContainsDot(const QString& Text);
bool ContainsColon(const QString& Text);
