#pragma once
// The main window's controls as the values of a profile section and back,
// through the section's description: each setting's control is found under
// the window by the object name its row gives. A check box holds a boolean;
// a radio group (its checked id), a slider, a spin box or a list (its item
// index) holds a number; a line edit holds a text. A row that names no
// control, or a control of another kind, is a fault of the program and
// raises std::logic_error.
#include "persistence/ProfileSections.h"

#include <variant>

class QObject;

void ReadControl(const QObject& Window, const char* Name, bool& Value);
void ReadControl(const QObject& Window, const char* Name, int32_t& Value);
void ReadControl(const QObject& Window, const char* Name, QString& Value);
// A radio group without a button of that id, like a list without that item
// or a number beyond a slider's or spin box's range, is set as each control
// takes it: the group keeps its choice, the list chooses nothing, the
// number goes to the nearest end.
void WriteControl(QObject& Window, const char* Name, bool Value);
void WriteControl(QObject& Window, const char* Name, int32_t Value);
void WriteControl(QObject& Window, const char* Name, const QString& Value);

// Record with each setting that has a control replaced by what it shows.
template <typename TSection>
TSection ReadSectionControls(const QObject& Window, const TProfileSection<TSection>& Section,
                             TSection Record = {}) {
    for (const TProfileSetting<TSection>& Setting : Section.Settings)
        if (Setting.Control)
            std::visit([&](auto Field) { ReadControl(Window, Setting.Control, Field(Record)); },
                       Setting.Field);
    return Record;
}

// In the order of the description, which is the order of the document.
template <typename TSection>
void WriteSectionControls(QObject& Window, const TProfileSection<TSection>& Section,
                          TSection Record) {
    for (const TProfileSetting<TSection>& Setting : Section.Settings)
        if (Setting.Control)
            std::visit([&](auto Field) { WriteControl(Window, Setting.Control, Field(Record)); },
                       Setting.Field);
}
