#pragma once
// Receivers on the network: a TCP client and a UDP listener, each a reader
// thread feeding the same queue as a serial port (SerialChannel), through the
// same line cutter, so the frame drains, logs and judges them alike.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "gnss/receiver_source.h"
#include "gnss/serial_link.h"

namespace korvalin {

inline constexpr std::size_t udp_max_datagram_bytes = 16384;  // ~200 sentences; larger is dropped
// A server gone is tried again this often: soon enough to take back a gateway
// that restarted, seldom enough not to hammer one that refuses.
inline constexpr auto net_reconnect_interval = std::chrono::seconds(3);
// A receiver sends every second; a connection silent this long is taken for
// half-open (the other end restarted without closing it) and made anew.
inline constexpr auto net_stall_limit = std::chrono::seconds(20);

// True for what a datagram may hold: a sentence beginning with '$' (or '!' for
// encapsulated ones) in printable ASCII, as NMEA 0183 defines its characters.
bool looks_like_nmea_line(std::string_view line);

// Tcp: connects to the host, resolved on the reader thread, and cuts the stream
// into lines. A connection that cannot be made, is closed by the server, fails
// or brings nothing for net_stall_limit is made again, at most once every
// net_reconnect_interval, until the receiving end is dropped; Lost from the
// first failed attempt until it connects.
// Udp: binds the port on every IPv4 interface (retried like a connection until
// it binds) and never sends. Each datagram is cut into lines on its own: its
// end ends its last line, which is never joined to the next datagram's text
// (that may come from another sender). A datagram with anything that is not an
// NMEA line, or longer than udp_max_datagram_bytes, is dropped whole and said
// so. Silence is left to the verdict.
SerialReceiver open_network_reader(const NetworkSource& source);

// The reader for what the operator chose: a network source by its text, else
// the serial port of that name at `baud_rate`. A network source that does not
// parse is reported like a port that cannot be opened, and the reader ends.
SerialReceiver open_receiver_reader(const std::string& source, std::uint32_t baud_rate);

}  // namespace korvalin
