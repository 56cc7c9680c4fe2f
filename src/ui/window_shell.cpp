#include "ui/window_shell.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include <GLFW/glfw3.h>
#include <fmt/core.h>
#include <imgui.h>
#include <imgui_impl_glfw.h>
#include <imgui_impl_opengl3.h>

#include "app/app_icon.h"
#include "app/app_settings.h"
#include "app/nav_app.h"
#include "app/window_placement.h"
#include "base/frame_time.h"
#include "platform/dialogs.h"
#include "platform/paths.h"
#include "platform/serial_port.h"
#include "platform/thread_cpu_time.h"
#include "storage/daily_backup.h"
#include "storage/data_folder_lock.h"
#include "storage/data_root.h"
#include "storage/file_io.h"
#include "storage/legacy_migration.h"
#include "storage/path_text.h"
#include "ui/frame.h"
#include "ui/map/chart_picture.h"
#include "ui/startup_screen.h"
#include "ui/startup_work.h"
#include "ui/widgets/fonts.h"
#include "ui/widgets/theme.h"

namespace korvalin {

namespace {

constexpr double next_frame_s = 0.033;
// A second start on a data folder that a running program holds.
constexpr int exit_already_running = 3;
// Set to any value, the program writes one line a second to stderr: the frames
// drawn, the time their work took (the wait for events not counted), the
// processor time the frame thread used for it, and the data log's length; the
// endurance scripts watch these over hours.
constexpr const char* frame_stats_env_var = "KORVALIN_FRAME_STATS";
constexpr auto frame_stats_period = std::chrono::seconds(1);
// The message box of a failure that ends the start.
constexpr const char* start_failure_title = "Korvalin не запускается";

struct Shell {
    GLFWwindow* window = nullptr;
    float pending_scale = 0.0f;  // set when the window moves to a screen of another scale
    std::optional<std::filesystem::path> ini_file;  // ImGui's memory of its windows
    std::string shown_title;
    bool close_requested = false;  // by the window system or a hook; never cleared
};

void report_glfw_error(int code, const char* description) {
    fmt::print(stderr, "GLFW error {}: {}\n", code, description);
}

struct FrameStats {
    SteadyTime period_start = std::chrono::steady_clock::now();
    int frames = 0;
    std::chrono::steady_clock::duration work{};
    std::chrono::steady_clock::duration longest_work{};
    std::chrono::nanoseconds cpu{};
};

struct FrameStart {
    SteadyTime steady;
    std::chrono::nanoseconds cpu;
};

FrameStart frame_start() {
    return {std::chrono::steady_clock::now(), thread_cpu_time()};
}

void note_frame(std::optional<FrameStats>& stats, const FrameStart& began, const NavApp& app) {
    if (!stats) return;
    const SteadyTime ended = std::chrono::steady_clock::now();
    ++stats->frames;
    stats->work += ended - began.steady;
    stats->longest_work = std::max(stats->longest_work, ended - began.steady);
    stats->cpu += thread_cpu_time() - began.cpu;
    if (ended - stats->period_start < frame_stats_period) return;
    using Ms = std::chrono::duration<double, std::milli>;
    fmt::print(stderr,
               "frame-stats frames={} work_ms_mean={:.3f} work_ms_max={:.3f} cpu_ms_mean={:.3f} "
               "log_lines={}\n",
               stats->frames, Ms(stats->work).count() / stats->frames,
               Ms(stats->longest_work).count(), Ms(stats->cpu).count() / stats->frames,
               app.data_log.lines.size());
    stats = FrameStats{ended};
}

void notify(const ShellHooks& hooks, StartupPhase phase) {
    if (hooks.on_phase) hooks.on_phase(phase);
}

float content_scale(GLFWwindow* window) {
    float x = 1.0f;
    float y = 1.0f;
    glfwGetWindowContentScale(window, &x, &y);
    return x > 0.0f ? x : 1.0f;
}

void on_content_scale(GLFWwindow* window, float x, float) {
    static_cast<Shell*>(glfwGetWindowUserPointer(window))->pending_scale = x;
}

void on_close_request(GLFWwindow* window) {
    static_cast<Shell*>(glfwGetWindowUserPointer(window))->close_requested = true;
}

bool closing(const Shell& shell) {
    return shell.close_requested || glfwWindowShouldClose(shell.window);
}

void set_icon(GLFWwindow* window) {
    RgbaImage icon = make_app_icon();
    GLFWimage image{icon.width, icon.height, icon.pixels.data()};
    glfwSetWindowIcon(window, 1, &image);
}

// ImGui's memory of its windows lives in the per-user config folder, never in
// the current folder; without that folder it is not kept.
std::optional<std::filesystem::path> imgui_ini_file() {
    const auto folder = roaming_config_dir();
    if (!folder) return std::nullopt;
    std::error_code error;
    std::filesystem::create_directories(*folder, error);
    if (error) return std::nullopt;
    return *folder / "imgui.ini";
}

// ImGui would write its file in place: a run killed inside that write left an
// empty or cut file, which ImGui 1.86 reads past its end at the next start. The
// program loads and saves it itself, the save atomic like every other file.
void load_imgui_ini(const std::optional<std::filesystem::path>& file) {
    ImGui::GetIO().IniFilename = nullptr;
    if (!file) return;
    remove_atomic_temp_leftover(*file);
    const auto text = read_file(*file, max_stored_file_bytes);
    if (text && !text->empty()) ImGui::LoadIniSettingsFromMemory(text->data(), text->size());
}

void save_imgui_ini(const std::optional<std::filesystem::path>& file) {
    ImGuiIO& io = ImGui::GetIO();
    io.WantSaveIniSettings = false;
    if (!file) return;
    std::size_t size = 0;
    const char* text = ImGui::SaveIniSettingsToMemory(&size);
    // Losing the window layout is harmless; nothing to report.
    (void)write_file_atomic(*file, std::string_view(text, size));
}

std::optional<std::filesystem::path> placement_file() {
    const auto folder = roaming_config_dir();
    if (!folder) return std::nullopt;
    return *folder / window_placement_file_name;
}

// The primary monitor's first: a window that must be placed anew goes there.
std::vector<WorkArea> work_areas() {
    std::vector<WorkArea> areas;
    int count = 0;
    GLFWmonitor** monitors = glfwGetMonitors(&count);
    for (int i = 0; i < count; ++i) {
        WorkArea area;
        glfwGetMonitorWorkarea(monitors[i], &area.x, &area.y, &area.width, &area.height);
        if (area.width <= 0 || area.height <= 0) continue;
        if (monitors[i] == glfwGetPrimaryMonitor()) {
            areas.insert(areas.begin(), area);
        } else {
            areas.push_back(area);
        }
    }
    return areas;
}

std::optional<WindowPlacement> saved_placement() {
    const auto file = placement_file();
    if (!file) return std::nullopt;
    remove_atomic_temp_leftover(*file);
    const auto text = read_file(*file);
    if (!text) return std::nullopt;
    return parse_window_placement(*text);
}

WindowFrame frame_of(GLFWwindow* window) {
    WindowFrame frame;
    glfwGetWindowFrameSize(window, &frame.left, &frame.top, &frame.right, &frame.bottom);
    return frame;
}

// The minimum is in points; GLFW takes screen coordinates, which are pixels on
// X11 and Windows. A screen smaller than the minimum lowers it to what the
// primary work area holds, so that the window can still fit.
void set_minimum_size(GLFWwindow* window, float scale) {
    int width = static_cast<int>(std::lround(min_window_width_pt * scale));
    int height = static_cast<int>(std::lround(min_window_height_pt * scale));
    if (const std::vector<WorkArea> areas = work_areas(); !areas.empty()) {
        const WindowFrame frame = frame_of(window);
        width = std::min(width, areas.front().width - frame.left - frame.right);
        height = std::min(height, areas.front().height - frame.top - frame.bottom);
    }
    glfwSetWindowSizeLimits(window, width, height, GLFW_DONT_CARE, GLFW_DONT_CARE);
}

// Inside a work area, frame and all (opening_placement).
void place_window(GLFWwindow* window, float scale) {
    const WindowPlacement placement =
        opening_placement(saved_placement(), work_areas(), frame_of(window), scale);
    glfwSetWindowPos(window, placement.x, placement.y);
    glfwSetWindowSize(window, static_cast<int>(std::lround(placement.width_pt * scale)),
                      static_cast<int>(std::lround(placement.height_pt * scale)));
    if (placement.maximized) glfwMaximizeWindow(window);
}

void save_placement(GLFWwindow* window) {
    const auto file = placement_file();
    if (!file) return;
    WindowPlacement placement;
    int width = 0;
    int height = 0;
    glfwGetWindowPos(window, &placement.x, &placement.y);
    glfwGetWindowSize(window, &width, &height);
    const float scale = content_scale(window);
    placement.width_pt = static_cast<int>(std::lround(width / scale));
    placement.height_pt = static_cast<int>(std::lround(height / scale));
    placement.maximized = glfwGetWindowAttrib(window, GLFW_MAXIMIZED) == GLFW_TRUE;
    // Losing the placement is harmless; nothing to report.
    (void)write_file_atomic(*file, format_window_placement(placement));
}

// Fonts and sizes for `scale` pixels per point.
void apply_scale(float scale) {
    set_ui_scale(scale);
    load_ui_fonts(*ImGui::GetIO().Fonts, scale);
    install_base_style(scale);
}

void apply_pending_scale(Shell& shell) {
    if (!(shell.pending_scale > 0.0f)) return;
    apply_scale(shell.pending_scale);
    ImGui_ImplOpenGL3_DestroyFontsTexture();
    ImGui_ImplOpenGL3_CreateFontsTexture();
    set_minimum_size(shell.window, shell.pending_scale);
    shell.pending_scale = 0.0f;
}

// Without a console (Windows) standard error is read by no one: a failure that
// ends the start is also shown in a message box.
void report_start_failure(const std::string& text, const std::string& advice = {}) {
    fmt::print(stderr, "{}\n", text);
    show_error_message(start_failure_title, advice.empty() ? text : advice + "\n\n" + text);
}

// Errors left by earlier calls are read off first; OpenGL keeps one per kind.
constexpr int max_stale_gl_errors = 8;
// GL_CLAMP_TO_EDGE, of OpenGL 1.2: not in the Windows headers.
constexpr GLint clamp_to_edge = 0x812F;

// Chart pictures as textures (ui/map/chart_picture.h), with the OpenGL 1.1
// calls every platform's GL library exports without a loader. A picture the
// driver refuses (out of memory, too big) gives no texture: a texture left
// incomplete would be drawn as a black rectangle over the map.
ImTextureID upload_chart_picture(const ChartRaster& raster, ImTextureID replaced) {
    for (int i = 0; i < max_stale_gl_errors && glGetError() != GL_NO_ERROR; ++i) {
    }
    auto texture = static_cast<GLuint>(reinterpret_cast<std::uintptr_t>(replaced));
    if (texture == 0) glGenTextures(1, &texture);
    GLint bound = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, clamp_to_edge);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, clamp_to_edge);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, raster.width, raster.height, 0, GL_RGBA,
                 GL_UNSIGNED_BYTE, raster.pixels.data());
    const bool refused = glGetError() != GL_NO_ERROR;
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(bound));
    if (refused) {
        glDeleteTextures(1, &texture);
        return 0;
    }
    return reinterpret_cast<ImTextureID>(static_cast<std::uintptr_t>(texture));
}

