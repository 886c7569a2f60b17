/*
 * Finds how many rounds a result set covers by taking its longest receiver.
 */
#include "results/result_set.h"

#include <algorithm>

namespace tally {

std::size_t RoundCount(const tResultSet& results) {
    std::size_t most = 0;
    for (const tReceiverLines& lines : results.Lines) most = std::max(most, lines.info.size());
    return most;
}

}  // namespace tally
