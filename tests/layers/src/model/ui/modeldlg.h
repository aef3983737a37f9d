#pragma once
#include "platform/ui/dialogbase.h"
