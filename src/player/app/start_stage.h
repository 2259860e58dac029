// The start stage, run once after the windows exist. 0 = running, 1 = stop.
#pragma once

class ConsoleWindow;
class DisplayWindow;

int runStartStage(ConsoleWindow& console, DisplayWindow& display);
