#pragma once
// A back end whose group tables are up to date and empty, with helpers to
// seed accounts, groups, memberships and codes and to read rows back.
#include <map>
#include <memory>
#include <string>

#include "support/call.hpp"
#include "support/seed.hpp"

namespace qzn::test {

class MembershipTest : public BackendTest {
protected:
    void SetUp() override;

    // A signed-in account; its id.
    std::int32_t user(const std::string& name);
    std::string token(std::int32_t id) const { return tokens_.at(id); }
    // A group owned by `owner` (membership and `created_by`).
    void group(const std::string& id, std::int32_t owner, const std::string& privacy = "public");
    void member(const std::string& group_id, std::int32_t user, const std::string& role = "member");
    // An invite code of the group.
    void code(const std::string& code, const std::string& group_id, const std::string& max_uses = "NULL",
              const std::string& expires_at = "NULL");
    void security(const std::string& group_id, bool approval, bool challenge, bool honeypot);

    void sql(const std::string& statement) { conn->exec_text(statement); }
    std::int64_t count(const std::string& query) { return conn->query_one(query)->i64(0); }
    std::string text(const std::string& query);
    // The user's role in the group, or "none".
    std::string role(const std::string& group_id, std::int32_t user);

    std::unique_ptr<db::Connection> conn;

private:
    std::map<std::int32_t, std::string> tokens_;
};

}  // namespace qzn::test
