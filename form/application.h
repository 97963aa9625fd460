// The application file and the closing screen.
#pragma once

#include "screen/types.h"

void WriteApplication(String fileName);
