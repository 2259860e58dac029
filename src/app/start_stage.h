// The start stage, run once after the windows exist. 0 = running, 1 = stop.
#pragma once

class TForm1;
class TForm2;

int startTheProgram(TForm1& console, TForm2& display);
