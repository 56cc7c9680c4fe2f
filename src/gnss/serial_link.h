#pragma once
// The serial link: one detached reader thread per connection turns the port's
// byte stream into lines and sends them, with read failures, over a queue that
// the frame loop drains without blocking.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "base/frame_time.h"
#include "gnss/nmea.h"
#include "gnss/serial_lines.h"

namespace korvalin {

// Events the queue holds: over 14 s of a receiver at 921 600 baud (~1 400
// lines/s), at most about 80 MB of lines at the length limit.
inline constexpr std::size_t serial_queue_capacity = 20000;

enum class SerialEventKind { Line, Error };

struct SerialEvent {
    SerialEventKind kind = SerialEventKind::Line;
    std::string text;     // Line: trimmed received line; Error: text for the operator
    UtcTime received_at;  // when the line's first byte arrived, or the reader met the failure
    friend bool operator==(const SerialEvent&, const SerialEvent&) = default;
};

// How the reader stands with its port.
enum class SerialPortState {
    Opening,  // not yet opened
    Open,
    Lost,  // failed and not reopened since, or never opened: no line comes until it opens
};

// The queue shared by one reader thread (sending end) and one SerialReceiver
// (receiving end), at most serial_queue_capacity events. Every member is
// guarded by `mutex`.
struct SerialChannel {
    std::mutex mutex;
    std::deque<SerialEvent> events;
    bool sender_gone = false;    // the reader thread has ended
    bool receiver_gone = false;  // the SerialReceiver was dropped; the reader stops
    SerialPortState port_state = SerialPortState::Opening;
};

// Queues `event` unless the receiving end is gone (then it is dropped). A full
// queue first lets go of its oldest line (of its oldest event when it holds no
// line) and the result is false. Used by the reader thread; tests and
// benchmarks feed a channel with it directly.
bool push_serial_event(SerialChannel& channel, SerialEvent event);

// True once the reader thread has ended; the events it sent may still be queued.
bool serial_sender_gone(SerialChannel& channel);

SerialPortState serial_port_state(SerialChannel& channel);
void set_serial_port_state(SerialChannel& channel, SerialPortState state);  // by the reader

// Receiving end of one connection. Dropping it tells the reader thread to close
// its port and end.
class SerialReceiver {
  public:
    // `port` and `baud_rate`: what the reader opens, for the operator.
    explicit SerialReceiver(std::shared_ptr<SerialChannel> channel, std::string port = {},
                            std::uint32_t baud_rate = 0);
    SerialReceiver(SerialReceiver&&) noexcept;
    SerialReceiver& operator=(SerialReceiver&&) noexcept;
    ~SerialReceiver();

    SerialChannel& channel() { return *channel_; }
    const std::string& port() const { return port_; }
    std::uint32_t baud_rate() const { return baud_rate_; }

  private:
    void release();

    std::shared_ptr<SerialChannel> channel_;
    std::string port_;
    std::uint32_t baud_rate_ = 0;
};

// The frame's watch over the connected port while it is lost, for taking back
// a receiver that returns under another name.
struct SerialPortWatch {
    bool lost = false;  // as judged this frame
    // The ports enumerated at the first look after the loss; a port not among
    // them has appeared since.
    std::optional<std::vector<std::string>> ports_at_loss;
    SteadyTime next_look;  // enumerating is rationed while the port stays lost
};

// Starts a reader thread for `port` at `baud_rate` and returns at once; a port
// that cannot be opened is reported through the queue, the state becomes Lost
// and the thread ends. A port that fails once open is closed and opened again
// by its name until it opens (its failures reported at most once per 2 s; Lost
// from the first failed reopening until it opens), so a receiver unplugged and
// plugged back in delivers lines again without the operator.
SerialReceiver open_serial_reader(const std::string& port, std::uint32_t baud_rate);

// [SECTION] For every reader: the serial one and the network ones

// True once the SerialReceiver of `channel` was dropped: its reader should end.
bool serial_receiver_gone(SerialChannel& channel);

// At most one failure per 2 s reaches the operator: a dead or noisy source
// must not flood the error list. With `quiet_at_start`, none in the first 2 s
// either (a port that just opened may still carry its last user's noise).
class FailureReports {
  public:
    explicit FailureReports(SerialChannel& channel, bool quiet_at_start = true);
    void report(std::string text);

  private:
    SerialChannel& channel_;
    std::optional<std::chrono::steady_clock::time_point> last_;
};

// Queues a received line at the arrival of its first byte; a full queue is reported.
void queue_line(SerialChannel& channel, FailureReports& reports, std::string_view text,
                UtcTime began_at);

// The line cutter's output for a byte stream: lines queued, dropped lines reported.
OnSerialLine stream_line_sink(SerialChannel& channel, FailureReports& reports);

// Runs `read` on a detached thread that owns the sending end of a new channel,
// and returns the receiving end at once, named `source` at `baud_rate`. When no
// thread can be started, `no_thread_text` is reported and the state is Lost.
SerialReceiver start_reader(std::string source, std::uint32_t baud_rate,
                            std::function<void(SerialChannel&)> read,
                            const std::string& no_thread_text);

// Called right after a Line is applied, before the next event is: `gps` then
// holds the state as of that line.
using OnSerialLineApplied = std::function<void(const SerialEvent& line)>;

// Every event waiting at the call, in arrival order; each Line is applied to
// `gps` at its received_at, so lines that waited in the queue are not taken for
// fresh, and then passed to `after_line` (when given). Never blocks; at most
// serial_queue_capacity events.
std::vector<SerialEvent> drain_serial_events(SerialReceiver& receiver, GpsState& gps,
                                             const OnSerialLineApplied& after_line = {});

// True when a read error is a time-out: its kind, or a text that says so.
bool is_timeout(const std::error_code& error);

}  // namespace korvalin
