/*
 * Moves lines from a serial port on a detached thread to the frame loop through a mutex-guarded
 * channel. The reader opens the port, feeds its bytes to the line assembler, and queues finished
 * lines and rate-limited failures; when an open port fails, it keeps reopening it by name. The
 * frame loop drains the queue in one step and applies lines to the GPS state outside the lock.
 * Both ends share ownership of the channel, so either may finish first: dropping the receiver sets
 * a flag that the reader polls, and the reader sets its own flag when it ends.
 */
#include "gnss/serial_link.h"

#include <algorithm>
#include <chrono>
#include <expected>
#include <optional>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "platform/error_text.h"
#include "platform/serial_port.h"

namespace korvalin {

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::size_t read_block_bytes = 8192;
constexpr auto report_interval = std::chrono::seconds(2);  // between reports of read failures
// Keeps the loop from spinning when the port returns zero bytes at once.
constexpr auto empty_read_pause = std::chrono::milliseconds(50);
constexpr auto failed_read_pause = std::chrono::milliseconds(100);  // between reopenings of a failed port
// A superseded reader lets go of the port within one read time-out and a pause;
// its successor waits that long for a busy port before giving up.
constexpr auto busy_port_wait = std::chrono::milliseconds(1500);
constexpr auto busy_port_retry = std::chrono::milliseconds(100);
constexpr std::string_view invalid_utf8_text = "stream did not contain valid UTF-8";
constexpr std::string_view overlong_line_text = "строка длиннее {} байт";  // {}: the limit
constexpr std::string_view queue_full_text =
    "приёмник присылает больше строк, чем программа успевает обработать";

// [SECTION] Queue

// Taking the whole queue at once bounds a frame's work by the capacity however
// fast the reader keeps adding.
std::deque<SerialEvent> take_all(SerialChannel& channel) {
    std::lock_guard lock(channel.mutex);
    // The lock covers just the exchange, so parsing and callbacks during the drain do not hold up
    // the reader.
    return std::exchange(channel.events, {});
}

// Called after the reader function returns, so whatever it sent is queued before the flag is seen.
// Draining after seeing the flag therefore misses nothing.
void close_sender(SerialChannel& channel) {
    std::lock_guard lock(channel.mutex);
    channel.sender_gone = true;
}

// [SECTION] Reader thread

SerialEvent open_failure(const std::string& port) {
    return {SerialEventKind::Error, fmt::format("Не удалось открыть {}", port),
            std::chrono::system_clock::now()};
}

// A superseded reader may still hold the port for a moment.
std::expected<SerialPort, std::error_code> open_port(const std::string& name,
                                                     std::uint32_t baud_rate) {
    const auto give_up = Clock::now() + busy_port_wait;
    for (;;) {
        auto port = open_serial_port(name, baud_rate);
        // Any error other than "busy" returns at once. The deadline is tested after an attempt, so
        // the port is tried at least once.
        if (port || port.error() != std::errc::device_or_resource_busy || Clock::now() >= give_up) {
            return port;
        }
        std::this_thread::sleep_for(busy_port_retry);
    }
}

// The port failed: it is opened afresh by its name until it opens again (a USB
// adapter plugged back in, a pseudo-terminal made anew under the same link) or
// the receiving end is gone.
std::optional<SerialPort> reopen_port(const std::string& name, std::uint32_t baud_rate,
                                      SerialChannel& channel, FailureReports& reports) {
    for (;;) {
        std::this_thread::sleep_for(failed_read_pause);
        // Checked after the pause and before opening, so that a superseded reader does not take
        // the port back from its successor.
        if (serial_receiver_gone(channel)) return std::nullopt;
        auto port = open_serial_port(name, baud_rate);
        if (port) return std::move(*port);
        // Set on each failed attempt, while the report below is rate-limited. A reopening that
        // succeeds at the first try never shows Lost.
        set_serial_port_state(channel, SerialPortState::Lost);
        reports.report(open_failure(name).text);
    }
}

void read_port(SerialChannel& channel, const std::string& name, std::uint32_t baud_rate) {
    auto opened = open_port(name, baud_rate);
    if (!opened) {
        set_serial_port_state(channel, SerialPortState::Lost);
        // Pushed directly: a new FailureReports is silent for its first 2 s and would swallow the
        // sole message this thread sends before it ends.
        push_serial_event(channel, open_failure(name));
        return;
    }
    set_serial_port_state(channel, SerialPortState::Open);
    SerialPort port = std::move(*opened);
    // Created after the port opens, so the quiet period runs from the opening. It survives
    // reopenings, which keeps one rate limit across them.
    FailureReports reports(channel);
    SerialLineAssembler assembler;
    // The sink refers to channel and reports, so both must outlive it.
    const OnSerialLine on_line = stream_line_sink(channel, reports);

    std::vector<char> block(read_block_bytes);
    // The flag is polled between reads; a read that waits delays the reaction until it returns.
    while (!serial_receiver_gone(channel)) {
        const auto got = port.read(block);
        const UtcTime arrived_at = std::chrono::system_clock::now();
        if (got && *got > 0) {
            take_serial_bytes(assembler, std::string_view(block.data(), *got), arrived_at, on_line);
        } else if (got) {
            // Zero bytes without an error count as end of input, so an unfinished line is
            // delivered now instead of waiting for its LF.
            end_serial_bytes(assembler, on_line);
            std::this_thread::sleep_for(empty_read_pause);
        } else if (!is_timeout(got.error())) {
            reports.report(error_text(got.error()));
            assembler = {};     // the rest of the begun line is lost with the port
            port = SerialPort{};  // closed first: its name and its lock are free again
            auto reopened = reopen_port(name, baud_rate, channel, reports);
            if (!reopened) return;
            port = std::move(*reopened);
            set_serial_port_state(channel, SerialPortState::Open);
        }
    }
}

}  // namespace

