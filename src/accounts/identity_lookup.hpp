#pragma once
// Accounts looked up by an identity someone typed (an e-mail address, a user
// name). The columns compare under a collation blind to case, accents, width
// and ignorable characters, so `column = ?` only narrows the search through
// the column's index to the accounts it takes for the typed text; of those
// only the one whose stored text is the same identity (`same_identity`) is
// the account meant.
#include <optional>
#include <string>
#include <string_view>

#include "core/db.hpp"
#include "core/text.hpp"

namespace qzn {

// An address as the accounts keep it: trimmed, composed (NFC) and
// lower-cased, whichever normal form the keyboard sent. Nothing when one of
// those steps would turn a character outside ASCII into ASCII ones (a KELVIN
// SIGN into "k"): kept so, it would be another address, perhaps the owner's.
inline std::optional<std::string> account_address_form(std::string_view typed) {
    const auto trimmed = trim_ws(typed);
    if (lowers_onto_ascii(trimmed)) return std::nullopt;
    return to_nfc(to_lower_unicode(to_nfc(trimmed)));
}

// The typed address in the form the sign-in and the recovery compare: the
// account form, or the trimmed text itself when it has none (it then names
// no account but the one it spells).
inline std::string typed_address(std::string_view typed) {
    return account_address_form(typed).value_or(std::string(trim_ws(typed)));
}

// The row whose `column` is the same identity as `typed`, of the rows an
// indexed `column = ?` read; nothing when none is.
inline std::optional<db::Row> same_identity_row(db::Rows rows, std::string_view column, std::string_view typed) {
    for (auto& row : rows) {
        const auto stored = row.opt_str(column);
        if (stored && same_identity(*stored, typed)) return std::move(row);
    }
    return std::nullopt;
}

}  // namespace qzn
