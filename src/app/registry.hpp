#pragma once
// The closed list of every command: name, how a call runs and which
// subsystem answers it. Fixed at build time; looked up without allocation.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace qzn {

enum class CommandKind : std::uint8_t { Sync, Async };

struct RegistryEntry {
    std::string_view name;
    CommandKind kind;
    std::uint8_t owner;  // subsystem number
};

inline constexpr RegistryEntry kRegistry[] = {
#include "app/registry_table.inc"
};
inline constexpr std::size_t kCommandCount = std::size(kRegistry);
inline constexpr std::size_t kMaxCommandLength = 36;

namespace detail {
// kLengthStart[n] is the first entry whose name has at least n characters;
// the table is sorted by length, so names of length n sit in
// [kLengthStart[n], kLengthStart[n + 1]).
constexpr std::array<std::uint16_t, kMaxCommandLength + 2> make_length_index() {
    std::array<std::uint16_t, kMaxCommandLength + 2> start{};
    std::size_t i = 0;
    for (std::size_t len = 0; len < start.size(); ++len) {
        while (i < kCommandCount && kRegistry[i].name.size() < len) ++i;
        start[len] = static_cast<std::uint16_t>(i);
    }
    return start;
}
inline constexpr auto kLengthStart = make_length_index();
}  // namespace detail

// Index of the command with exactly this name (same length, same bytes), or
// -1. Compares only with the names of the same length.
constexpr int find_command(std::string_view name) noexcept {
    const std::size_t len = name.size();
    if (len == 0 || len > kMaxCommandLength) return -1;
    for (std::size_t i = detail::kLengthStart[len]; i < detail::kLengthStart[len + 1]; ++i) {
        if (kRegistry[i].name == name) return static_cast<int>(i);
    }
    return -1;
}

// Name of a subsystem by its number ("Groups", "Parties", ...).
std::string_view subsystem_name(int number);

// The source area that owns a subsystem ("app", "accounts", "social", ...),
// or "" for a number outside the list.
std::string_view subsystem_area(int number);

}  // namespace qzn
