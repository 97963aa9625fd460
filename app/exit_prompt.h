// The exit prompt: "Make the app file:" Yes / No / Abort.
#pragma once

#include "screen/types.h"

Byte AskMakeFile();
