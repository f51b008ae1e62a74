// The keyword box's former name: this header only leads to KeywordBox.h, for code that still
// includes it by that name.
#pragma once

#include "KeywordBox.h"
