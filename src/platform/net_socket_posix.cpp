/*
 * Implements TCP and UDP endpoints over POSIX descriptors, each wrapped in a NetSocket from the
 * moment it is created, so an early error return closes it. Addresses from resolve_tcp_host go to
 * connect_tcp one at a time; the stream that comes back is then used by read_stream and
 * send_stream. Calls that may have to wait for the peer first poll in wait_for, which turns a
 * silent peer into timed_out. Failures travel as error_code values: errno in the system category,
 * look-up failures in the resolver's own.
 */
#include "platform/net_socket.h"

#include <cerrno>
#include <cstring>
#include <utility>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <fmt/format.h>

namespace korvalin {

namespace {

// Reads errno, so call it straight after the failed call. In a return statement it runs before the
// local NetSocket is destroyed, whose close could overwrite errno.
std::error_code last_error() {
    return {errno, std::system_category()};
}

// getaddrinfo's own error numbers, with the resolver's texts.
class ResolverCategory : public std::error_category {
  public:
    const char* name() const noexcept override { return "resolver"; }
    std::string message(int value) const override { return ::gai_strerror(value); }
};

std::error_code resolver_error(int value) {
    // EAI_SYSTEM only says that a system call failed; the cause is in errno.
    if (value == EAI_SYSTEM) return last_error();
    // An error_code keeps a pointer to its category and compares categories by address, so there
    // must be one object that outlives every error made here.
    static const ResolverCategory category;
    return {value, category};
}

int fd_of(const NetSocket& socket) {
    return static_cast<int>(socket.handle());
}

// Takes ownership of a fresh descriptor. A failed call's negative result becomes invalid_handle,
// so callers test is_open() and the destructor has nothing to close.
NetSocket own(int fd) {
    return NetSocket(fd < 0 ? NetSocket::invalid_handle : static_cast<std::uintptr_t>(fd));
}

// Waits until `fd` is ready for `events`; false when the time-out passed first.
std::expected<bool, std::error_code> wait_for(int fd, short events, int timeout_ms) {
    pollfd waiting{fd, events, 0};
    int ready = 0;
    do {
        ready = ::poll(&waiting, 1, timeout_ms);
    } while (ready < 0 && errno == EINTR);
    if (ready < 0) return std::unexpected(last_error());
    // poll also reports errors and hang-ups that were not asked for, and they count as ready here.
    // The caller's next recv or SO_ERROR query then tells what happened.
    return ready > 0;
}

std::expected<void, std::error_code> set_non_blocking(int fd) {
    // F_SETFL replaces the whole set of flags, so the present ones are read first and kept.
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags | O_NONBLOCK) != 0) {
        return std::unexpected(last_error());
    }
    return {};
}

std::expected<void, std::error_code> set_option(int fd, int level, int option) {
    const int on = 1;
    if (::setsockopt(fd, level, option, &on, sizeof(on)) != 0) return std::unexpected(last_error());
    return {};
}

// The port the system gave the socket, in host byte order; needed after binding to port 0. Gives 0
// when the address can't be read.
std::uint16_t bound_port(int fd) {
    sockaddr_storage address{};
    socklen_t size = sizeof(address);
    if (::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) != 0) return 0;
    if (address.ss_family == AF_INET6) {
        return ntohs(reinterpret_cast<const sockaddr_in6&>(address).sin6_port);
    }
    return ntohs(reinterpret_cast<const sockaddr_in&>(address).sin_port);
}

// Takes host byte order and stores network order: port 10110 (0x277E) is laid out as the bytes 27
// 7E.
sockaddr_in ipv4_address(std::uint32_t host, std::uint16_t port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(host);
    address.sin_port = htons(port);
    return address;
}

}  // namespace

// The source is left with invalid_handle, so exactly one of the two objects closes the descriptor.
NetSocket::NetSocket(NetSocket&& other) noexcept
    : handle_(std::exchange(other.handle_, invalid_handle)) {}

NetSocket& NetSocket::operator=(NetSocket&& other) noexcept {
    // Without this test, moving a socket onto itself would close the descriptor and then keep its
    // number.
    if (this != &other) {
        if (is_open()) ::close(fd_of(*this));
        handle_ = std::exchange(other.handle_, invalid_handle);
    }
    return *this;
}

NetSocket::~NetSocket() {
    if (is_open()) ::close(fd_of(*this));
}

std::string socket_address_text(const SocketAddress& address) {
    char host[NI_MAXHOST] = {};
    char port[NI_MAXSERV] = {};
    // The numeric flags keep this from asking a name server. An address that was never filled in
    // (size 0) fails and shows as "?".
    if (::getnameinfo(reinterpret_cast<const sockaddr*>(address.bytes.data()),
                      static_cast<socklen_t>(address.size), host, sizeof(host), port, sizeof(port),
                      NI_NUMERICHOST | NI_NUMERICSERV) != 0) {
        return "?";
    }
    // Only IPv6 text contains colons; the brackets keep them apart from the one before the port.
    const bool ipv6 = std::strchr(host, ':') != nullptr;
    return ipv6 ? fmt::format("[{}]:{}", host, port) : fmt::format("{}:{}", host, port);
}

