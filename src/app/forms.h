// The program's windows, created by the entry point and reached by name.
#pragma once

class TSplashScreen;
class TForm1;
class TForm2;
class TMonitorInfoForm;
class TAboutFrm;
class TSaveQueryForm;

extern TSplashScreen* SplashScreen;
extern TForm1* Form1;
extern TForm2* Form2;
extern TAboutFrm* AboutFrm;
extern TMonitorInfoForm* MonitorInfoForm;
extern TSaveQueryForm* SaveQueryForm;
