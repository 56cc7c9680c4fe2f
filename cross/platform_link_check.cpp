// Never run, only linked: the link proves that the platform functions referenced
// here have Windows definitions. A new platform function belongs here too.

#include "platform/autostart.h"
#include "platform/code_page.h"
#include "platform/device_flush.h"
#include "platform/dialogs.h"
#include "platform/durable_file.h"
#include "platform/error_text.h"
#include "platform/file_links.h"
#include "platform/file_lock.h"
#include "platform/fonts.h"
#include "platform/local_time.h"
#include "platform/net_socket.h"
#include "platform/open_file.h"
#include "platform/paths.h"
#include "platform/serial_port.h"
#include "platform/thread_cpu_time.h"
#include "platform/thread_priority.h"

// Names platform functions in ordinary calls, so each call leaves a symbol the linker has to
// resolve; a missing definition shows up as a link error, not as a failure at run time. Results
// are dropped or used only to reach the next call, as a resolved address leads to a connection and
// that to a read and a send.
int main(int argc, char**) {
    using namespace korvalin;
    // argc is known only at run time, so the compiler has to keep this branch and its references;
    // under a constant false condition it could drop them and the link would prove nothing. Given
    // an argument, the calls really run, remove_tree and set_autostart among them.
    if (argc > 1) {
        (void)executable_path();
        (void)documents_dir();
        (void)roaming_config_dir();
        (void)legacy_roaming_data_dir();
        (void)set_autostart(true, "korvalin.exe");
        // A plain FILE* here, tested because fclose must not get null; open_regular_file below
        // wraps its FILE*, hence the extra dereference.
        if (std::FILE* file = open_file("a.json", "rb")) std::fclose(file);
        if (auto file = open_regular_file("a.csv", FileUse::Append)) {
            // Comes before fclose, after which the FILE* may no longer be used.
            device_flusher().flush_soon("a.csv", *file);
            std::fclose(*file);
        }
        (void)lock_file("a.lock");
        show_error_message("", "");
        (void)environment_variable("PATH");
        (void)pick_folder("", {});
        (void)start_open_files_dialog("", {}).poll();
        (void)start_save_file_dialog("", "", {}).wait();
        (void)to_local(UtcTime{});
        (void)format_local(UtcTime{}, "%F");
        (void)local_to_utc(LocalDateTime{});
        (void)find_ui_font_files();
        (void)error_text({});
        (void)code_page_to_utf8("", CodePage::Windows1251);
        (void)write_new_file_flushed("a.tmp", "");
        (void)replace_file_flushed("a.tmp", "a.json");
        (void)is_link("a.json");
        (void)remove_tree("a");
        (void)copy_file_flushed("a.json", "b.json");
        (void)flush_folder("a");
        (void)list_serial_ports();
        (void)published_ports_dir();
        (void)thread_cpu_time();
        (void)lower_this_thread_priority();
        // The empty test guards front(), which is undefined on an empty list.
        if (auto addresses = resolve_tcp_host("localhost", 10110);
            addresses && !addresses->empty()) {
            (void)socket_address_text(addresses->front());
            if (auto stream = connect_tcp(addresses->front())) {
                char byte = 0;
                (void)read_stream(*stream, {&byte, 1});
                (void)send_stream(*stream, "x");
            }
        }
        if (auto listener = listen_tcp(0, false)) (void)accept_tcp(*listener, 0);
        if (auto listener = bind_udp(10110)) {
            char byte = 0;
            (void)receive_datagram(*listener, {&byte, 1});
        }
        if (auto sender = open_udp_sender("localhost", 10110)) (void)send_datagram(*sender, "x");
        if (auto port = open_serial_port("COM1", 4800)) {
            char byte = 0;
            (void)port->read({&byte, 1});
        }
    }
    // The status is 0 whether or not the calls above ran or succeeded; only the link gives a
    // verdict.
    return 0;
}
