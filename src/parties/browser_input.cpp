/*
 * Turns a browser key event's code into either a named key or a single character, and reads
 * optional byte-sized integers from an argument record. A code is looked up whole among the named
 * keys first, and only then tried as a letter and as a digit. Codes that fit none of these answer
 * an empty optional, while a number too large for a byte is reported as an error of the record.
 */
#include "parties/browser_input.hpp"

#include <map>
#include <string>

#include <fmt/format.h>

#include "core/utf8.hpp"

namespace qzn {

namespace {

// The match is exact and case-sensitive. The map is built on the first call and then shared; its
// views point at string literals, so they stay valid.
const std::map<std::string_view, NamedKey>& named_keys() {
    static const std::map<std::string_view, NamedKey> kKeys = {
        {"Enter", NamedKey::Return},
        {"NumpadEnter", NamedKey::Return},
        {"Escape", NamedKey::Escape},
        {"Backspace", NamedKey::Backspace},
        {"Tab", NamedKey::Tab},
        {"Space", NamedKey::Space},
        {"ArrowLeft", NamedKey::ArrowLeft},
        {"ArrowRight", NamedKey::ArrowRight},
        {"ArrowUp", NamedKey::ArrowUp},
        {"ArrowDown", NamedKey::ArrowDown},
        {"Delete", NamedKey::Delete},
        {"Home", NamedKey::Home},
        {"End", NamedKey::End},
        {"PageUp", NamedKey::PageUp},
        {"PageDown", NamedKey::PageDown},
        {"CapsLock", NamedKey::CapsLock},
        {"ShiftLeft", NamedKey::Shift},
        {"ShiftRight", NamedKey::Shift},
        {"ControlLeft", NamedKey::Control},
        {"ControlRight", NamedKey::Control},
        {"AltLeft", NamedKey::Alt},
        {"AltRight", NamedKey::Alt},
        {"F1", NamedKey::F1},
        {"F2", NamedKey::F2},
        {"F3", NamedKey::F3},
        {"F4", NamedKey::F4},
        {"F5", NamedKey::F5},
        {"F6", NamedKey::F6},
        {"F7", NamedKey::F7},
        {"F8", NamedKey::F8},
        {"F9", NamedKey::F9},
        {"F10", NamedKey::F10},
        {"F11", NamedKey::F11},
        {"F12", NamedKey::F12},
    };
    return kKeys;
}

// The first character after `prefix`, when the code has one.
std::optional<char32_t> character_after(std::string_view code, std::string_view prefix) {
    // A code equal to the bare prefix is refused here, so the decoded list below has a first
    // character to take.
    if (code.size() <= prefix.size() || code.substr(0, prefix.size()) != prefix) return std::nullopt;
    // Anything after the first character is ignored: "Digit12" gives '1'.
    return utf8_characters(code.substr(prefix.size())).front();
}

}  // namespace

std::optional<KeyChoice> browser_code_key(std::string_view code) {
    if (auto found = named_keys().find(code); found != named_keys().end()) return found->second;
    if (auto letter = character_after(code, "Key")) {
        if (*letter >= U'A' && *letter <= U'Z') *letter += U'a' - U'A';
        return *letter;
    }
    if (auto digit = character_after(code, "Digit")) return *digit;
    return std::nullopt;
}

bool is_modifier_key(const KeyChoice& key) {
    // A choice holding a plain character gives a null pointer here and so answers false.
    const auto* named = std::get_if<NamedKey>(&key);
    return named && (*named == NamedKey::Shift || *named == NamedKey::Control || *named == NamedKey::Alt);
}

std::optional<std::uint8_t> opt_u8(const Args& record, std::string_view key) {
    const auto value = record.opt_u32(key);
    if (!value) return std::nullopt;
    // The range is checked before the narrowing below, where 256 would become 0.
    if (*value > 255) record.invalid(key, fmt::format("invalid value: integer `{}`, expected u8", *value));
    return static_cast<std::uint8_t>(*value);
}

}  // namespace qzn
