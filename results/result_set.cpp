#include "results/result_set.h"

namespace tally {

tResultSet& Results() {
    static tResultSet results;
    return results;
}

}  // namespace tally
