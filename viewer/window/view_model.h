// How the window looks at the run: one state that the graph panel, the map
// and "Save…" all read, so that what is saved is what is shown. Every change
// goes through here and is announced.
#pragma once

#include <QObject>

#include <array>
#include <cstdint>

#include "results/result_set.h"
#include "viewer/graph/graph_view_state.h"

namespace tally {

struct ViewState {
    ZoomState zoom;
    // The scroll bar's value: the round at the graphs' right edge, unless
    // `following`, when the view keeps to the newest round as rounds arrive.
    int scrollRound = 0;
    bool following = true;
    ReceiverMask hidden{};
    // The point of each receiver whose details are shown (-1 for none),
    // followed across loads, and the round the cursor is on, counted back
    // from the edge as the X graph counts; -1 before any hover or key.
    std::array<std::int64_t, kReceivers> cursorPoints{-1, -1, -1, -1};
    std::int64_t cursorRound = -1;
    // The cursor line is drawn while the pointer rests on a graph or the
    // keys move it.
    bool cursorShown = false;
    bool robust = false;
    bool fixRange = false;
    bool pointerInGraph = false;
    bool operator==(const ViewState&) const = default;
};

class ViewModel : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;
    const ViewState& State() const { return state_; }

    void SetZoom(ZoomState zoom) { Change(&ViewState::zoom, zoom); }
    void SetScroll(int round, bool following);
    void SetHidden(const ReceiverMask& hidden) { Change(&ViewState::hidden, hidden); }
    void ToggleReceiver(int r);
    void SetCursorPoints(const std::array<std::int64_t, kReceivers>& points, bool shown);
    void SetCursorRound(std::int64_t round) { Change(&ViewState::cursorRound, round); }
    void SetCursorShown(bool shown) { Change(&ViewState::cursorShown, shown); }
    void SetRobust(bool robust) { Change(&ViewState::robust, robust); }
    void SetFixRange(bool fixRange) { Change(&ViewState::fixRange, fixRange); }
    void SetPointerInGraph(bool in) { Change(&ViewState::pointerInGraph, in); }

signals:
    void changed();

private:
    template <typename T>
    void Change(T ViewState::*field, const T& value) {
        if (state_.*field == value) return;
        state_.*field = value;
        emit changed();
    }
    ViewState state_;
};

}  // namespace tally
