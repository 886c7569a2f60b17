// Every colour the graphs, the map and the fix markers use, in one place, as
// the rig's tools write them ($00BBGGRR).
#pragma once

#include "viewer/graph/canvas.h"

namespace tally {

constexpr TColor kColourRed = 0x000000FF;
constexpr TColor kColourYellow = 0x0000FFFF;
constexpr TColor kColourGrey = 0x00808080;
constexpr TColor kColourBlack = 0x00000000;
constexpr TColor kColourWhite = 0x00FFFFFF;
constexpr TColor kColourGreen = 0x00008000;
constexpr TColor kColourCream = 0x00F0FBFF;
constexpr TColor kColourHidden = 0x00C0C0C0;  // title of a receiver set aside
constexpr TColor kColourCursor = 0x00404040;

// Fix-state colours of the markers beside the round details.
constexpr TColor kFixNoRound = kColourWhite;   // no such round
constexpr TColor kFixNoValue = kColourYellow;  // round without a fix
constexpr TColor kFixBad = kColourRed;
constexpr TColor kFixGood = kColourGreen;

// Receivers A to D; anything else in yellow.
constexpr TColor ReceiverColour(int receiver) {
    switch (receiver) {
        case 0:
            return 0x00FF0000;
        case 1:
            return 0x00F0CAA6;
        case 2:
            return 0x00FF00FF;
        case 3:
            return 0x00808000;
        default:
            return kColourYellow;
    }
}

}  // namespace tally
