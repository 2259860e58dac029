// SIGTERM and SIGINT close the console as an operator's close would, so a
// service manager stopping the player still gets the orderly shutdown.
#pragma once

#include <functional>

void closeOnTerminationSignals(std::function<void()> close);
