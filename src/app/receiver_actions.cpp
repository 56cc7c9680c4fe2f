#include "app/receiver_actions.h"

#include <algorithm>
#include <chrono>
#include <optional>
#include <utility>

#include <fmt/format.h>

#include "app/incident_actions.h"
#include "gnss/net_link.h"
#include "gnss/receiver_source.h"
#include "platform/serial_port.h"
#include "storage/file_io.h"
#include "text/utf8_text.h"
#include "tracks/incident_journal.h"

namespace korvalin {

namespace {

// Enumerating reads the device folders (the registry on Windows); while the
// port stays lost, a receiver plugged back in is found within this.
constexpr auto port_look_interval = std::chrono::seconds(2);

// The reader for selected_port at baud_rate replaces the previous one, whose
// loss no longer counts.
void open_receiver(NavApp& app) {
    app.serial_events = open_receiver_reader(app.selected_port, app.baud_rate);
    app.port_watch = {};
}

bool listed(const std::vector<std::string>& ports, const std::string& port) {
    return std::ranges::find(ports, port) != ports.end();
}

}  // namespace

std::vector<std::string> sorted_port_names(std::vector<std::string> ports) {
    // std::string compares its characters as unsigned bytes.
    std::ranges::sort(ports);
    return ports;
}

void connect_receiver(NavApp& app, UtcTime now) {
    open_receiver(app);
    const std::string source = source_with_baud(app.selected_port, app.baud_rate);
    app.status_message = fmt::format("Подключение к {}", source);
    append_data_log(app.data_log, fmt::format("OPEN {}", source), now);
    app.error_list.clear();
}

void auto_connect_receiver(NavApp& app, std::vector<std::string> ports, UtcTime now) {
    app.serial_ports = sorted_port_names(std::move(ports));
    // A network source is never listed: it is where the operator pointed.
    if (!is_network_source(app.selected_port)) {
        if (app.serial_ports.empty()) return;
        if (!listed(app.serial_ports, app.selected_port)) {
            app.selected_port = app.serial_ports.front();
        }
    }
    open_receiver(app);
    const std::string source = source_with_baud(app.selected_port, app.baud_rate);
    append_data_log(app.data_log, fmt::format("AUTO OPEN {}", source), now);
    app.status_message = fmt::format("Автоподключение к {}", source);
}

std::expected<void, std::string> choose_network_source(NavApp& app, std::string_view typed) {
    const std::string_view text = trim_white_space(typed);
    if (!is_network_source(text)) return std::unexpected(std::string(network_source_hint));
    auto source = parse_network_source(text);
    if (!source) return std::unexpected(source.error());
    app.selected_port = network_source_text(*source);
    return {};
}

void refresh_serial_ports(NavApp& app) {
    app.serial_ports = app.list_ports();
}

void handle_serial_events(NavApp& app, UtcTime now, const OnReceiverFix& on_fix) {
    if (!app.serial_events) return;
    OnSerialLineApplied after_line;
    std::optional<UtcTime> fix_seen = app.gps.last_fix_at;
    if (on_fix) {
        // A line that leaves last_fix_at as it was (no position, no fix, a jump
        // refused, a second sentence of the same moment) is no new fix.
        after_line = [&](const SerialEvent& line) {
            if (app.gps.last_fix_at == fix_seen) return;
            fix_seen = app.gps.last_fix_at;
            on_fix(receiver_health(app, line.received_at));
        };
    }
    std::vector<SerialEvent> events = drain_serial_events(*app.serial_events, app.gps, after_line);
    // Judged after the drain: the lines sent before the failure are in this frame.
    app.port_watch.lost = serial_port_state(app.serial_events->channel()) == SerialPortState::Lost;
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

bool receiver_port_lost(const NavApp& app) {
    return app.port_watch.lost;
}

GpsHealth receiver_health(const NavApp& app, UtcTime now) {
    GpsHealth health = gps_health(app.gps, now);
    // Without a reader there is no port to name as the cause, so the plain verdict stands.
    if (!receiver_port_lost(app) || !app.serial_events) return health;
    return with_lost_port(std::move(health), app.serial_events->port());
}

void take_back_receiver(NavApp& app, const FrameTime& now) {
    SerialPortWatch& watch = app.port_watch;
    if (!watch.lost) {
        watch.ports_at_loss.reset();
        return;
    }
    if (!app.auto_connect_enabled || !app.serial_events || now.steady < watch.next_look) return;
    // A network source is made again by its reader; no serial port stands in for it.
    if (is_network_source(app.serial_events->port())) return;
    watch.next_look = now.steady + port_look_interval;
    std::vector<std::string> ports = sorted_port_names(app.list_ports());
    if (!watch.ports_at_loss) {
        watch.ports_at_loss = std::move(ports);
        return;
    }
    // The lost port itself is reopened by its reader when it comes back.
    const std::string& lost_port = app.serial_events->port();
    const auto appeared = std::ranges::find_if(ports, [&](const std::string& port) {
        return port != lost_port && !listed(*watch.ports_at_loss, port);
    });
    if (appeared == ports.end()) return;
    app.selected_port = *appeared;
    app.serial_ports = std::move(ports);
    open_receiver(app);
    const std::string source = source_with_baud(app.selected_port, app.baud_rate);
    append_data_log(app.data_log, fmt::format("AUTO OPEN {}", source), now.utc);
    app.status_message = fmt::format("Приёмник снова подключён: {}", source);
    app.error_list.clear();
}

void save_data_log(NavApp& app, const std::filesystem::path& file) {
    if (auto written = write_file(file, data_log_text(app.data_log)); written) {
        app.status_message = "Лог данных сохранён.";
    } else {
        app.status_message = written.error();
    }
}

void accept_receiver_position(NavApp& app, UtcTime now) {
    app.gps.accept_next_position = true;
    app.status_message = "Следующая позиция приёмника будет принята без проверки скачка.";
    // Without a reader the journal line is formatted with an empty port name.
    const std::string port = app.serial_events ? app.serial_events->port() : std::string();
    journal_note(app, now, format_accepted_line(now, app.gps.refused_position, port));
}

}  // namespace korvalin
