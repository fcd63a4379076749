#include "party_share_support.hpp"

#include "parties/party_share_audit.hpp"
#include "parties/party_share_devices.hpp"
#include "parties/share_sessions.hpp"

namespace qzn::test {

void ShareTest::SetUp() {
    PartyTest::SetUp();
    auto ctx = routine_ctx(*backend_);
    ensure_share_sessions_table(ctx);
    ensure_party_share_devices_table(ctx);
    ensure_party_share_audit_table(ctx);
    for (const char* table : {"share_sessions", "party_share_devices", "party_share_audit"})
        sql(std::string("DELETE FROM ") + table);
}

std::int64_t ShareTest::share_party(std::int32_t host, const std::string& kind) {
    return party("G", host, "group", kind);
}

std::int64_t ShareTest::open_session(std::int64_t party_id, std::int32_t host) {
    return ok("share_session_create", args(host, {{"partyId", party_id}}))["id"].get<std::int64_t>();
}

std::string ShareTest::session_column(std::int64_t session_id, const std::string& column) {
    return text("SELECT " + column + " FROM share_sessions WHERE id = ?", session_id);
}

}  // namespace qzn::test
