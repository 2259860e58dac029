/*
 * Passes status captions and colours to the installed console through one atomic pointer; while
 * that is null, updates are dropped.
 */
#include "base/console_status.h"

#include <atomic>

namespace {
std::atomic<ConsoleStatus*> console{nullptr};
}

void setConsoleStatus(ConsoleStatus* status) { console.store(status); }

void showStatusCaption(StatusLine line, const std::string& caption) {
    if (ConsoleStatus* c = console.load()) c->setCaption(line, caption);
}

void showStatusColor(StatusLine line, TColor color) {
    if (ConsoleStatus* c = console.load()) c->setColor(line, color);
}
