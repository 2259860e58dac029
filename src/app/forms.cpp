// The window globals live in the library so that tests of one window can
// link the others' code without the entry point.
#include "app/forms.h"

TSplashScreen* SplashScreen = nullptr;
TForm1* Form1 = nullptr;
TForm2* Form2 = nullptr;
TAboutFrm* AboutFrm = nullptr;
TMonitorInfoForm* MonitorInfoForm = nullptr;
TSaveQueryForm* SaveQueryForm = nullptr;
