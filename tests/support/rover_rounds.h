// Two rounds of two receivers, Rover A and Rover B, as the rig writes them
// (CRLF line ends): the small file the window's and the load controller's
// tests load, append to and rewrite.
#pragma once

namespace tally::testing {

inline constexpr const char* kRound1 =
    "1,Rover A,1,0,25.0,10.50,20.50,5.25,0.02,0.03,,,,,,14,2.5,0.01,,RTK fixed,1.5,3\r\n"
    "2,Rover B,1,0,30.0,11.00,21.00,6.00,0.02,0.03,,,,,,12,2.5,,,RTK fixed,1.0,4\r\n";
inline constexpr const char* kRound2 =
    "1,Rover A,2,0,26.0,10.52,20.49,5.27,0.02,0.03,,,,,,14,2.6,,,RTK fixed,1.5,5\r\n"
    "2,Rover B,2,0,28.0,11.02,21.01,6.02,0.02,0.03,,,,,,12,2.6,,,RTK fixed,1.0,6\r\n";

}  // namespace tally::testing
