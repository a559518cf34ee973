/*
 * Routes each message through one atomically held pointer, loaded once per call so the null test
 * and the call see the same reporter.
 */
#include "engine/ErrorReport.h"

#include <atomic>
#include <cstdio>

namespace {
std::atomic<TErrorReporter*> Installed{nullptr};
} // namespace

void SetErrorReporter(TErrorReporter* Reporter) {
    Installed.store(Reporter);
}

void ShowEngineError(const std::string& Message) {
    if (TErrorReporter* Reporter = Installed.load()) {
        Reporter->ShowError(Message);
        return;
    }
    std::fprintf(stderr, "%s\n", Message.c_str());
}
