#pragma once
// The receiver's pieces of the control panel: the health badge, the status
// tiles and the connection controls.

#include "gnss/health.h"
#include "platform/local_time.h"

namespace korvalin {

struct NavApp;

// The verdict's title in a fully rounded frame coloured by its level.
void draw_health_badge(bool dark, const GpsHealth& health);

// Three rows of two tiles: coordinates and fix, satellites and HDOP, speed and
// course. While the verdict says the values are old (stale, or no data), they
// are muted and show how long ago they came, as at `now`.
void draw_receiver_tiles(const NavApp& app, UtcTime now);

// Port drop-down (the end of the port name, whole on hover), baud rate,
// "Обновить"; then "Подключить" and "Лог данных"; then the connection state.
// `now` stamps the data-log entry of a connect.
void draw_receiver_controls(NavApp& app, UtcTime now);

}  // namespace korvalin
