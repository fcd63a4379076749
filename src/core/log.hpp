#pragma once
// Diagnostic lines on the error output, one per event, tagged with the area
// that wrote them ("[groups] ..."). The detailed cause of a failure goes
// here; the user gets the short French sentence.
#include <atomic>
#include <string_view>

#include <fmt/format.h>

namespace qzn {

enum class LogLevel : int { Debug = 0, Info = 1, Warn = 2, Error = 3, Off = 4 };

// The lowest level written (Info unless QZN_LOG_LEVEL says otherwise).
LogLevel log_level();
void set_log_level(LogLevel level);
// "debug", "info", "warn", "error" or "off"; anything else leaves it as is.
void set_log_level(std::string_view name);

// Writes "[area] message" as one line.
void write_log_line(LogLevel level, std::string_view area, std::string_view message);

class Logger {
public:
    constexpr explicit Logger(std::string_view area) : area_(area) {}

    std::string_view area() const { return area_; }

    template <typename... T>
    void debug(fmt::format_string<T...> f, T&&... args) const {
        write(LogLevel::Debug, f, std::forward<T>(args)...);
    }
    template <typename... T>
    void info(fmt::format_string<T...> f, T&&... args) const {
        write(LogLevel::Info, f, std::forward<T>(args)...);
    }
    template <typename... T>
    void warn(fmt::format_string<T...> f, T&&... args) const {
        write(LogLevel::Warn, f, std::forward<T>(args)...);
    }
    template <typename... T>
    void error(fmt::format_string<T...> f, T&&... args) const {
        write(LogLevel::Error, f, std::forward<T>(args)...);
    }

private:
    template <typename... T>
    void write(LogLevel level, fmt::format_string<T...> f, T&&... args) const {
        if (level < log_level()) return;
        write_log_line(level, area_, fmt::format(f, std::forward<T>(args)...));
    }

    std::string_view area_;
};

}  // namespace qzn
