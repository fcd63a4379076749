#pragma once
// The group back end of the membership tests: the join, invite and
// custom-role tables emptied too, and helpers to seed groups of a given id
// and privacy, invite codes and join security.
#include <string>

#include "groups_support.hpp"

namespace qzn::test {

class MembershipTest : public GroupsTest {
protected:
    void SetUp() override;

    // A group owned by `owner` (membership and `created_by`).
    void group(const std::string& id, std::int32_t owner, const std::string& privacy = "public");
    void member(const std::string& group_id, std::int32_t user, const std::string& role = "member") {
        add_member(group_id, user, role);
    }
    // An invite code of the group; the limits are SQL expressions.
    void code(const std::string& code, const std::string& group_id, const std::string& max_uses = "NULL",
              const std::string& expires_at = "NULL");
    void security(const std::string& group_id, bool approval, bool challenge, bool honeypot);
    // The user's role in the group, or "none".
    std::string role(const std::string& group_id, std::int32_t user);
};

}  // namespace qzn::test