void render(GLFWwindow* window) {
    ImGui::Render();
    int width = 0;
    int height = 0;
    glfwGetFramebufferSize(window, &width, &height);
    glViewport(0, 0, width, height);
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
    glfwSwapBuffers(window);
}

void run_frames(Shell& shell, NavApp& app, const ShellHooks& hooks) {
    FrameHost host;
    host.set_window_title = [&shell](const char* title) {
        // GLFW sends the title to the window system on every call.
        if (shell.shown_title == title) return;
        glfwSetWindowTitle(shell.window, title);
        shell.shown_title = title;
    };

    // A close request ends the loop as soon as its event is handled: no further
    // frame runs, so nothing a frame does can start new work past the request.
    std::optional<FrameStats> stats;
    if (environment_variable(frame_stats_env_var)) stats.emplace();
    bool first = true;
    while (!closing(shell)) {
        if (first) {
            glfwPollEvents();
        } else {
            glfwWaitEventsTimeout(next_frame_s);
        }
        if (closing(shell)) break;
        apply_pending_scale(shell);

        // The thread's CPU time is a system call: read only when the statistics are on.
        const FrameStart began = stats ? frame_start() : FrameStart{};
        ImGui_ImplOpenGL3_NewFrame();
        ImGui_ImplGlfw_NewFrame();
        ImGui::NewFrame();
        update_frame(app, frame_time_now(), host);
        render(shell.window);
        note_frame(stats, began, app);
        if (ImGui::GetIO().WantSaveIniSettings) save_imgui_ini(shell.ini_file);

        if (first) {
            first = false;
            notify(hooks, StartupPhase::FirstFramePresented);
            if (hooks.close_after_first_frame) shell.close_requested = true;
        }
    }
    app.on_close(frame_time_now());
    save_placement(shell.window);
    save_imgui_ini(shell.ini_file);
}

