#pragma once
// Network sockets for receivers on the network: a TCP client, a UDP listener
// that can only receive, and for the receiver simulator and the tests the
// other ends (a TCP server, a UDP sender). Every wait is bounded by a time-out;
// nothing here blocks for ever.

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace korvalin {

inline constexpr int net_read_timeout_ms = 500;      // like a serial port's read time-out
inline constexpr int net_connect_timeout_ms = 3000;  // a host that does not answer is given up

// One address of a host, as the resolver gave it (IPv4 or IPv6).
struct SocketAddress {
    std::array<std::byte, 128> bytes{};  // a sockaddr_storage
    std::size_t size = 0;
};

// "192.168.1.5:10110", "[::1]:10110"; numbers only, nothing is looked up.
std::string socket_address_text(const SocketAddress& address);

// The addresses of `host` (a name or a numeric address) for TCP `port`, in the
// resolver's order. Blocks while the name is looked up: call it off the frame.
// A failed look-up's error carries the resolver's text.
std::expected<std::vector<SocketAddress>, std::error_code> resolve_tcp_host(const std::string& host,
                                                                            std::uint16_t port);

// Owns one socket (a POSIX descriptor, a Winsock SOCKET) and closes it.
class NetSocket {
  public:
    static constexpr std::uintptr_t invalid_handle = ~std::uintptr_t{0};  // -1, INVALID_SOCKET

    NetSocket() = default;
    explicit NetSocket(std::uintptr_t handle) : handle_(handle) {}
    NetSocket(NetSocket&&) noexcept;
    NetSocket& operator=(NetSocket&&) noexcept;
    ~NetSocket();

    bool is_open() const { return handle_ != invalid_handle; }
    std::uintptr_t handle() const { return handle_; }

  private:
    std::uintptr_t handle_ = invalid_handle;
};

// A connected TCP stream.
struct TcpStream {
    NetSocket socket;
};

// Bytes read into `buffer`: at least one, or 0 when the peer closed the stream.
// Nothing within net_read_timeout_ms fails with std::errc::timed_out.
std::expected<std::size_t, std::error_code> read_stream(TcpStream& stream, std::span<char> buffer);

// Sends what the stream takes at once without waiting: the count sent, 0 when
// its buffer is full. A peer gone fails.
std::expected<std::size_t, std::error_code> send_stream(TcpStream& stream, std::string_view bytes);

// Connects to `address` within net_connect_timeout_ms (std::errc::timed_out
// after it), with keep-alive probes on.
std::expected<TcpStream, std::error_code> connect_tcp(const SocketAddress& address);

// A TCP server on the loopback or on every interface; port 0 takes a free one.
struct TcpListener {
    NetSocket socket;
    std::uint16_t port = 0;  // the port it listens on
};

std::expected<TcpListener, std::error_code> listen_tcp(std::uint16_t port, bool every_interface);

// The next client waiting, within `timeout_ms` (std::errc::timed_out after it).
std::expected<TcpStream, std::error_code> accept_tcp(TcpListener& listener, int timeout_ms);

// A UDP socket bound to a port on every IPv4 interface, broadcasts included.
// It has no way to send: a listener never answers.
struct UdpListener {
    NetSocket socket;
    std::uint16_t port = 0;  // the port it is bound to
};

std::expected<UdpListener, std::error_code> bind_udp(std::uint16_t port);

struct Datagram {
    std::size_t size = 0;  // bytes placed in the buffer
    SocketAddress from;
};

// The next datagram into `buffer`, within net_read_timeout_ms (std::errc::timed_out
// after it). A datagram longer than the buffer fails with std::errc::message_size.
std::expected<Datagram, std::error_code> receive_datagram(UdpListener& listener,
                                                          std::span<char> buffer);

// A UDP socket that sends to one host and port (a broadcast address too).
struct UdpSender {
    NetSocket socket;
};

std::expected<UdpSender, std::error_code> open_udp_sender(const std::string& host,
                                                          std::uint16_t port);
std::expected<void, std::error_code> send_datagram(UdpSender& sender, std::string_view bytes);

}  // namespace korvalin
