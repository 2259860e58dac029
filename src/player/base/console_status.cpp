/*
 * Passes status text and colours to the installed console, and drops them while there is none.
 */
#include "player/base/console_status.h"

void showStatusCaption(StatusLine line, const std::string& caption) {
    if (ConsoleStatus* c = consoleStatus()) c->setStatusText(line, caption);
}

void showStatusColor(StatusLine line, BgrColor color) {
    if (ConsoleStatus* c = consoleStatus()) c->setStatusColor(line, color);
}
