#pragma once
#include "calc/ui/resultwindow.h"
