#pragma once
#include "model/ui/modeldlg.h"
#include "calc/run/ui/runwindow.h"
