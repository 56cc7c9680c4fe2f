#pragma once
// What the operator and the frame loop do with the receiver link: connect,
// auto-connect at start, refresh the port list, take the reader's events, and
// save the data log.

#include <filesystem>
#include <string>
#include <vector>

#include "app/nav_app.h"

namespace korvalin {

// Port names in ascending byte order (COM10 before COM3).
std::vector<std::string> sorted_port_names(std::vector<std::string> ports);

// The "Подключить" button: a new reader on selected_port at baud_rate replaces
// the old one; status line, OPEN entry in the data log, error_list cleared.
void connect_receiver(NavApp& app, UtcTime now);

// Start-up auto-connect over `ports`, a fresh enumeration: the list is kept
// sorted; with no port nothing happens at all; selected_port is kept when
// listed, else the first sorted port is taken.
void auto_connect_receiver(NavApp& app, std::vector<std::string> ports, UtcTime now);

// The "Обновить" button: the ports as app.list_ports enumerates them, unsorted;
// selected_port stays.
void refresh_serial_ports(NavApp& app);

// Once per frame: every waiting reader event is applied to the receiver state
// and logged, each at the time the reader received it (the zone's offset taken
// at `now`); errors also go to error_list. Does nothing while not connected.
void handle_serial_events(NavApp& app, UtcTime now);

// Writes the data log to `file` (a plain write, replacing it) and reports the
// outcome in status_message: the confirmation, or the system's error text alone.
void save_data_log(NavApp& app, const std::filesystem::path& file);

}  // namespace korvalin
