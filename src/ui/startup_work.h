#pragma once
// The work of the start — the legacy migration, the daily backup, then the
// creation of the application, which reads every track — on a thread of its
// own, so that the window opens at once and draws its progress while a large
// data folder is copied and read. The steps keep their order: the migration
// finishes before anything is saved. The application is handed to the frame
// thread with the result and used only there.

#include <atomic>
#include <cstdint>
#include <expected>
#include <functional>
#include <string>
#include <thread>

#include "app/nav_app.h"
#include "storage/daily_backup.h"
#include "storage/legacy_migration.h"

namespace korvalin {

enum class StartupStage : std::uint8_t { Migration, Backup, Loading, Done };

// What the start-up screen shows.
struct StartupProgress {
    StartupStage stage = StartupStage::Migration;
    std::uint64_t files_copied = 0;  // by the current copy
};

// The steps, in the order they run; each copy reports to its own progress.
struct StartupInput {
    std::function<CopyReport(CopyProgress&)> migrate;
    std::function<BackupOutcome(CopyProgress&)> back_up;
    std::function<std::expected<NavApp, std::string>()> create_app;
};

// migrate_legacy_data, backup_once_a_day, NavApp::create with the system's
// clocks and serial ports.
StartupInput system_startup_input();

struct StartupResult {
    CopyReport migration;
    BackupOutcome backup;
    // With the start's notices on its message line. Not made when stopped.
    std::expected<NavApp, std::string> app = std::unexpected(std::string(copy_stopped_text));
};

// What the operator must know of the copies, on the application's message line.
void add_startup_notices(NavApp& app, const StartupResult& result);

// Owns its thread. Destroying it asks the work to stop at the next file, where
// nothing is left half done, and waits for that; a creation under way is waited
// for.
class StartupWork {
  public:
    explicit StartupWork(StartupInput input);
    ~StartupWork();
    StartupWork(const StartupWork&) = delete;
    StartupWork& operator=(const StartupWork&) = delete;

    StartupProgress progress() const;  // never blocks
    bool done() const;                 // never blocks
    // Requires: done(). Moves the result out.
    StartupResult take_result();

  private:
    void run(const StartupInput& input);

    CopyProgress migration_progress_;
    CopyProgress backup_progress_;
    std::atomic<StartupStage> stage_{StartupStage::Migration};
    StartupResult result_;  // written by the thread before stage_ becomes Done
    std::thread thread_;    // last: started once everything above exists
};

}  // namespace korvalin
