/*
 * Passes each libFuzzer input to SettingsCycleOne, which aborts on broken properties.
 */
#include "fuzz/targets.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    tally::fuzz::SettingsCycleOne(data, size);
    return 0;
}
