#include "ui/EngineBridge.h"

TEngineBridge::TEngineBridge(QObject* Parent) : QObject(Parent) {
    SetErrorReporter(this);
}

TEngineBridge::~TEngineBridge() {
    SetErrorReporter(nullptr);
}

void TEngineBridge::ShowError(const std::string& Message) {
    const QString Text = QString::fromStdString(Message);
    QMetaObject::invokeMethod(
        this, [this, Text] { emit ErrorReported(Text); }, Qt::QueuedConnection);
}
