#pragma once
// Expected lives in format/ now; this forwards for code that still includes it from here.
#include "format/expected.h"
