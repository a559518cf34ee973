#pragma once
// What the dialogs share besides their OK/Cancel frame: a fixed size that
// never cuts off what the layout needs, moving the focus to a control that
// failed a check, and the one-line text prompt.
#include <QString>
#include <optional>

class QDialog;
class QWidget;

// The client size meant for 96 DPI, scaled, or the layout's own size where
// that is larger; call once the layout is complete.
void FixDialogSize(QDialog& Dialog, int Width, int Height);

// Focuses a control that is enabled and shown; others keep the focus where it is.
void FocusIfPossible(QWidget* Control);

// The entered text when the user confirms, nothing when they cancel.
std::optional<QString> PromptText(QWidget* Parent, const QString& Caption, const QString& Label,
                                  const QString& Initial = {});
