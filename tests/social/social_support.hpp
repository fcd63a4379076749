#pragma once
// A back end whose database has the late `users` columns the profile and
// discovery commands read (tier, staff role, nickname, last place) and empty
// tables, plus small helpers to seed accounts.
#include <map>
#include <memory>
#include <string>

#include "support/call.hpp"
#include "support/seed.hpp"

namespace qzn::test {

// The late group columns and the party table as their own modules declare them.
inline constexpr const char* kGroupColumns =
    "ALTER TABLE `groups` ADD COLUMN IF NOT EXISTS kind ENUM('game','community') NOT NULL DEFAULT 'community', "
    "ADD COLUMN IF NOT EXISTS banner_url VARCHAR(500) NULL, ADD COLUMN IF NOT EXISTS theme_accent VARCHAR(16) NULL";
inline constexpr const char* kMemberColumn =
    "ALTER TABLE group_members ADD COLUMN IF NOT EXISTS group_trust_banned TINYINT(1) NOT NULL DEFAULT 0";
inline constexpr const char* kGroupParties =
    "CREATE TABLE group_parties (id BIGINT AUTO_INCREMENT PRIMARY KEY, group_id VARCHAR(100) NOT NULL, party_type "
    "VARCHAR(32) NOT NULL DEFAULT 'community', host_user_id INT(11) NOT NULL, title VARCHAR(200) NOT NULL, "
    "game_slug VARCHAR(64) NULL, status VARCHAR(16) NOT NULL DEFAULT 'open', capacity INT NULL, connection_info "
    "VARCHAR(200) NULL, created_at TIMESTAMP NOT NULL DEFAULT CURRENT_TIMESTAMP, visibility VARCHAR(16) NOT NULL "
    "DEFAULT 'group', INDEX idx_party_group (group_id, status))";

class SocialTest : public BackendTest {
protected:
    void SetUp() override;

    // Restarts the back end with other settings (outside service addresses).
    void restart(const Settings& settings);

    // An account named `name` (e-mail name@example.test) signed in; its id.
    std::int32_t user(const std::string& name);
    std::string token(std::int32_t id) const { return tokens_.at(id); }

    void sql(const std::string& statement) { conn->exec_text(statement); }
    template <typename... T>
    void exec(const std::string& statement, T&&... values) {
        conn->exec(statement, std::forward<T>(values)...);
    }
    // The first column of the one row `query` answers; a query that finds
    // no row fails the test rather than reading a number that is not there.
    std::int64_t count(const std::string& query);
    // The first column of the first row as text (empty for NULL).
    std::string text(const std::string& query);
    bool is_null(const std::string& query) { return conn->query_one(query)->is_null(0); }
    // The id of the connection the back end's pool hands out next (the one
    // its last call gave back) and the UPDATEs that connection sent so far:
    // around a command that runs one statement at a time, what it wrote.
    std::pair<std::int64_t, std::int64_t> pool_updates();

    std::unique_ptr<db::Connection> conn;

private:
    std::map<std::int32_t, std::string> tokens_;
};

}  // namespace qzn::test
