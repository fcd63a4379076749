#pragma once
// Browser input events as remote viewers and party guests send them: the
// keys of a key event's `code` (the physical key's name: "KeyA", "Digit1",
// "Enter", "ArrowLeft"...) as the input synthesiser sends them, and their
// small integer fields.
#include <cstdint>
#include <optional>
#include <string_view>

#include "core/args.hpp"
#include "platform/input_synth.hpp"

namespace qzn {

// The named keys (Enter and NumpadEnter are one key, so are the left and
// right Shift, Control and Alt; F1 to F12), then "Key" and "Digit" followed
// by at least one character: that character as typed, an ASCII capital
// letter turned into its small letter ("KeyQ" types "q"). Any other code
// (the numeric keypad but its Enter, punctuation, "Insert", "Key" alone...)
// names no key.
std::optional<KeyChoice> browser_code_key(std::string_view code);

// Whether the key is Shift, Control or Alt (the keys that the modifier
// flags of a viewer's event stand for).
bool is_modifier_key(const KeyChoice& key);

// An optional field of 0 to 255 (a button number or a button byte); another
// integer is the record's argument error.
std::optional<std::uint8_t> opt_u8(const Args& record, std::string_view key);

}  // namespace qzn
