#pragma once
// Who is who: every account keeps the identity key (`identity_key`) of its
// address and of its user name, in `users`.`email_key` and
// `users`.`username_key`, and holds them in `identity_claims`, whose primary
// key is the key's bytes. A registration writes its account and its two
// claims in one transaction, so two registrations of one identity never both
// pass, whatever the size of the accounts and whichever index is still
// building; the database's collation decides nothing.
//
// The accounts that were there before, and the rows older clients write or
// change (they know no key), are keyed by a background fill of keyed slices:
// a trigger empties a key whose text changed and reopens the fill. Until a
// row is keyed, a registration and a sign-in look it up by its text (the
// collation's index narrows, the identity compares). Two rows of one key
// stored apart before (twins) keep the key for the older one; the younger
// gets no claim, is listed in `identity_key_twins` for the operator and is
// signed in as nobody.
#include <optional>
#include <string>
#include <string_view>

#include "core/ctx.hpp"
#include "core/db.hpp"
#include "core/module.hpp"

namespace qzn {

enum class IdentityKind : int { Email = 1, Username = 2 };

// The claims' and twins' tables, the key columns, their triggers, their
// indexes and the fill (begun once; on a small table finished there and
// then). Once per process. Once no client of the releases before the keys
// was seen within the release window, the collation's unique indexes of
// the addresses and names are made plain indexes under their own names,
// once for the database, under a lease, and recorded in
// `layout_contractions`: the claims alone then keep one identity to one
// account.
void ensure_identity_keys(Ctx& ctx);

// The key as stored, or nothing for a key too long for the column.
std::optional<std::string> storable_identity_key(std::string_view text);

// Claims the identity for `user_id` in the caller's transaction; false when
// another account holds it (the transaction then holds nothing of it).
bool claim_identity(db::Connection& tx, IdentityKind kind, const std::string& key, std::int32_t user_id);

// Whether an account not keyed yet is the identity `typed` (read by its text
// through the collation's index).
bool unkeyed_account_has(Ctx& ctx, IdentityKind kind, std::string_view typed);

// Whether an account holds the identity of `typed`: by its claim, or not
// keyed yet. `except` leaves one account out (an address change's own).
bool identity_taken(Ctx& ctx, IdentityKind kind, std::string_view typed, std::int32_t except = 0);

// The account whose identity `typed` is, read with `columns` (columns of
// `users`, unqualified, as in "id, username"), on `conn`: the holder of the
// key's claim, else one of the accounts not keyed yet. Nothing for none.
std::optional<db::Row> account_by_identity(db::Connection& conn, IdentityKind kind, std::string_view columns,
                                           std::string_view typed);
std::optional<db::Row> account_by_identity(Ctx& ctx, IdentityKind kind, std::string_view columns,
                                           std::string_view typed);

// One slice of the keys' fill (the background loop runs it); false once no
// row is left.
bool fill_identity_keys_slice(db::Pool& pool);

inline constexpr std::string_view kIdentityKeysFill = "users_identity_keys";

const ModuleDescriptor& identity_keys_module();

}  // namespace qzn