std::expected<std::vector<SocketAddress>, std::error_code> resolve_tcp_host(const std::string& host,
                                                                            std::uint16_t port) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    // Without a socket type the resolver would list the same address once for each type.
    hints.ai_socktype = SOCK_STREAM;
    // AI_ADDRCONFIG leaves out address families this computer has no address for.
    hints.ai_flags = AI_NUMERICSERV | AI_ADDRCONFIG;
    addrinfo* found = nullptr;
    const std::string service = std::to_string(port);
    if (const int failed = ::getaddrinfo(host.c_str(), service.c_str(), &hints, &found)) {
        return std::unexpected(resolver_error(failed));
    }
    std::vector<SocketAddress> addresses;
    for (const addrinfo* entry = found; entry; entry = entry->ai_next) {
        SocketAddress address;
        if (entry->ai_addrlen > address.bytes.size()) continue;
        std::memcpy(address.bytes.data(), entry->ai_addr, entry->ai_addrlen);
        address.size = entry->ai_addrlen;
        addresses.push_back(address);
    }
    ::freeaddrinfo(found);
    return addresses;
}

std::expected<std::size_t, std::error_code> read_stream(TcpStream& stream, std::span<char> buffer) {
    const int fd = fd_of(stream.socket);
    // The wait is done here because an accepted stream is blocking, and recv alone could wait
    // without limit.
    const auto ready = wait_for(fd, POLLIN, net_read_timeout_ms);
    if (!ready) return std::unexpected(ready.error());
    if (!*ready) return std::unexpected(std::make_error_code(std::errc::timed_out));
    ssize_t got = 0;
    do {
        got = ::recv(fd, buffer.data(), buffer.size(), 0);
    } while (got < 0 && errno == EINTR);
    if (got < 0) return std::unexpected(last_error());
    return static_cast<std::size_t>(got);
}

std::expected<std::size_t, std::error_code> send_stream(TcpStream& stream, std::string_view bytes) {
    // A peer gone must not end the process with SIGPIPE.
    const ssize_t sent =
        ::send(fd_of(stream.socket), bytes.data(), bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    // A full buffer is no error. The stream may also take part of the data: of 1000 bytes it may
    // accept 400, and the caller must offer the other 600 again.
    if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return 0;
    if (sent < 0) return std::unexpected(last_error());
    return static_cast<std::size_t>(sent);
}

std::expected<TcpStream, std::error_code> connect_tcp(const SocketAddress& address) {
    const auto* target = reinterpret_cast<const sockaddr*>(address.bytes.data());
    TcpStream stream{own(::socket(target->sa_family, SOCK_STREAM | SOCK_CLOEXEC, 0))};
    if (!stream.socket.is_open()) return std::unexpected(last_error());
    const int fd = fd_of(stream.socket);
    // Must come before connect, which would otherwise wait for as long as the system's own
    // time-out. The stream stays non-blocking afterwards.
    if (auto done = set_non_blocking(fd); !done) return std::unexpected(done.error());
    // EINPROGRESS is the usual answer of a non-blocking connect: the handshake goes on while
    // wait_for waits.
    if (::connect(fd, target, static_cast<socklen_t>(address.size)) != 0 && errno != EINPROGRESS) {
        return std::unexpected(last_error());
    }
    const auto ready = wait_for(fd, POLLOUT, net_connect_timeout_ms);
    if (!ready) return std::unexpected(ready.error());
    if (!*ready) return std::unexpected(std::make_error_code(std::errc::timed_out));
    // The socket becomes writable when the attempt fails as well as when it succeeds. SO_ERROR
    // tells which: 0 when connected, otherwise the errno value, such as ECONNREFUSED.
    int failure = 0;
    socklen_t size = sizeof(failure);
    if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &failure, &size) != 0) {
        return std::unexpected(last_error());
    }
    if (failure != 0) return std::unexpected(std::error_code(failure, std::system_category()));
    // A gateway that restarted leaves a connection that never delivers again.
    if (auto done = set_option(fd, SOL_SOCKET, SO_KEEPALIVE); !done) {
        return std::unexpected(done.error());
    }
    return stream;
}