// Frames of the start-up screen until the copy work is done; false when the
// window was closed first.
bool wait_for_startup_work(Shell& shell, const StartupWork& work) {
    const bool dark = saved_theme_is_dark(settings_dir() / app_state_file_name);
    bool first = true;
    while (!work.done()) {
        if (first) {
            glfwPollEvents();
            first = false;
        } else {
            glfwWaitEventsTimeout(next_frame_s);
        }
        if (closing(shell)) return false;
        apply_pending_scale(shell);
        ImGui_ImplOpenGL3_NewFrame();
        ImGui_ImplGlfw_NewFrame();
        ImGui::NewFrame();
        draw_startup_screen(work.progress(), dark);
        render(shell.window);
    }
    return true;
}

void print_startup_report(const StartupResult& result) {
    fmt::print(stderr, "{}{}", skipped_links_text(result.migration),
               skipped_foreign_text(result.migration));
    fmt::print(stderr, "{}{}{}", backup_error_text(result.backup),
               skipped_links_text(result.backup.report),
               skipped_foreign_text(result.backup.report));
}

// The start's work, then the application's frames. Nothing of the application
// exists, and nothing is saved, before the migration is done.
int run_app(Shell& shell, const ShellHooks& hooks) {
    StartupResult startup;
    {
        StartupWork work(system_startup_input());
        if (!wait_for_startup_work(shell, work)) {
            // Gone at once for the operator; the work stops at its next file.
            glfwHideWindow(shell.window);
            return 0;
        }
        startup = work.take_result();
    }
    print_startup_report(startup);
    if (!startup.app) {
        glfwHideWindow(shell.window);
        report_start_failure(startup.app.error());
        return 1;
    }
    notify(hooks, StartupPhase::AppCreated);
    run_frames(shell, *startup.app, hooks);
    return 0;
}

