/*
 * Runs the steps of the start on a worker thread while another thread watches the stage and the
 * copy counters. The owner polls done() and then takes the result; until then result_ belongs to
 * the worker. A stop skips the steps not yet begun, and the stage still ends at Done.
 */
#include "ui/startup_work.h"

#include <utility>

#include "base/frame_time.h"
#include "platform/serial_port.h"

namespace korvalin {

StartupInput system_startup_input() {
    return {migrate_legacy_data, backup_once_a_day,
            [] { return NavApp::create(frame_time_now(), list_serial_ports); }};
}

void add_startup_notices(NavApp& app, const StartupResult& result) {
    if (auto notice = backup_notice(result.backup)) add_start_notice(app, *notice);
}

StartupWork::StartupWork(StartupInput input)
    : thread_([this, input = std::move(input)] { run(input); }) {}

StartupWork::~StartupWork() {
    // The migration's flag first: the steps after it look at that one.
    migration_progress_.stop_requested = true;
    backup_progress_.stop_requested = true;
    thread_.join();
}

void StartupWork::run(const StartupInput& input) {
    result_.migration = input.migrate(migration_progress_);
    // A stopped migration is not finished, and nothing may come before it ends.
    if (!migration_progress_.stop_requested) {
        stage_ = StartupStage::Backup;
        result_.backup = input.back_up(backup_progress_);
    }
    // Checked again because a stop may arrive during the backup. The migration's flag serves here
    // too, as the destructor sets both.
    if (!migration_progress_.stop_requested) {
        stage_ = StartupStage::Loading;
        result_.app = input.create_app();
        if (result_.app) add_startup_notices(*result_.app, result_);
    }
    // Pairs with the acquire load in done(): a thread that sees Done also sees the writes to
    // result_.
    stage_.store(StartupStage::Done, std::memory_order_release);
}

StartupProgress StartupWork::progress() const {
    // Read once, so the stage returned and the counter chosen belong together. Loading and Done go
    // on reporting the backup's count.
    const StartupStage stage = stage_;
    const CopyProgress& copying =
        stage == StartupStage::Migration ? migration_progress_ : backup_progress_;
    return {stage, copying.files_copied};
}

bool StartupWork::done() const {
    return stage_.load(std::memory_order_acquire) == StartupStage::Done;
}

StartupResult StartupWork::take_result() {
    return std::move(result_);
}

}  // namespace korvalin
