/*
 * Recognises, parses and writes back the text form of a network source. The parser tells the
 * protocol by the scheme, splits the rest into views of host and port, then checks the port before
 * the host, and the first failure comes back as text for the operator. It expects its caller to
 * have asked is_network_source first, since text without the tcp scheme is taken for udp. The
 * functions share no state.
 */
#include "gnss/receiver_source.h"

#include <algorithm>
#include <charconv>

#include <fmt/format.h>

namespace korvalin {

namespace {

// Both schemes must stay lower case, as the prefix comparison folds just the other side, and
// equally long, as the parser cuts either one off by the length of this one.
constexpr std::string_view tcp_scheme = "tcp://";
constexpr std::string_view udp_scheme = "udp://";
constexpr std::string_view form_text =
    "Сетевой источник пишется как tcp://ХОСТ:ПОРТ или udp://:ПОРТ";
constexpr std::string_view port_text = "Порт сетевого источника — число от 1 до 65535";
constexpr std::string_view udp_host_text =
    "Для udp:// хост не пишется: udp://:ПОРТ слушает этот порт на всех сетях компьютера";

bool starts_with_ignoring_case(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() &&
           std::ranges::equal(text.substr(0, prefix.size()), prefix, [](char a, char b) {
               return (a >= 'A' && a <= 'Z' ? static_cast<char>(a - 'A' + 'a') : a) == b;
           });
}

// The whole text has to be digits: from_chars takes no sign or leading space, and stopping early,
// as at the "x" of "80x", fails the end check. "70000" parses but fails the range check.
std::expected<std::uint16_t, std::string> parse_port(std::string_view digits) {
    unsigned value = 0;
    const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (digits.empty() || ec != std::errc() || end != digits.data() + digits.size() ||
        !(value >= 1 && value <= 65535)) {
        return std::unexpected(std::string(port_text));
    }
    return static_cast<std::uint16_t>(value);
}

// Letters, digits and the marks of names and addresses; nothing that could
// hide another request (white space, '/', '@', control bytes).
bool is_host_char(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
           c == '-' || c == '_' || c == ':' || c == '%';
}

// Views into the text being parsed, valid while that text lives; the parser copies the host before
// it returns.
struct HostAndPort {
    std::string_view host;
    std::string_view port;
};

// "host:port" or "[v6 address]:port"
std::expected<HostAndPort, std::string> split_host_and_port(std::string_view rest) {
    if (rest.starts_with('[')) {
        const std::size_t close = rest.find(']');
        // For "[fe80::1]:10110" close is 8, so the host is the 7 characters from index 1 and the
        // port starts at index 10. If ']' ends the text, the substr is empty and the form is
        // refused.
        if (close == std::string_view::npos || rest.substr(close + 1, 1) != ":") {
            return std::unexpected(std::string(form_text));
        }
        return HostAndPort{rest.substr(1, close - 1), rest.substr(close + 2)};
    }
    // The last colon separates the port, so "fe80::1:80" gives the host "fe80::1", which the colon
    // check below refuses. ":10110" gives an empty host, the form udp needs.
    const std::size_t colon = rest.rfind(':');
    if (colon == std::string_view::npos) return std::unexpected(std::string(form_text));
    const std::string_view host = rest.substr(0, colon);
    if (host.contains(':')) return std::unexpected(std::string(form_text));  // v6 needs brackets
    return HostAndPort{host, rest.substr(colon + 1)};
}

}  // namespace

bool is_network_source(std::string_view source) {
    return starts_with_ignoring_case(source, tcp_scheme) ||
           starts_with_ignoring_case(source, udp_scheme);
}

std::expected<NetworkSource, std::string> parse_network_source(std::string_view text) {
    NetworkSource source;
    source.protocol =
        starts_with_ignoring_case(text, tcp_scheme) ? NetProtocol::Tcp : NetProtocol::Udp;
    const auto parts = split_host_and_port(text.substr(tcp_scheme.size()));
    if (!parts) return std::unexpected(parts.error());
    const auto port = parse_port(parts->port);
    if (!port) return std::unexpected(port.error());
    source.port = *port;
    if (source.protocol == NetProtocol::Udp) {
        if (!parts->host.empty()) return std::unexpected(std::string(udp_host_text));
        return source;
    }
    // A ':' in the host can come from the bracketed form alone, since the splitter refuses it
    // elsewhere.
    if (parts->host.empty() || parts->host.size() > max_host_name_bytes ||
        !std::ranges::all_of(parts->host, is_host_char)) {
        return std::unexpected(std::string(form_text));
    }
    source.host = std::string(parts->host);
    return source;
}

// Parsing the result of a parsed source gives an equal source: brackets return around a host with
// a colon, and the scheme comes out in lower case.
std::string network_source_text(const NetworkSource& source) {
    if (source.protocol == NetProtocol::Udp) return fmt::format("{}:{}", udp_scheme, source.port);
    if (source.host.contains(':')) {
        return fmt::format("{}[{}]:{}", tcp_scheme, source.host, source.port);
    }
    return fmt::format("{}{}:{}", tcp_scheme, source.host, source.port);
}

std::string source_with_baud(std::string_view source, std::uint32_t baud_rate) {
    if (is_network_source(source)) return std::string(source);
    return fmt::format("{} @ {}", source, baud_rate);
}

}  // namespace korvalin
