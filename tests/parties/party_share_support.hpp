#pragma once
// The party fixture with the remote-play tables brought up and emptied: a
// "Partage écran" party with its host, members, an outsider and helpers to
// read the share sessions, devices and audit entries back.
#include <cstdint>
#include <string>

#include "party_support.hpp"

namespace qzn::test {

class ShareTest : public PartyTest {
protected:
    void SetUp() override;

    // A party of the kind, hosted by `host` in group "G" (who is its member).
    std::int64_t share_party(std::int32_t host, const std::string& kind = "share");

    // The host's session of the party (created through the command); its id.
    std::int64_t open_session(std::int64_t party_id, std::int32_t host);

    // One column of a session row as text ("" for NULL).
    std::string session_column(std::int64_t session_id, const std::string& column);
    // The audit entries of a party.
    std::int64_t audit_rows(std::int64_t party_id) {
        return count("SELECT COUNT(*) FROM party_share_audit WHERE party_id = ?", party_id);
    }
};

}  // namespace qzn::test
