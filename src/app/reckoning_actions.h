#pragma once
// Dead reckoning in the frame: the estimate that stands in for the receiver
// while its fixes cannot be trusted, and the card's line about it.

#include <optional>
#include <string>

#include "base/frame_time.h"

namespace korvalin {

struct NavApp;

// Once per frame, after the verdict: trusted fixes become the estimate's start,
// app.reckoning is the estimate to show (or none), and when a trusted fix
// returns after an estimate stood in for 10 s or more, the journal and the
// message line say how far off it was.
void follow_reckoning(NavApp& app, const FrameTime& now);

// "Счисление: 42 с без GPS" while an estimate is shown; nullopt otherwise.
std::optional<std::string> reckoning_text(const NavApp& app);

}  // namespace korvalin
