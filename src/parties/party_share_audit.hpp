#pragma once
// The remote-play audit log of a screen-share party: who announced which input
// device, who allowed or blocked it, who gave it a player slot. Entries live a
// day: once an hour one client of the shared database (the loop's turn)
// deletes those older than 24 hours. The party's host and admins read the 200
// newest entries.
#include <cstdint>
#include <optional>
#include <string_view>

#include "core/ctx.hpp"
#include "core/db.hpp"
#include "core/module.hpp"

namespace qzn {

// Creates `party_share_audit` once per process; fails with
// "party_share_audit create: {e}".
void ensure_party_share_audit_table(Ctx& ctx);

// Adds one entry on the caller's connection, inside the caller's transaction
// when it has one, so a device change and its entry are kept together. Never
// fails the caller: a failed insert (the table missing, say) is logged and
// dropped, and the caller's change goes on. Only a deadlock, which has already
// rolled the caller's whole transaction back, is passed on so that the
// transaction runs again. `details` is cut to its first 255 characters.
void write_party_share_audit(db::Connection& conn, std::int64_t party_id, std::int32_t user_id, std::string_view action,
                             const std::optional<std::string>& payload_kind, const std::optional<std::string>& details);

// One pass of the purge: deletes the entries older than 24 hours and writes
// "[audit-cleanup] purged {n} audit entries (>24h)" when it deleted some.
// Never fails: each failure leaves its "[audit-cleanup] …" line.
void purge_share_audit(Ctx& ctx);

// `party_share_audit_list`, the bring-up step of the table and the hourly
// purge loop.
const ModuleDescriptor& party_share_audit_module();

}  // namespace qzn
