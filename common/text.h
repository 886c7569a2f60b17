// Small shared text and number routines (the uUtility helpers), one header
// for all of common/text/.
//
// Texts are UTF-8 inside the core. Number parsing and formatting follow one
// process-wide number format that the program sets once at start from the
// user's locale.
#pragma once

#include "common/text/arithmetic.h"
#include "common/text/durations.h"
#include "common/text/fields.h"
#include "common/text/format.h"
#include "common/text/number_format.h"
#include "common/text/numbers.h"
#include "common/text/utf8.h"
