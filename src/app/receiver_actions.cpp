#include "app/receiver_actions.h"

#include <algorithm>
#include <utility>

#include <fmt/format.h>

#include "platform/serial_port.h"
#include "storage/file_io.h"

namespace korvalin {

std::vector<std::string> sorted_port_names(std::vector<std::string> ports) {
    // std::string compares its characters as unsigned bytes.
    std::ranges::sort(ports);
    return ports;
}

void connect_receiver(NavApp& app, UtcTime now) {
    app.serial_events = open_serial_reader(app.selected_port, app.baud_rate);
    app.status_message = fmt::format("Подключение к {} @ {}", app.selected_port, app.baud_rate);
    append_data_log(app.data_log, fmt::format("OPEN {} @ {}", app.selected_port, app.baud_rate),
                    now);
    app.error_list.clear();
}

void auto_connect_receiver(NavApp& app, std::vector<std::string> ports, UtcTime now) {
    app.serial_ports = sorted_port_names(std::move(ports));
    if (app.serial_ports.empty()) return;
    if (std::ranges::find(app.serial_ports, app.selected_port) == app.serial_ports.end()) {
        app.selected_port = app.serial_ports.front();
    }
    app.serial_events = open_serial_reader(app.selected_port, app.baud_rate);
    append_data_log(app.data_log,
                    fmt::format("AUTO OPEN {} @ {}", app.selected_port, app.baud_rate), now);
    app.status_message = fmt::format("Автоподключение к {} @ {}", app.selected_port, app.baud_rate);
}

void refresh_serial_ports(NavApp& app) {
    app.serial_ports = app.list_ports();
}

void handle_serial_events(NavApp& app, UtcTime now) {
    if (!app.serial_events) return;
    std::vector<SerialEvent> events = drain_serial_events(*app.serial_events, app.gps);
    if (events.empty()) return;
    // One look at the zone per frame, not one per line.
    const LocalZone zone = local_zone_at(now);
    for (SerialEvent& event : events) {
        switch (event.kind) {
            case SerialEventKind::Line:
                append_data_log(app.data_log, "RX " + event.text, event.received_at, zone);
                break;
            case SerialEventKind::Error:
                app.error_list.push_back(event.text);
                append_data_log(app.data_log, "ERR " + event.text, event.received_at, zone);
                break;
        }
    }
}

void save_data_log(NavApp& app, const std::filesystem::path& file) {
    if (auto written = write_file(file, data_log_text(app.data_log)); written) {
        app.status_message = "Лог данных сохранён.";
    } else {
        app.status_message = written.error();
    }
}

}  // namespace korvalin
