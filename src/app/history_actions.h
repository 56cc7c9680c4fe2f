#pragma once
// What the location history window calls: find where the vessel was at the
// typed local date and time, and centre the map on that place.

namespace korvalin {

struct NavApp;

inline constexpr const char* history_shown_message = "Точка истории показана на карте.";
inline constexpr const char* history_empty_message = "За выбранный день нет записанного трека.";

// "Показать на карте": the recorded position nearest to the typed time becomes
// the history hit and the map's free-panned centre; no position clears the hit;
// a text that does not read leaves the hit as it was. The outcome in status_message.
void lookup_history(NavApp& app);

// "Центрировать": the map's centre on the hit, free to pan.
void centre_on_history_hit(NavApp& app);

}  // namespace korvalin
