#pragma once
// One way to fail: a command throws CommandError with the French sentence the
// user sees. Technical detail goes to the error output with the area's tag.
#include <stdexcept>
#include <string>

#include <fmt/format.h>

namespace qzn {

class CommandError : public std::runtime_error {
public:
    explicit CommandError(std::string message) : std::runtime_error(std::move(message)) {}
};

// The framework-style argument errors (missing key, wrong type, byte body,
// unregistered state). They are answered like command errors.
class ArgumentError : public CommandError {
public:
    using CommandError::CommandError;
};

[[noreturn]] inline void fail(std::string message) {
    throw CommandError(std::move(message));
}

template <typename... T>
[[noreturn]] void fail(fmt::format_string<T...> f, T&&... args) {
    throw CommandError(fmt::format(f, std::forward<T>(args)...));
}

// Texts that several modules share.
inline constexpr const char* kSessionExpired = "Session expirée, reconnecte-toi";
inline constexpr const char* kRoomNotFound = "Salon introuvable";
inline constexpr const char* kUnknown = "Inconnu";

inline std::string err_session_expired() {
    return kSessionExpired;
}
inline std::string err_room_not_found() {
    return kRoomNotFound;
}

// "Lecture id : {e}" when the id column of a row cannot be read.
inline std::string read_id_error_text(std::string_view error) {
    return fmt::format("Lecture id : {}", error);
}

}  // namespace qzn
