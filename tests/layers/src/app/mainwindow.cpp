#include "shell/ui/shelldlg.h"
#include "calc/run/ui/runwindow.h"
