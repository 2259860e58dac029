// The program's windows, created by the entry point and reached by name.
#pragma once

class TSplashScreen;
class TForm1;

extern TSplashScreen* SplashScreen;
extern TForm1* Form1;
