// SIGTERM and SIGINT end the player as an operator's close would, so a
// service manager stopping it still gets the orderly shutdown, at any stage.
#pragma once

#include <functional>

// First thing in main, before any thread exists, so that every thread the
// player makes inherits it: the signals are blocked everywhere and taken by
// one thread of their own. A signal landing on a streaming thread breaks off
// what that thread waits for, and the sound server's client then fails the
// start it is making: a service manager's stop during the live sound's start
// was logged as "StartAudioRendering Failed".
void blockTerminationSignals();
// Right after: a signal is logged and sets terminationRequested;
// during start-up it also ends a box that waits for an answer, and no box
// waits after it.
void handleTerminationSignals();
// Once the console exists a signal closes it.
void closeOnTerminationSignals(std::function<void()> close);
