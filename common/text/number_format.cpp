/*
 * Holds the process-wide separators without locking, so set them before other threads read.
 */
#include "common/text/number_format.h"

namespace tally {

namespace {

NumberFormat gFormat;

}  // namespace

void SetNumberFormat(const NumberFormat& format) { gFormat = format; }
// The reference stays valid, but a later SetNumberFormat changes its contents.
const NumberFormat& CurrentNumberFormat() { return gFormat; }

const std::string& ThousandSep() { return gFormat.thousandSep; }
const std::string& DecimalSep() { return gFormat.decimalSep; }

}  // namespace tally
