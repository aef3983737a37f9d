#pragma once
#include "structure/ui/structuredlg.h"
