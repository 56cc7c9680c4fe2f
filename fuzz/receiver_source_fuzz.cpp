// A network source as the operator types it (or a hand-edited settings file
// holds it). What parses names a host that cannot smuggle in another request
// and a port in range, and written back it parses to the same source.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz_support.h"
#include "gnss/receiver_source.h"

using namespace korvalin;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text = fuzz::as_text(data, size);
    if (!is_network_source(text)) return 0;
    const auto source = parse_network_source(text);
    if (!source) {
        fuzz::require(!source.error().empty(), "a refusal says why");
        return 0;
    }
    fuzz::require(source->port >= 1, "the port is 1..65535");
    fuzz::require(source->host.size() <= max_host_name_bytes, "the host is within the limit");
    fuzz::require(source->host.find_first_of(" \t\r\n/@[]") == std::string_view::npos,
                  "the host holds no white space, path, user or bracket");
    fuzz::require((source->protocol == NetProtocol::Udp) == source->host.empty(),
                  "udp has no host, tcp has one");
    fuzz::require(parse_network_source(network_source_text(*source)) == *source,
                  "written back, it reads the same");
    return 0;
}
