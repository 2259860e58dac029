/*
 * Shows one message in a box and logs it, in either order.
 */
#include "player/log/fault_report.h"

#include "player/log/program_log.h"

int reportBoxThenLog(const std::string& message, int kind) {
    showMessageBox(kind, message);
    writeProgramLog(message);
    return 1;
}

// If this write starts a failing streak, the log's own error box comes first.
int reportLogThenBox(const std::string& message) {
    writeProgramLog(message);
    showMessageBox(kBoxError, message);
    return 1;
}
