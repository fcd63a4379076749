#include "staff/bans.hpp"

#include <cstdio>
#include <vector>

#include "core/text.hpp"

namespace qzn {

namespace {

constexpr const char* kTrustBanSchema[] = {
    "ALTER TABLE `content_reports` ADD COLUMN IF NOT EXISTS `gravity` TINYINT NOT NULL DEFAULT 0",
    "ALTER TABLE `content_reports` ADD COLUMN IF NOT EXISTS `trust_penalty` INT NOT NULL DEFAULT 0",
    "ALTER TABLE `content_reports` ADD COLUMN IF NOT EXISTS `assignee_id` INT NULL",
    "ALTER TABLE `users` ADD COLUMN IF NOT EXISTS `ban_until` DATETIME NULL",
    "ALTER TABLE `users` ADD COLUMN IF NOT EXISTS `ban_by` INT NULL",
    "ALTER TABLE `users` ADD COLUMN IF NOT EXISTS `ban_is_staff` TINYINT NOT NULL DEFAULT 0",
    "ALTER TABLE `users` ADD COLUMN IF NOT EXISTS `ban_reason` VARCHAR(255) NULL",
    "ALTER TABLE `users` ADD COLUMN IF NOT EXISTS `trust_last_grant_at` DATETIME NULL",
    "CREATE TABLE IF NOT EXISTS `user_ip_seen` (`id` BIGINT UNSIGNED NOT NULL AUTO_INCREMENT, `user_id` INT NOT "
    "NULL, `ip_masked` VARCHAR(45) NOT NULL, `first_seen` TIMESTAMP NOT NULL DEFAULT current_timestamp(), "
    "`last_seen` TIMESTAMP NOT NULL DEFAULT current_timestamp() ON UPDATE current_timestamp(), `seen_count` INT NOT "
    "NULL DEFAULT 1, PRIMARY KEY (`id`), UNIQUE KEY `uk_user_ip` (`user_id`, `ip_masked`), KEY `idx_user` "
    "(`user_id`) ) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4",
};

constexpr const char* kRecordIpSeen =
    "INSERT INTO user_ip_seen (user_id, ip_masked) VALUES (?, ?) "
    "ON DUPLICATE KEY UPDATE seen_count = seen_count + 1, last_seen = NOW()";

std::vector<std::string_view> split(std::string_view text, char separator) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    while (true) {
        auto at = text.find(separator, start);
        parts.push_back(text.substr(start, at == std::string_view::npos ? std::string_view::npos : at - start));
        if (at == std::string_view::npos) break;
        start = at + 1;
    }
    return parts;
}

}  // namespace

void ensure_trust_ban_schema(Ctx& ctx) {
    auto conn = ctx.db().acquire();
    for (std::string_view statement : kTrustBanSchema) {
        try {
            conn->exec_text(statement);
        } catch (const db::DbError& e) {
            fail("trust_ban ensure_schema [{}]: {}", statement.substr(0, 60), e.what());
        }
    }
}

std::optional<std::string> mask_ip(std::string_view address) {
    const auto trimmed = trim_ws(address);
    if (trimmed.empty()) return std::nullopt;
    if (trimmed.find(':') != std::string_view::npos) {
        auto groups = split(trimmed, ':');
        return fmt::format("{}:{}:x", groups[0], groups.size() > 1 ? groups[1] : std::string_view());
    }
    auto parts = split(trimmed, '.');
    if (parts.size() != 4) return std::nullopt;
    return fmt::format("{}.{}.x.{}", parts[0], parts[1], parts[3]);
}

void record_ip_seen(Ctx& ctx, std::int32_t user_id, std::string_view address) {
    auto masked = mask_ip(address);
    if (!masked) return;
    try {
        ctx.db().exec(kRecordIpSeen, user_id, *masked);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "[bans] user_ip_seen: %s\n", e.what());
    }
}

}  // namespace qzn
