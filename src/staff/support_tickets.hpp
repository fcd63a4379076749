#pragma once
// Support tickets: a user opens one about a bug, another user or anything
// else; staff take it, move it through its statuses and close it. The module
// owns `support_tickets` and `ticket_status_history` and writes the ticket
// notifications of the inbox.
#include <cstdint>
#include <string>
#include <string_view>

#include "core/ctx.hpp"
#include "core/db.hpp"
#include "core/lifetime.hpp"
#include "core/module.hpp"

namespace qzn {

// Creates both ticket tables when missing, once per process. Fails with
// "support_tickets create: {e}" or "ticket_status_history create: {e}".
void ensure_support_tables(Ctx& ctx);

// The trimmed type when it is bug, user or other (exact case), else fails
// with "ticket_type invalide. Valeurs : bug, user, other".
std::string validate_ticket_type(std::string_view text);

// The French label of a status code; any other text comes back unchanged.
std::string_view ticket_status_label(std::string_view status QZN_LIFETIMEBOUND);
template <TemporaryString Text>
std::string_view ticket_status_label(Text&& status QZN_LIFETIMEBOUND) {
    return ticket_status_label(std::string_view(status));
}

const ModuleDescriptor& support_tickets_module();

}  // namespace qzn
