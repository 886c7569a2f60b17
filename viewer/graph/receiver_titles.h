// The receivers' part of a graph's title line, fitted into the width the
// graph title leaves. Clicking a receiver's text hides or shows it, so every
// name must start inside the canvas however narrow the window: the figures
// give way first, then the names are shortened alike.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace tally {

struct ReceiverTitle {
    std::string name;                  // the set's title: receiver name and quantity
    std::vector<std::string> figures;  // its statistics, the whole form first, shorter ones after
};

using TextWidthOf = std::function<int(const std::string&)>;

// The whole text of a receiver's title, as the line shows it when there is
// room: the name and the whole figures.
std::string WholeReceiverTitle(const ReceiverTitle& title);

// One text per receiver, in order, each beginning with the two blanks that
// part it from the text before. The whole texts when they fit in `room`
// pixels; otherwise every receiver takes its next shorter figures in step,
// then the figures go, then the names are cut to one common number of
// characters ending in "…" (shorter names stay whole), the most that fits,
// but never fewer than one character.
std::vector<std::string> FitReceiverTitles(const std::vector<ReceiverTitle>& titles, int room,
                                           const TextWidthOf& widthOf);

}  // namespace tally
