#pragma once
// One way to fail: a command throws CommandError with the French sentence the
// user sees. Technical detail goes to the error output with the area's tag.
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

#include <fmt/format.h>

namespace qzn {

// The key of a refusal in the front end's tables: "r" and the FNV-1a 32-bit
// hash of the text as it stands in the source ({} placeholders kept), in 8
// lower-case hex digits.
inline std::string refusal_key(std::string_view text) {
    std::uint32_t h = 0x811C9DC5u;
    for (const char c : text) h = (h ^ static_cast<unsigned char>(c)) * 0x01000193u;
    return fmt::format("r{:08x}", h);
}

// `key` names the text the sentence was written from (its format string),
// so that the front end reads that entry of its tables; a sentence thrown
// whole is its own text.
class CommandError : public std::runtime_error {
public:
    explicit CommandError(std::string message) : std::runtime_error(message), key_(refusal_key(message)) {}
    CommandError(std::string message, std::string key) : std::runtime_error(std::move(message)), key_(std::move(key)) {}
    const std::string& key() const noexcept { return key_; }

private:
    std::string key_;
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
    const fmt::string_view text = f;
    throw CommandError(fmt::format(f, std::forward<T>(args)...),
                       refusal_key(std::string_view(text.data(), text.size())));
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