std::expected<TcpListener, std::error_code> listen_tcp(std::uint16_t port, bool every_interface) {
    TcpListener listener{own(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0))};
    if (!listener.socket.is_open()) return std::unexpected(last_error());
    const int fd = fd_of(listener.socket);
    // A server started again at once finds its port still held by the old connections.
    if (auto done = set_option(fd, SOL_SOCKET, SO_REUSEADDR); !done) {
        return std::unexpected(done.error());
    }
    const sockaddr_in address = ipv4_address(every_interface ? INADDR_ANY : INADDR_LOOPBACK, port);
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0 ||
        ::listen(fd, SOMAXCONN) != 0) {
        return std::unexpected(last_error());
    }
    // Asked from the system rather than copied from the argument, since port 0 lets the system
    // choose.
    listener.port = bound_port(fd);
    return listener;
}

std::expected<TcpStream, std::error_code> accept_tcp(TcpListener& listener, int timeout_ms) {
    const int fd = fd_of(listener.socket);
    const auto ready = wait_for(fd, POLLIN, timeout_ms);
    if (!ready) return std::unexpected(ready.error());
    if (!*ready) return std::unexpected(std::make_error_code(std::errc::timed_out));
    // Close-on-exec is not inherited from the listener, so it is asked for again.
    TcpStream stream{own(::accept4(fd, nullptr, nullptr, SOCK_CLOEXEC))};
    if (!stream.socket.is_open()) return std::unexpected(last_error());
    return stream;
}

std::expected<UdpListener, std::error_code> bind_udp(std::uint16_t port) {
    UdpListener listener{own(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0))};
    if (!listener.socket.is_open()) return std::unexpected(last_error());
    const int fd = fd_of(listener.socket);
    const sockaddr_in address = ipv4_address(INADDR_ANY, port);
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0) {
        return std::unexpected(last_error());
    }
    listener.port = bound_port(fd);
    return listener;
}

std::expected<Datagram, std::error_code> receive_datagram(UdpListener& listener,
                                                          std::span<char> buffer) {
    const int fd = fd_of(listener.socket);
    const auto ready = wait_for(fd, POLLIN, net_read_timeout_ms);
    if (!ready) return std::unexpected(ready.error());
    if (!*ready) return std::unexpected(std::make_error_code(std::errc::timed_out));
    Datagram datagram;
    // In: the room for the sender's address. Out: the length actually written, which becomes
    // from.size.
    socklen_t from_size = static_cast<socklen_t>(datagram.from.bytes.size());
    ssize_t got = 0;
    do {
        // MSG_TRUNC: the datagram's own length, also when the buffer held less.
        got = ::recvfrom(fd, buffer.data(), buffer.size(), MSG_TRUNC,
                         reinterpret_cast<sockaddr*>(datagram.from.bytes.data()), &from_size);
    } while (got < 0 && errno == EINTR);
    if (got < 0) return std::unexpected(last_error());
    // With a 1024-byte buffer and a 1500-byte datagram, got is 1500 and the call fails. The
    // datagram has been taken off the queue by then, so its tail can't be read later. An empty
    // datagram succeeds with size 0.
    if (static_cast<std::size_t>(got) > buffer.size()) {
        return std::unexpected(std::make_error_code(std::errc::message_size));
    }
    datagram.size = static_cast<std::size_t>(got);
    datagram.from.size = from_size;
    return datagram;
}

std::expected<UdpSender, std::error_code> open_udp_sender(const std::string& host,
                                                          std::uint16_t port) {
    addrinfo hints{};
    // The socket below is IPv4, so only IPv4 addresses are asked for; the first one found is used.
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_DGRAM;
    hints.ai_flags = AI_NUMERICSERV;
    addrinfo* found = nullptr;
    const std::string service = std::to_string(port);
    if (const int failed = ::getaddrinfo(host.c_str(), service.c_str(), &hints, &found)) {
        return std::unexpected(resolver_error(failed));
    }
    UdpSender sender{own(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0))};
    std::error_code failure;
    // The order matters: connecting to a broadcast address is refused until SO_BROADCAST is set.
    // Connecting a UDP socket sends nothing; it fixes the destination, so send_datagram needs no
    // address. The chain stops at the first failing step, which leaves that step's errno for
    // last_error.
    if (!sender.socket.is_open() || !set_option(fd_of(sender.socket), SOL_SOCKET, SO_BROADCAST) ||
        ::connect(fd_of(sender.socket), found->ai_addr, found->ai_addrlen) != 0) {
        failure = last_error();
    }
    ::freeaddrinfo(found);
    // Tested after freeaddrinfo so that the list is released on both paths; the error was saved
    // before that call could change errno.
    if (failure) return std::unexpected(failure);
    return sender;
}

std::expected<void, std::error_code> send_datagram(UdpSender& sender, std::string_view bytes) {
    // A datagram goes out whole or not at all, so there is no partial count to return. On a
    // connected UDP socket, an error here can stem from an earlier datagram that the host refused.
    if (::send(fd_of(sender.socket), bytes.data(), bytes.size(), MSG_NOSIGNAL) < 0) {
        return std::unexpected(last_error());
    }
    return {};
}

}  // namespace korvalin
