/*
 * Implements TCP and UDP sockets over Winsock, with failures returned as std::error_code values
 * instead of being thrown. new_socket starts Winsock on first use and hands the raw handle
 * straight to a NetSocket, so an early return on a later failed step also closes the socket.
 * Connecting, accepting and reading first wait in wait_for, which turns a silent peer into
 * std::errc::timed_out. TCP streams leave connect_tcp and accept_tcp in non-blocking mode, and
 * send_stream depends on that. Addresses travel as raw sockaddr bytes from resolve_tcp_host to
 * connect_tcp, and from receive_datagram to socket_address_text.
 */
#include "platform/net_socket.h"

#include <winsock2.h>
#include <ws2tcpip.h>

#include <algorithm>
#include <cstring>
#include <utility>

#include <fmt/format.h>

namespace korvalin {

namespace {

// Call it right after the failing call: the next Winsock call on this thread may overwrite the
// stored error.
std::error_code last_error() {
    return {WSAGetLastError(), std::system_category()};
}

// Winsock is started once for the process and never stopped: reader threads
// live until the process ends.
std::expected<void, std::error_code> start_winsock() {
    // The static's initialiser runs once even when several threads arrive together. A failed start
    // is remembered too, so later calls report the same error without trying again. WSAStartup
    // returns its error directly, since WSAGetLastError cannot be relied on before Winsock is up.
    static const int started = [] {
        WSADATA data{};
        return WSAStartup(MAKEWORD(2, 2), &data);
    }();
    if (started != 0) return std::unexpected(std::error_code(started, std::system_category()));
    return {};
}

SOCKET socket_of(const NetSocket& socket) {
    return static_cast<SOCKET>(socket.handle());
}

// Takes ownership of a raw handle. INVALID_SOCKET is passed through as well: new_socket and
// accept_tcp wrap the result first and then ask is_open() whether the call succeeded.
NetSocket own(SOCKET socket) {
    return NetSocket(static_cast<std::uintptr_t>(socket));
}

std::expected<NetSocket, std::error_code> new_socket(int family, int type) {
    if (auto started = start_winsock(); !started) return std::unexpected(started.error());
    // WSA_FLAG_NO_HANDLE_INHERIT keeps child processes from inheriting the socket, which would
    // otherwise hold the connection or port open after this process closes it.
    NetSocket socket = own(::WSASocketW(family, type, 0, nullptr, 0, WSA_FLAG_NO_HANDLE_INHERIT));
    if (!socket.is_open()) return std::unexpected(last_error());
    return socket;
}

// Splits milliseconds into whole seconds and the remaining microseconds: 1500 gives {1, 500000}.
timeval as_timeval(int timeout_ms) {
    return {timeout_ms / 1000, (timeout_ms % 1000) * 1000};
}

// Waits until `socket` can be read (or, with `for_connect`, until a connection
// attempt ends either way); false when the time-out passed first.
std::expected<bool, std::error_code> wait_for(SOCKET socket, bool for_connect, int timeout_ms) {
    // With `for_connect`, `ready` is passed as the write set, because a finished connection shows
    // up as writable; otherwise it is the read set. Winsock ignores select's first argument.
    fd_set ready;
    fd_set failed;
    FD_ZERO(&ready);
    FD_ZERO(&failed);
    FD_SET(socket, &ready);
    FD_SET(socket, &failed);
    timeval timeout = as_timeval(timeout_ms);
    // A failed connection attempt is signalled in the exception set.
    const int count = ::select(0, for_connect ? nullptr : &ready, for_connect ? &ready : nullptr,
                               for_connect ? &failed : nullptr, &timeout);
    if (count == SOCKET_ERROR) return std::unexpected(last_error());
    // In the connecting case true does not mean connected, as the count includes the exception
    // set. connect_tcp reads SO_ERROR afterwards to tell the two apart.
    return count > 0;
}

std::expected<void, std::error_code> set_non_blocking(SOCKET socket) {
    u_long on = 1;
    if (::ioctlsocket(socket, FIONBIO, &on) != 0) return std::unexpected(last_error());
    return {};
}

// Switches on a boolean socket option. The exclusive-bind option must be set before bind to have
// an effect, so the callers do that first.
std::expected<void, std::error_code> set_option(SOCKET socket, int level, int option) {
    const BOOL on = TRUE;
    if (::setsockopt(socket, level, option, reinterpret_cast<const char*>(&on), sizeof(on)) != 0) {
        return std::unexpected(last_error());
    }
    return {};
}

// Finds the port the socket really has, which matters when port 0 was requested and the system
// picked one. Returns 0 when the address cannot be read.
std::uint16_t bound_port(SOCKET socket) {
    sockaddr_storage address{};
    int size = sizeof(address);
    if (::getsockname(socket, reinterpret_cast<sockaddr*>(&address), &size) != 0) return 0;
    if (address.ss_family == AF_INET6) {
        return ntohs(reinterpret_cast<const sockaddr_in6&>(address).sin6_port);
    }
    return ntohs(reinterpret_cast<const sockaddr_in&>(address).sin_port);
}

// Takes host and port in host byte order and stores both in network order: INADDR_LOOPBACK,
// 0x7F000001, becomes the bytes 127, 0, 0, 1.
sockaddr_in ipv4_address(std::uint32_t host, std::uint16_t port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(host);
    address.sin_port = htons(port);
    return address;
}

// On success the caller owns the returned list and must release it with freeaddrinfo.
std::expected<addrinfo*, std::error_code> look_up(const std::string& host, std::uint16_t port,
                                                  int family, int type) {
    if (auto started = start_winsock(); !started) return std::unexpected(started.error());
    addrinfo hints{};
    hints.ai_family = family;
    hints.ai_socktype = type;
    // The service is already a decimal port such as "8080", so no service name lookup is wanted.
    hints.ai_flags = AI_NUMERICSERV;
    addrinfo* found = nullptr;
    const std::string service = std::to_string(port);
    // getaddrinfo returns a Winsock error number, which the system's texts cover.
    if (const int failed = ::getaddrinfo(host.c_str(), service.c_str(), &hints, &found)) {
        return std::unexpected(std::error_code(failed, std::system_category()));
    }
    return found;
}

}  // namespace

// The source is left with invalid_handle, so its destructor does not close the socket that has
// moved here.
NetSocket::NetSocket(NetSocket&& other) noexcept
    : handle_(std::exchange(other.handle_, invalid_handle)) {}

NetSocket& NetSocket::operator=(NetSocket&& other) noexcept {
    if (this != &other) {
        // The socket held so far is closed before the new handle replaces it, or it would leak.
        // The self-assignment check keeps this from closing the very handle being kept.
        if (is_open()) ::closesocket(socket_of(*this));
        handle_ = std::exchange(other.handle_, invalid_handle);
    }
    return *this;
}

NetSocket::~NetSocket() {
    if (is_open()) ::closesocket(socket_of(*this));
}

std::string socket_address_text(const SocketAddress& address) {
    char host[NI_MAXHOST] = {};
    char port[NI_MAXSERV] = {};
    // The numeric flags make this plain formatting without a reverse DNS query, so it does not
    // wait on the network.
    if (::getnameinfo(reinterpret_cast<const sockaddr*>(address.bytes.data()),
                      static_cast<socklen_t>(address.size), host, sizeof(host), port, sizeof(port),
                      NI_NUMERICHOST | NI_NUMERICSERV) != 0) {
        return "?";
    }
    const bool ipv6 = std::strchr(host, ':') != nullptr;
    return ipv6 ? fmt::format("[{}]:{}", host, port) : fmt::format("{}:{}", host, port);
}

// Copies the addresses out of the system's list, in its order, so that the list can be freed here.
// AF_UNSPEC allows both IPv4 and IPv6 results.
std::expected<std::vector<SocketAddress>, std::error_code> resolve_tcp_host(const std::string& host,
                                                                            std::uint16_t port) {
    auto found = look_up(host, port, AF_UNSPEC, SOCK_STREAM);
    if (!found) return std::unexpected(found.error());
    std::vector<SocketAddress> addresses;
    for (const addrinfo* entry = *found; entry; entry = entry->ai_next) {
        SocketAddress address;
        // An address too large for the fixed byte array is left out, so the result can hold fewer
        // entries than the lookup found.
        if (entry->ai_addrlen > address.bytes.size()) continue;
        std::memcpy(address.bytes.data(), entry->ai_addr, entry->ai_addrlen);
        address.size = entry->ai_addrlen;
        addresses.push_back(address);
    }
    ::freeaddrinfo(*found);
    return addresses;
}

// Returns whatever has arrived, up to the buffer's size, not a full buffer. With a non-empty
// buffer, 0 means the peer has closed its sending side; silence is reported as timed_out instead.
std::expected<std::size_t, std::error_code> read_stream(TcpStream& stream, std::span<char> buffer) {
    const SOCKET socket = socket_of(stream.socket);
    const auto ready = wait_for(socket, false, net_read_timeout_ms);
    if (!ready) return std::unexpected(ready.error());
    if (!*ready) return std::unexpected(std::make_error_code(std::errc::timed_out));
    // recv takes an int length, so the request is capped at 1 << 30, which fits.
    const int wanted = static_cast<int>(std::min<std::size_t>(buffer.size(), 1 << 30));
    const int got = ::recv(socket, buffer.data(), wanted, 0);
    if (got == SOCKET_ERROR) return std::unexpected(last_error());
    return static_cast<std::size_t>(got);
}

// Returns how many bytes Winsock accepted, which may be fewer than given; the caller has to send
// the rest itself.
std::expected<std::size_t, std::error_code> send_stream(TcpStream& stream, std::string_view bytes) {
    const int wanted = static_cast<int>(std::min<std::size_t>(bytes.size(), 1 << 30));
    const int sent = ::send(socket_of(stream.socket), bytes.data(), wanted, 0);
    // A full send buffer is not an error: 0 tells the caller that nothing was taken and the same
    // bytes can be offered again later.
    if (sent == SOCKET_ERROR && WSAGetLastError() == WSAEWOULDBLOCK) return 0;
    if (sent == SOCKET_ERROR) return std::unexpected(last_error());
    return static_cast<std::size_t>(sent);
}

// Tries just the one address given. The socket is made non-blocking before connect, so that the
// wait is bounded by net_connect_timeout_ms and not by the system's own, longer limit.
std::expected<TcpStream, std::error_code> connect_tcp(const SocketAddress& address) {
    const auto* target = reinterpret_cast<const sockaddr*>(address.bytes.data());
    auto socket = new_socket(target->sa_family, SOCK_STREAM);
    if (!socket) return std::unexpected(socket.error());
    TcpStream stream{std::move(*socket)};
    const SOCKET handle = socket_of(stream.socket);
    if (auto done = set_non_blocking(handle); !done) return std::unexpected(done.error());
    // On a non-blocking socket WSAEWOULDBLOCK means that the attempt is under way; any other error
    // ends it here.
    if (::connect(handle, target, static_cast<int>(address.size)) != 0 &&
        WSAGetLastError() != WSAEWOULDBLOCK) {
        return std::unexpected(last_error());
    }
    const auto ready = wait_for(handle, true, net_connect_timeout_ms);
    if (!ready) return std::unexpected(ready.error());
    if (!*ready) return std::unexpected(std::make_error_code(std::errc::timed_out));
    // SO_ERROR holds the outcome of the finished attempt: 0 when connected, otherwise the reason,
    // such as a refused connection.
    int failure = 0;
    int size = sizeof(failure);
    if (::getsockopt(handle, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&failure), &size) != 0) {
        return std::unexpected(last_error());
    }
    if (failure != 0) return std::unexpected(std::error_code(failure, std::system_category()));
    // A gateway that restarted leaves a connection that never delivers again.
    if (auto done = set_option(handle, SOL_SOCKET, SO_KEEPALIVE); !done) {
        return std::unexpected(done.error());
    }
    return stream;
}

