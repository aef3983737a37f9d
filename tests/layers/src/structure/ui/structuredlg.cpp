#include "structure/ui/structuredlg.h"

#include "structure/core.h"
#include "calc/ui/resultwindow.h"
#include "shell/ui/shelldlg.h"
