// SIGTERM and SIGINT end the player as an operator's close would, so a
// service manager stopping it still gets the orderly shutdown, at any stage.
#pragma once

#include <functional>

// From the start of main: a signal is logged and sets terminationRequested;
// during start-up it also ends a box that waits for an answer, and no box
// waits after it.
void handleTerminationSignals();
// Once the console exists a signal closes it.
void closeOnTerminationSignals(std::function<void()> close);
