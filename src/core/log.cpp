/*
 * Keeps one process-wide level, read from the environment on first use and changeable at run time,
 * and drops lines below it before they reach stderr.
 */
#include "core/log.hpp"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace qzn {

namespace {

LogLevel level_from_environment() {
    const char* raw = std::getenv("QZN_LOG_LEVEL");
    // A string_view must not be built from a null pointer, so an unset variable reads as empty and
    // gives Info, as does "DEBUG": the match is exact.
    const std::string_view name = raw ? raw : "";
    if (name == "debug") return LogLevel::Debug;
    if (name == "warn") return LogLevel::Warn;
    if (name == "error") return LogLevel::Error;
    if (name == "off") return LogLevel::Off;
    return LogLevel::Info;
}

std::atomic<int>& level_cell() {
    // Initialised once even when threads race to the first call; relaxed access is enough, since
    // the level guards no other data.
    static std::atomic<int> level{static_cast<int>(level_from_environment())};
    return level;
}

}  // namespace

LogLevel log_level() {
    return static_cast<LogLevel>(level_cell().load(std::memory_order_relaxed));
}

void set_log_level(LogLevel level) {
    level_cell().store(static_cast<int>(level), std::memory_order_relaxed);
}

void set_log_level(std::string_view name) {
    if (name == "debug")
        set_log_level(LogLevel::Debug);
    else if (name == "info")
        set_log_level(LogLevel::Info);
    else if (name == "warn")
        set_log_level(LogLevel::Warn);
    else if (name == "error")
        set_log_level(LogLevel::Error);
    else if (name == "off")
        set_log_level(LogLevel::Off);
}

void write_log_line(LogLevel level, std::string_view area, std::string_view message) {
    // At Off (4) even an Error line (3) stops here.
    if (level < log_level()) return;
    // One write per line keeps lines of several threads whole.
    std::string line;
    // The 4 covers both brackets, the space and the newline: area "leases" with message "ok" makes
    // 12 bytes.
    line.reserve(area.size() + message.size() + 4);
    line += '[';
    line += area;
    line += "] ";
    line += message;
    line += '\n';
    std::fwrite(line.data(), 1, line.size(), stderr);
}

}  // namespace qzn