bool push_serial_event(SerialChannel& channel, SerialEvent event) {
    std::lock_guard lock(channel.mutex);
    // Returning true here keeps queue_line from reporting an overflow when the receiver is merely
    // gone.
    if (channel.receiver_gone) return true;
    bool kept_all = true;
    if (channel.events.size() >= serial_queue_capacity) {
        // Failures are rare and rate-limited; losing one would hide the cause.
        const auto oldest_line =
            std::ranges::find(channel.events, SerialEventKind::Line, &SerialEvent::kind);
        channel.events.erase(oldest_line != channel.events.end() ? oldest_line
                                                                 : channel.events.begin());
        kept_all = false;
    }
    channel.events.push_back(std::move(event));
    return kept_all;
}

bool serial_sender_gone(SerialChannel& channel) {
    std::lock_guard lock(channel.mutex);
    return channel.sender_gone;
}

SerialPortState serial_port_state(SerialChannel& channel) {
    std::lock_guard lock(channel.mutex);
    return channel.port_state;
}

void set_serial_port_state(SerialChannel& channel, SerialPortState state) {
    std::lock_guard lock(channel.mutex);
    channel.port_state = state;
}

SerialReceiver::SerialReceiver(std::shared_ptr<SerialChannel> channel, std::string port,
                               std::uint32_t baud_rate)
    : channel_(std::move(channel)), port_(std::move(port)), baud_rate_(baud_rate) {}

// The moved-from object has a null channel_, so its destructor does not tell the reader to stop.
// channel() must not be called on it.
SerialReceiver::SerialReceiver(SerialReceiver&&) noexcept = default;

SerialReceiver& SerialReceiver::operator=(SerialReceiver&& other) noexcept {
    if (this != &other) {
        // The old connection is released before its channel is replaced; otherwise its reader
        // would go on holding the port.
        release();
        channel_ = std::move(other.channel_);
        port_ = std::move(other.port_);
        baud_rate_ = other.baud_rate_;
    }
    return *this;
}

SerialReceiver::~SerialReceiver() {
    release();
}

// May run more than once, and does nothing after a move. The flag and the clearing share one lock,
// so no event can slip in between, and later pushes are dropped.
void SerialReceiver::release() {
    if (!channel_) return;
    std::lock_guard lock(channel_->mutex);
    channel_->receiver_gone = true;
    channel_->events.clear();
}

bool serial_receiver_gone(SerialChannel& channel) {
    std::lock_guard lock(channel.mutex);
    return channel.receiver_gone;
}

