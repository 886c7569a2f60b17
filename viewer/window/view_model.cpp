/*
 * Changes the view state and emits changed() once per real difference, even where two fields are
 * set together.
 */
#include "viewer/window/view_model.h"

#include <cstddef>

namespace tally {

void ViewModel::SetScroll(int round, bool following) {
    if (state_.scrollRound == round && state_.following == following) return;
    state_.scrollRound = round;
    state_.following = following;
    emit changed();
}

void ViewModel::ToggleReceiver(int r) {
    if (r < 0 || r >= kReceivers) return;
    // Flips a copy: were state_.hidden flipped in place, SetHidden would find no difference and
    // emit nothing.
    ReceiverMask hidden = state_.hidden;
    hidden[static_cast<std::size_t>(r)] = !hidden[static_cast<std::size_t>(r)];
    SetHidden(hidden);
}

void ViewModel::SetCursorPoints(const std::array<std::int64_t, kReceivers>& points, bool shown) {
    if (state_.cursorPoints == points && state_.cursorShown == shown) return;
    state_.cursorPoints = points;
    state_.cursorShown = shown;
    emit changed();
}

}  // namespace tally
