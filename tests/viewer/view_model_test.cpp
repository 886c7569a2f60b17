// The view model announces every change of how the run is looked at, and
// only a change: the map and the outputs redraw on it.
#include "viewer/window/view_model.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace tally {
namespace {

// Each case makes one change on a new view model, checks that the state took it and that `changed`
// was emitted once, then repeats the call and expects neither another signal nor a different
// state.
TEST(ViewModel, EachChangeIsAnnouncedOnceAndARepeatNever) {
    struct Case {
        const char* name;
        std::function<void(ViewModel&)> change;
        // Tells whether the new value arrived, so a signal sent without the change being stored
        // fails too.
        std::function<bool(const ViewState&)> took;
    };
    const Case cases[] = {
        {"zoom",
         [](ViewModel& v) {
             v.SetZoom({-1, true});
         },
         [](const ViewState& s) {
             return s.zoom == ZoomState{-1, true};
         }},
        {"scroll", [](ViewModel& v) { v.SetScroll(40, false); },
         [](const ViewState& s) { return s.scrollRound == 40 && !s.following; }},
        {"receiver", [](ViewModel& v) { v.ToggleReceiver(2); },
         [](const ViewState& s) {
             return s.hidden == ReceiverMask{false, false, true, false};
         }},
        {"cursor",
         [](ViewModel& v) {
             // Points and visibility are set by one call and must give one signal together, not
             // one each.
             v.SetCursorPoints({3, -1, 5, -1}, true);
         },
         [](const ViewState& s) { return s.cursorPoints[2] == 5 && s.cursorShown; }},
        {"cursor round", [](ViewModel& v) { v.SetCursorRound(7); },
         [](const ViewState& s) { return s.cursorRound == 7; }},
        {"robust", [](ViewModel& v) { v.SetRobust(true); }, [](const ViewState& s) { return s.robust; }},
        {"fix range", [](ViewModel& v) { v.SetFixRange(true); }, [](const ViewState& s) { return s.fixRange; }},
        {"pointer", [](ViewModel& v) { v.SetPointerInGraph(true); },
         [](const ViewState& s) { return s.pointerInGraph; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Every case starts from the default state, which must differ from the value it sets;
        // otherwise the first call would already be a repeat and emit nothing.
        ViewModel view;
        int said = 0;
        QObject::connect(&view, &ViewModel::changed, [&said] { ++said; });
        c.change(view);
        EXPECT_TRUE(c.took(view.State()));
        EXPECT_EQ(said, 1);
        // A copy, compared after the repeated call to show that it left every part of the state
        // alone.
        const ViewState after = view.State();
        if (std::string(c.name) != "receiver") c.change(view);  // a second toggle is a change back
        EXPECT_EQ(said, 1) << "the same value again is no change";
        EXPECT_EQ(view.State(), after);
    }
    ViewModel view;
    int said = 0;
    QObject::connect(&view, &ViewModel::changed, [&said] { ++said; });
    // The indexes just outside the valid range, 0 to kReceivers - 1, on either side: both must be
    // ignored without a signal.
    view.ToggleReceiver(-1);
    view.ToggleReceiver(kReceivers);
    EXPECT_EQ(said, 0) << "no such receiver";
}

}  // namespace
}  // namespace tally
