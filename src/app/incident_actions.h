#pragma once
// What the frame and the incident band call: watch the receiver for incidents
// and journal them, and the band's "Принято".

#include <cstdint>
#include <string>

#include "base/frame_time.h"

namespace korvalin {

struct NavApp;

inline constexpr const char* journal_resumed_message = "Журнал помех снова пишется.";

// Once per frame, right after the verdict is judged: the incident watch takes
// the verdict, and an incident that began or ended this frame gets its line in
// the journal folder. Failures in a row are shown on the message line once;
// the next line written replaces their text with journal_resumed_message.
void watch_receiver_incidents(NavApp& app, const FrameTime& now);

// A line of its own in the journal (format_accepted_line, format_reckoned_line);
// a failure is shown like that of an incident's line.
void journal_note(NavApp& app, UtcTime at, const std::string& line);

// "Принято" on incident `id`: it leaves the band once it has ended, and the count.
void acknowledge_incident(NavApp& app, std::uint64_t id);

}  // namespace korvalin