std::string glfw_error_text() {
    const char* description = nullptr;
    glfwGetError(&description);
    return description ? description : "";
}

int run_window(const ShellHooks& hooks) {
    glfwSetErrorCallback(report_glfw_error);
    if (!glfwInit()) {
        report_start_failure(
            fmt::format("Не удалось подключиться к оконной системе: {}", glfw_error_text()));
        return 1;
    }

    glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 3);
    glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 3);
    glfwWindowHint(GLFW_OPENGL_PROFILE, GLFW_OPENGL_CORE_PROFILE);
    glfwWindowHint(GLFW_OPENGL_FORWARD_COMPAT, GLFW_TRUE);
    glfwWindowHint(GLFW_SCALE_TO_MONITOR, GLFW_TRUE);  // the size below is in points
    glfwWindowHint(GLFW_VISIBLE, GLFW_FALSE);          // shown once placed

    Shell shell;
    shell.window = glfwCreateWindow(initial_window_width_pt, initial_window_height_pt, app_name,
                                    nullptr, nullptr);
    if (!shell.window) {
        report_start_failure(
            fmt::format("Не удалось открыть окно с OpenGL 3.3: {}", glfw_error_text()));
        glfwTerminate();
        return 1;
    }
    shell.shown_title = app_name;
    glfwSetWindowUserPointer(shell.window, &shell);
    glfwSetWindowContentScaleCallback(shell.window, on_content_scale);
    glfwSetWindowCloseCallback(shell.window, on_close_request);
    glfwMakeContextCurrent(shell.window);
    glfwSwapInterval(1);
    const float scale = content_scale(shell.window);
    set_minimum_size(shell.window, scale);
    set_icon(shell.window);
    place_window(shell.window, scale);
    glfwShowWindow(shell.window);

    IMGUI_CHECKVERSION();
    ImGui::CreateContext();
    shell.ini_file = imgui_ini_file();
    load_imgui_ini(shell.ini_file);
    ImGui_ImplGlfw_InitForOpenGL(shell.window, true);
    ImGui_ImplOpenGL3_Init("#version 330 core");
    use_chart_textures(upload_chart_picture);
    notify(hooks, StartupPhase::WindowReady);

    apply_scale(scale);
    notify(hooks, StartupPhase::FontsBuilt);

    const int status = run_app(shell, hooks);

    ImGui_ImplOpenGL3_Shutdown();
    ImGui_ImplGlfw_Shutdown();
    ImGui::DestroyContext();
    glfwDestroyWindow(shell.window);
    glfwTerminate();
    return status;
}

}  // namespace

int run_program(const ShellHooks& hooks) {
    if (auto made = ensure_data_dirs(); !made) {
        report_start_failure(
            fmt::format("создание каталога данных приложения: {}", made.error()),
            fmt::format("Папка данных {} недоступна. Если она на съёмном или сетевом диске, "
                        "подключите его и запустите Korvalin снова.",
                        path_to_utf8_checked(data_root()).value_or("?")));
        return 1;
    }
    // Held until the process ends; a second start stops here, before the
    // migration, the backup or a save could change anything in the folder.
    const auto lock = lock_data_folder(data_root());
    if (!lock && lock.error().held_elsewhere) {
        const std::string message = already_running_message(data_root());
        fmt::print(stderr, "{}\n", message);
        show_error_message(already_running_title, message);
        return exit_already_running;
    }
    if (!lock) {
        // A folder that cannot hold the lock (a read-only or network drive) still
        // gets a working program; only the guard against a second copy is lost.
        fmt::print(stderr,
                   "Korvalin: папка данных не заблокирована от второй копии программы: {}\n",
                   lock.error().text);
    }
    return run_window(hooks);
}

}  // namespace korvalin