// Listens on IPv4 only, on loopback unless `every_interface` is set. With port 0 the system
// chooses, and listener.port tells which port it was.
std::expected<TcpListener, std::error_code> listen_tcp(std::uint16_t port, bool every_interface) {
    auto socket = new_socket(AF_INET, SOCK_STREAM);
    if (!socket) return std::unexpected(socket.error());
    TcpListener listener{std::move(*socket)};
    const SOCKET handle = socket_of(listener.socket);
    // SO_REUSEADDR would let another program take the port over on Windows.
    if (auto done = set_option(handle, SOL_SOCKET, SO_EXCLUSIVEADDRUSE); !done) {
        return std::unexpected(done.error());
    }
    const sockaddr_in address = ipv4_address(every_interface ? INADDR_ANY : INADDR_LOOPBACK, port);
    if (::bind(handle, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0 ||
        ::listen(handle, SOMAXCONN) != 0) {
        return std::unexpected(last_error());
    }
    listener.port = bound_port(handle);
    return listener;
}

// Waits up to `timeout_ms` for a client. A time-out leaves the listener usable, so a caller can
// look at other work between calls.
std::expected<TcpStream, std::error_code> accept_tcp(TcpListener& listener, int timeout_ms) {
    const SOCKET handle = socket_of(listener.socket);
    const auto ready = wait_for(handle, false, timeout_ms);
    if (!ready) return std::unexpected(ready.error());
    if (!*ready) return std::unexpected(std::make_error_code(std::errc::timed_out));
    TcpStream stream{own(::accept(handle, nullptr, nullptr))};
    if (!stream.socket.is_open()) return std::unexpected(last_error());
    // send_stream must not wait for a slow client.
    if (auto done = set_non_blocking(socket_of(stream.socket)); !done) {
        return std::unexpected(done.error());
    }
    return stream;
}

std::expected<UdpListener, std::error_code> bind_udp(std::uint16_t port) {
    auto socket = new_socket(AF_INET, SOCK_DGRAM);
    if (!socket) return std::unexpected(socket.error());
    UdpListener listener{std::move(*socket)};
    const SOCKET handle = socket_of(listener.socket);
    // Without it another program could bind the same port and take our datagrams.
    if (auto done = set_option(handle, SOL_SOCKET, SO_EXCLUSIVEADDRUSE); !done) {
        return std::unexpected(done.error());
    }
    const sockaddr_in address = ipv4_address(INADDR_ANY, port);
    if (::bind(handle, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0) {
        return std::unexpected(last_error());
    }
    listener.port = bound_port(handle);
    return listener;
}

// Receives one datagram and records its sender in `from`. A size of 0 is a valid empty datagram,
// not an end of input.
std::expected<Datagram, std::error_code> receive_datagram(UdpListener& listener,
                                                          std::span<char> buffer) {
    const SOCKET handle = socket_of(listener.socket);
    const auto ready = wait_for(handle, false, net_read_timeout_ms);
    if (!ready) return std::unexpected(ready.error());
    if (!*ready) return std::unexpected(std::make_error_code(std::errc::timed_out));
    Datagram datagram;
    // Goes in as the room for the sender's address and comes back as the length actually written.
    int from_size = static_cast<int>(datagram.from.bytes.size());
    const int wanted = static_cast<int>(std::min<std::size_t>(buffer.size(), 1 << 30));
    const int got = ::recvfrom(handle, buffer.data(), wanted, 0,
                               reinterpret_cast<sockaddr*>(datagram.from.bytes.data()), &from_size);
    // The datagram was larger than the buffer. Winsock has filled the buffer and dropped the
    // remainder, so the cut-off message is reported as an error and not passed on as whole.
    if (got == SOCKET_ERROR && WSAGetLastError() == WSAEMSGSIZE) {
        return std::unexpected(std::make_error_code(std::errc::message_size));
    }
    if (got == SOCKET_ERROR) return std::unexpected(last_error());
    datagram.size = static_cast<std::size_t>(got);
    datagram.from.size = static_cast<std::size_t>(from_size);
    return datagram;
}

// Resolves to IPv4 and uses the first address found. connect on a UDP socket sends nothing; it
// fixes the destination, so send_datagram needs no address.
std::expected<UdpSender, std::error_code> open_udp_sender(const std::string& host,
                                                          std::uint16_t port) {
    auto found = look_up(host, port, AF_INET, SOCK_DGRAM);
    if (!found) return std::unexpected(found.error());
    auto socket = new_socket(AF_INET, SOCK_DGRAM);
    std::error_code failure;
    if (!socket) {
        failure = socket.error();
    } else if (!set_option(socket_of(*socket), SOL_SOCKET, SO_BROADCAST) ||
               ::connect(socket_of(*socket), (*found)->ai_addr,
                         static_cast<int>((*found)->ai_addrlen)) != 0) {
        // Saved before freeaddrinfo runs, which could change the thread's last error. The list is
        // then freed on success and failure alike.
        failure = last_error();
    }
    ::freeaddrinfo(*found);
    if (failure) return std::unexpected(failure);
    return UdpSender{std::move(*socket)};
}

// Each call sends `bytes` as one datagram to the destination fixed by open_udp_sender. Success
// means that the system took it, not that it arrived.
std::expected<void, std::error_code> send_datagram(UdpSender& sender, std::string_view bytes) {
    if (::send(socket_of(sender.socket), bytes.data(), static_cast<int>(bytes.size()), 0) ==
        SOCKET_ERROR) {
        return std::unexpected(last_error());
    }
    return {};
}

}  // namespace korvalin
