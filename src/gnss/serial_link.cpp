#include "gnss/serial_link.h"

#include <algorithm>
#include <chrono>
#include <expected>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "platform/error_text.h"
#include "platform/serial_port.h"
#include "text/utf8_text.h"

namespace korvalin {

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::size_t read_block_bytes = 8192;
constexpr auto report_interval = std::chrono::seconds(2);  // between reports of read failures
constexpr auto empty_read_pause = std::chrono::milliseconds(50);
constexpr auto failed_read_pause = std::chrono::milliseconds(100);  // a dead port must not spin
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
    return std::exchange(channel.events, {});
}

bool receiver_gone(SerialChannel& channel) {
    std::lock_guard lock(channel.mutex);
    return channel.receiver_gone;
}

void close_sender(SerialChannel& channel) {
    std::lock_guard lock(channel.mutex);
    channel.sender_gone = true;
}

// [SECTION] Reader thread

SerialEvent open_failure(const std::string& port) {
    return {SerialEventKind::Error, fmt::format("Не удалось открыть {}", port),
            std::chrono::system_clock::now()};
}

// Bytes read from the port but not yet taken into a line.
struct ReadBuffer {
    std::vector<char> block = std::vector<char>(read_block_bytes);
    std::size_t begin = 0;
    std::size_t end = 0;
    bool skipping = false;  // dropping the rest of an overlong line, up to its LF
};

enum class LineRead { Line, Overlong, NoBytes };

// Appends the bytes up to and including the next LF to `line`. Input that ends
// without LF also makes a line; NoBytes when it ends before any byte.
std::expected<LineRead, std::error_code> read_line(SerialPort& port, ReadBuffer& buffer,
                                                   std::string& line) {
    for (;;) {
        if (buffer.begin == buffer.end) {
            const auto got = port.read(buffer.block);
            if (!got) return std::unexpected(got.error());
            if (*got == 0) return line.empty() ? LineRead::NoBytes : LineRead::Line;
            buffer.begin = 0;
            buffer.end = *got;
        }
        const auto first = buffer.block.begin() + static_cast<std::ptrdiff_t>(buffer.begin);
        const auto last = buffer.block.begin() + static_cast<std::ptrdiff_t>(buffer.end);
        const auto lf = std::find(first, last, '\n');
        const bool complete = lf != last;
        const auto stop = complete ? lf + 1 : last;
        buffer.begin += static_cast<std::size_t>(stop - first);
        if (buffer.skipping) {
            buffer.skipping = !complete;
            continue;
        }
        line.append(first, stop);
        const std::size_t content_bytes = line.size() - (complete ? 1 : 0);
        if (content_bytes > serial_max_line_bytes) {
            buffer.skipping = !complete;
            return LineRead::Overlong;
        }
        if (complete) return LineRead::Line;
    }
}

// A superseded reader may still hold the port for a moment.
std::expected<SerialPort, std::error_code> open_port(const std::string& name,
                                                     std::uint32_t baud_rate) {
    const auto give_up = Clock::now() + busy_port_wait;
    for (;;) {
        auto port = open_serial_port(name, baud_rate);
        if (port || port.error() != std::errc::device_or_resource_busy || Clock::now() >= give_up) {
            return port;
        }
        std::this_thread::sleep_for(busy_port_retry);
    }
}

void read_port(SerialChannel& channel, const std::string& name, std::uint32_t baud_rate) {
    auto port = open_port(name, baud_rate);
    if (!port) {
        push_serial_event(channel, open_failure(name));
        return;
    }
    auto last_report = Clock::now();
    auto report = [&](std::string text) {
        const auto now = Clock::now();
        if (now - last_report <= report_interval) return;
        push_serial_event(
            channel, {SerialEventKind::Error, std::move(text), std::chrono::system_clock::now()});
        last_report = now;
    };

    ReadBuffer buffer;
    std::string line;
    while (!receiver_gone(channel)) {
        line.clear();
        const auto got = read_line(*port, buffer, line);
        if (!got) {
            if (is_timeout(got.error())) continue;
            report(error_text(got.error()));
            std::this_thread::sleep_for(failed_read_pause);
            continue;
        }
        switch (*got) {
            case LineRead::NoBytes:
                std::this_thread::sleep_for(empty_read_pause);
                break;
            case LineRead::Overlong:
                report(fmt::format(overlong_line_text, serial_max_line_bytes));
                break;
            case LineRead::Line:
                if (!is_valid_utf8(line)) {
                    report(std::string(invalid_utf8_text));
                    break;
                }
                // The frame may take the line much later; it is judged by this stamp.
                if (!push_serial_event(channel,
                                       {SerialEventKind::Line, std::string(trim_white_space(line)),
                                        std::chrono::system_clock::now()})) {
                    report(std::string(queue_full_text));
                }
                break;
        }
    }
}

}  // namespace

bool push_serial_event(SerialChannel& channel, SerialEvent event) {
    std::lock_guard lock(channel.mutex);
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

SerialReceiver::SerialReceiver(std::shared_ptr<SerialChannel> channel)
    : channel_(std::move(channel)) {}

SerialReceiver::SerialReceiver(SerialReceiver&&) noexcept = default;

SerialReceiver& SerialReceiver::operator=(SerialReceiver&& other) noexcept {
    if (this != &other) {
        release();
        channel_ = std::move(other.channel_);
    }
    return *this;
}

SerialReceiver::~SerialReceiver() {
    release();
}

void SerialReceiver::release() {
    if (!channel_) return;
    std::lock_guard lock(channel_->mutex);
    channel_->receiver_gone = true;
    channel_->events.clear();
}

SerialReceiver open_serial_reader(const std::string& port, std::uint32_t baud_rate) {
    auto channel = std::make_shared<SerialChannel>();
    try {
        std::thread([channel, port, baud_rate] {
            read_port(*channel, port, baud_rate);
            close_sender(*channel);
        }).detach();
    } catch (const std::system_error&) {
        // Without a thread nobody can open the port; say so the way the reader would.
        push_serial_event(*channel, open_failure(port));
        close_sender(*channel);
    }
    return SerialReceiver(std::move(channel));
}

std::vector<SerialEvent> drain_serial_events(SerialReceiver& receiver, GpsState& gps) {
    std::deque<SerialEvent> taken = take_all(receiver.channel());
    std::vector<SerialEvent> events;
    events.reserve(taken.size());
    for (SerialEvent& event : taken) {
        if (event.kind == SerialEventKind::Line) gps.apply_line(event.text, event.received_at);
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
    std::string text = error_text(error);
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return text.contains("timed out") || text.contains("timeout");
}

}  // namespace korvalin
