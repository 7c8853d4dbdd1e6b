// The body shared by the decoder fuzz targets (see library_fuzz.h).
#pragma once

#include "fuzz/library_fuzz.h"