FailureReports::FailureReports(SerialChannel& channel, bool quiet_at_start) : channel_(channel) {
    // Pretends a report was just sent, which silences the first interval; with last_ empty the
    // first failure passes at once.
    if (quiet_at_start) last_ = Clock::now();
}

void FailureReports::report(std::string text) {
    const auto now = Clock::now();
    // A suppressed failure leaves last_ alone. Were it moved too, failures arriving every 0.5 s
    // would never get through.
    if (last_ && now - *last_ <= report_interval) return;
    push_serial_event(channel_,
                      {SerialEventKind::Error, std::move(text), std::chrono::system_clock::now()});
    last_ = now;
}

void queue_line(SerialChannel& channel, FailureReports& reports, std::string_view text,
                UtcTime began_at) {
    // The frame may take the line much later; it is judged by this stamp.
    if (!push_serial_event(channel, {SerialEventKind::Line, std::string(text), began_at})) {
        reports.report(std::string(queue_full_text));
    }
}

// The returned function holds references, so channel and reports must live as long as it is used.
OnSerialLine stream_line_sink(SerialChannel& channel, FailureReports& reports) {
    return [&channel, &reports](SerialLineCut cut, std::string_view text, UtcTime began_at) {
        switch (cut) {
            case SerialLineCut::Line:
                queue_line(channel, reports, text, began_at);
                break;
            case SerialLineCut::Overlong:
                reports.report(fmt::format(overlong_line_text, serial_max_line_bytes));
                break;
            case SerialLineCut::InvalidUtf8:
                reports.report(std::string(invalid_utf8_text));
                break;
        }
    };
}

SerialReceiver start_reader(std::string source, std::uint32_t baud_rate,
                            std::function<void(SerialChannel&)> read,
                            const std::string& no_thread_text) {
    auto channel = std::make_shared<SerialChannel>();
    try {
        // The thread holds its own shared_ptr, so the channel stays valid after the receiver is
        // destroyed.
        std::thread([channel, read = std::move(read)] {
            read(*channel);
            close_sender(*channel);
        }).detach();
    } catch (const std::system_error&) {
        // Without a thread nobody can open the source; say so the way the reader would.
        set_serial_port_state(*channel, SerialPortState::Lost);
        push_serial_event(
            *channel, {SerialEventKind::Error, no_thread_text, std::chrono::system_clock::now()});
        close_sender(*channel);
    }
    return SerialReceiver(std::move(channel), std::move(source), baud_rate);
}

SerialReceiver open_serial_reader(const std::string& port, std::uint32_t baud_rate) {
    return start_reader(
        port, baud_rate,
        [port, baud_rate](SerialChannel& channel) { read_port(channel, port, baud_rate); },
        open_failure(port).text);
}

std::vector<SerialEvent> drain_serial_events(SerialReceiver& receiver, GpsState& gps,
                                             const OnSerialLineApplied& after_line) {
    std::deque<SerialEvent> taken = take_all(receiver.channel());
    std::vector<SerialEvent> events;
    events.reserve(taken.size());
    for (SerialEvent& event : taken) {
        if (event.kind == SerialEventKind::Line) {
            // The line is applied and shown to after_line before the move below empties its text.
            // Error events skip both and are just returned.
            gps.apply_line(event.text, event.received_at);
            if (after_line) after_line(event);
        }
        events.push_back(std::move(event));
    }
    return events;
}

bool is_timeout(const std::error_code& error) {
    if (error == std::errc::timed_out) return true;
#ifdef _WIN32
    constexpr int error_timeout = 1460;  // ERROR_TIMEOUT, winerror.h
    constexpr int wait_timeout = 258;    // WAIT_TIMEOUT, winerror.h
    constexpr int sem_timeout = 121;     // ERROR_SEM_TIMEOUT, winerror.h; its text is localised
    if (error.category() == std::system_category() &&
        (error.value() == error_timeout || error.value() == wait_timeout ||
         error.value() == sem_timeout)) {
        return true;
    }
#endif
    // Last resort for errors whose code was not recognised: the message is lowered in ASCII and
    // searched for English wording.
    std::string text = error_text(error);
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return text.contains("timed out") || text.contains("timeout");
}

}  // namespace korvalin
