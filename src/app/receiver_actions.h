#pragma once
// What the operator and the frame loop do with the receiver link: connect,
// auto-connect at start, refresh the port list, take the reader's events, take
// back a receiver that returns under another name, and save the data log.

#include <expected>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "app/nav_app.h"

namespace korvalin {

// Port names in ascending byte order (COM10 before COM3).
std::vector<std::string> sorted_port_names(std::vector<std::string> ports);

// The "Подключить" button: a new reader on selected_port at baud_rate replaces
// the old one; status line, OPEN entry in the data log, error_list cleared.
void connect_receiver(NavApp& app, UtcTime now);

// Start-up auto-connect over `ports`, a fresh enumeration: the list is kept
// sorted; a network source in selected_port is connected as it is; else with
// no port nothing happens at all, and selected_port is kept when listed, else
// the first sorted port is taken.
void auto_connect_receiver(NavApp& app, std::vector<std::string> ports, UtcTime now);

inline constexpr std::string_view network_source_hint = "tcp://ХОСТ:ПОРТ или udp://:ПОРТ";

// The operator typed a network source: selected_port becomes it, written
// plainly ("tcp://gateway:10110"), or the text says what is wrong with it and
// selected_port stays. Nothing is connected until "Подключить".
std::expected<void, std::string> choose_network_source(NavApp& app, std::string_view typed);

// The "Обновить" button: the ports as app.list_ports enumerates them, unsorted;
// selected_port stays.
void refresh_serial_ports(NavApp& app);

// Called for each line that gave app.gps a new accepted fix, right after the
// line is applied: app.gps holds the state as of that fix, whose last_fix_at is
// the line's received_at; `verdict` is the health as of that fix
// (receiver_health at received_at; the port as judged by the frame before).
using OnReceiverFix = std::function<void(const GpsHealth& verdict)>;

// Once per frame: every waiting reader event is applied to the receiver state
// and logged, each at the time the reader received it (the zone's offset taken
// at `now`); errors also go to error_list. Each new accepted fix goes to
// `on_fix` (when given) as its line is applied, in arrival order. Then whether
// the port is lost is judged for the frame. Does nothing while not connected.
void handle_serial_events(NavApp& app, UtcTime now, const OnReceiverFix& on_fix = {});

// Whether the connected receiver's port is lost this frame: it failed and
// keeps failing to reopen, or it never opened, so no line can come from it.
// False while not connected and from the moment another port is connected.
// Judged once per frame by handle_serial_events; the incident rules read it.
bool receiver_port_lost(const NavApp& app);

// This frame's verdict: gps_health, with the connected port named as the
// cause while it is lost.
GpsHealth receiver_health(const NavApp& app, UtcTime now);

// With auto-connect on, while the connected serial port is lost (a network
// source is made again by its own reader): the ports are
// enumerated at most every 2 s (the first look after the loss is remembered),
// and the first port in byte order that has appeared since is connected to,
// logged as AUTO OPEN and said on the message line. Call after
// handle_serial_events.
void take_back_receiver(NavApp& app, const FrameTime& now);

// "Принять позицию приёмника": the receiver's next fix is taken whatever its
// distance from the shown one; the journal records it with the refused
// position, and the message line says so.
void accept_receiver_position(NavApp& app, UtcTime now);

// Writes the data log to `file` (a plain write, replacing it) and reports the
// outcome in status_message: the confirmation, or the system's error text alone.
void save_data_log(NavApp& app, const std::filesystem::path& file);

}  // namespace korvalin
