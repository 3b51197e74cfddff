// Whether a window works on the smallest screen the programs are used on: a
// 1366 x 768 laptop, whose title bar (about 30 px) and task bar leave a
// window's frame about 730 px of height. The window tests run on such a
// screen (tests/support/ui/laptop_screen.json, given to every test).
//
//   window.show();
//   EXPECT_EQ(FitProblems(window), std::vector<std::string>{});
//   window.resize(window.minimumSize());          // as small as it goes
//   EXPECT_EQ(FitProblems(window), std::vector<std::string>{});
#pragma once

#include <QSize>
#include <QWidget>

#include <string>
#include <vector>

namespace qx::rig {

// The screen, and the most of it a window's frame may take.
inline constexpr QSize kLaptopScreen{1366, 768};
inline constexpr QSize kLaptopFrameRoom{1366, 730};

// What keeps `window`, as it stands, from working there: the test's screen
// is not that screen; the frame is wider or taller than the room; a visible
// control lies (partly) out of sight, outside the window or scrolled away;
// two visible controls of one parent lie over each other (a group box and
// what it frames excepted). One line each; empty when the window fits.
std::vector<std::string> FitProblems(const QWidget& window);

// Shows `window` and waits until it is the active one (the window closed
// before it may take that back a moment later), so that its focus is set.
bool ShowActive(QWidget& window);

// The id (object name) of the control that has the window's focus, or
// "(none)"; its class when it has no id.
std::string FocusedControl(const QWidget& window);

}  // namespace qx::rig
