#pragma once
// Where the receiver's sentences come from: a serial port by its name, or a
// network source typed as "tcp://HOST:PORT" (a client of a server that sends
// sentences) or "udp://:PORT" (a listener for datagrams sent to this port).
// By custom NMEA multiplexers and gateways publish on TCP or UDP port 10110.

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

namespace korvalin {

inline constexpr std::size_t max_host_name_bytes = 253;  // the longest DNS name, RFC 1035

enum class NetProtocol { Tcp, Udp };

struct NetworkSource {
    NetProtocol protocol = NetProtocol::Tcp;
    std::string host;  // Tcp: a name, an IPv4 address or an IPv6 one without brackets; Udp: empty
    std::uint16_t port = 0;  // 1..65535
    friend bool operator==(const NetworkSource&, const NetworkSource&) = default;
};

// True when `source` names a network source rather than a serial port: it
// begins with "tcp://" or "udp://" (any case), valid or not.
bool is_network_source(std::string_view source);

// The network source `text` names, or the operator's text for what is wrong
// with it. Requires: is_network_source(text).
std::expected<NetworkSource, std::string> parse_network_source(std::string_view text);

// "tcp://gateway.local:10110", "tcp://[fe80::1]:10110", "udp://:10110".
std::string network_source_text(const NetworkSource& source);

// How a connection is named to the operator: a serial port with its baud rate
// ("COM3 @ 4800"), a network source alone, which has no baud rate.
std::string source_with_baud(std::string_view source, std::uint32_t baud_rate);

}  // namespace korvalin
