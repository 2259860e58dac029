// The console's two status lines as the show and the transfer write them.
// The console window is installed as the console-status seam; tests install a recorder.
#pragma once

#include <string>

#include "player/base/colors.h"

enum class StatusLine { Transfer, Show };

class ConsoleStatus {
public:
    virtual ~ConsoleStatus() = default;
    virtual void setStatusText(StatusLine line, const std::string& text) = 0;
    virtual void setStatusColor(StatusLine line, BgrColor color) = 0;
};

// The installed console; null while there is none.
ConsoleStatus* consoleStatus();
// Both do nothing while no console is installed. Main thread only.
void showStatusCaption(StatusLine line, const std::string& caption);
void showStatusColor(StatusLine line, BgrColor color);
