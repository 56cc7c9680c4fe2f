/*
 * Checks the text side of receiver sources through tables of inputs: telling a network source from
 * a serial port, parsing it, writing it back and labelling it for display. Recognising and parsing
 * are separate steps, so a text can count as a network source and still be refused. A round trip
 * ties the writer to the parser, and a few fixed texts pin the written form itself.
 */
#include "gnss/receiver_source.h"

#include <optional>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

namespace korvalin::receiver_source_test {
namespace {

// Error texts are compared whole, so a change of wording has to be made here as well.
constexpr std::string_view form_error =
    "Сетевой источник пишется как tcp://ХОСТ:ПОРТ или udp://:ПОРТ";
constexpr std::string_view port_error = "Порт сетевого источника — число от 1 до 65535";

TEST(ReceiverSourceTest, NetworkSourcesAreToldFromSerialPortsByTheirScheme) {
    struct Case {
        std::string_view source;
        bool network;
    };
    const Case cases[] = {
        {"tcp://10.0.0.5:10110", true},
        {"UDP://:10110", true},
        {"tcp://", true},
        {"COM3", false},
        {"/dev/ttyUSB0", false},
        {"tcp:/x:1", false},
        {"", false},
        {"ttcp://x:1", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.source);
        EXPECT_EQ(is_network_source(c.source), c.network);
    }
}

TEST(ReceiverSourceTest, ParsesWhatTheOperatorTypesAndSaysWhatIsWrong) {
    struct Case {
        std::string_view text;
        std::optional<NetworkSource> source;  // nullopt: refused with `error`
        std::string_view error = {};
    };
    const Case cases[] = {
        {"tcp://192.168.1.5:10110", NetworkSource{NetProtocol::Tcp, "192.168.1.5", 10110}},
        {"tcp://gateway.local:2000", NetworkSource{NetProtocol::Tcp, "gateway.local", 2000}},
        {"TCP://Plotter:1", NetworkSource{NetProtocol::Tcp, "Plotter", 1}},
        {"tcp://[::1]:10110", NetworkSource{NetProtocol::Tcp, "::1", 10110}},
        {"tcp://[fe80::1%eth0]:65535", NetworkSource{NetProtocol::Tcp, "fe80::1%eth0", 65535}},
        {"udp://:10110", NetworkSource{NetProtocol::Udp, "", 10110}},
        {"tcp://host", std::nullopt, form_error},
        {"tcp://:10110", std::nullopt, form_error},
        {"tcp://::1:10110", std::nullopt, form_error},  // an IPv6 address needs its brackets
        {"tcp://[::1]10110", std::nullopt, form_error},
        {"tcp://a b:10110", std::nullopt, form_error},
        {"tcp://user@host:10110", std::nullopt, form_error},
        {"tcp://host/path:10110", std::nullopt, form_error},
        {"tcp://host:0", std::nullopt, port_error},
        {"tcp://host:65536", std::nullopt, port_error},
        {"tcp://host:+80", std::nullopt, port_error},
        {"tcp://host:80x", std::nullopt, port_error},
        {"tcp://host:", std::nullopt, port_error},
        {"udp://10110", std::nullopt, form_error},
        {"udp://192.168.1.5:10110", std::nullopt,
         "Для udp:// хост не пишется: udp://:ПОРТ слушает этот порт на всех сетях компьютера"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const auto parsed = parse_network_source(c.text);
        if (c.source) {
            // An assertion rather than an expectation, because the next line reads the parsed
            // value. A failure here ends the whole test, so later cases do not run.
            ASSERT_TRUE(parsed) << parsed.error();
            EXPECT_EQ(*parsed, *c.source);
        } else {
            ASSERT_FALSE(parsed);
            EXPECT_EQ(parsed.error(), c.error);
        }
    }
    // The limit is inclusive: a name of exactly that length passes, and one more letter is
    // refused.
    const std::string longest_name(max_host_name_bytes, 'a');
    EXPECT_TRUE(parse_network_source("tcp://" + longest_name + ":1"));
    EXPECT_FALSE(parse_network_source("tcp://" + longest_name + "a:1"));
}

TEST(ReceiverSourceTest, ASourceIsWrittenSoThatItReadsBackTheSame) {
    const NetworkSource sources[] = {
        {NetProtocol::Tcp, "192.168.1.5", 10110},
        {NetProtocol::Tcp, "fe80::1%eth0", 10110},
        {NetProtocol::Udp, "", 2000},
    };
    for (const NetworkSource& source : sources) {
        const std::string text = network_source_text(source);
        SCOPED_TRACE(text);
        // Holds only if the text parses and yields an equal source. For the IPv6 address this
        // needs the writer to put back the brackets that the parser strips.
        EXPECT_EQ(parse_network_source(text), source);
    }
    // The round trip would also pass if writer and parser agreed on some other spelling, so the
    // exact text is fixed here.
    EXPECT_EQ(network_source_text({NetProtocol::Tcp, "::1", 10110}), "tcp://[::1]:10110");
    EXPECT_EQ(network_source_text({NetProtocol::Udp, "", 10110}), "udp://:10110");
}

TEST(ReceiverSourceTest, OnlyASerialPortIsNamedWithItsBaudRate) {
    // The rate is appended to a serial port only; for network sources it is ignored, whatever its
    // value.
    EXPECT_EQ(source_with_baud("COM3", 4800), "COM3 @ 4800");
    EXPECT_EQ(source_with_baud("tcp://10.0.0.5:10110", 4800), "tcp://10.0.0.5:10110");
    EXPECT_EQ(source_with_baud("udp://:10110", 38400), "udp://:10110");
}

}  // namespace
}  // namespace korvalin::receiver_source_test
