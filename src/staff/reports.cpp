#include "staff/reports.hpp"

#include <array>

#include "core/text.hpp"

namespace qzn {

namespace {

constexpr const char* kCreateReports =
    "CREATE TABLE IF NOT EXISTS `content_reports` ("
    "`id` BIGINT NOT NULL AUTO_INCREMENT, "
    "`content_kind` VARCHAR(24) NOT NULL, "
    "`content_id` VARCHAR(96) NOT NULL, "
    "`reporter_user_id` INT NOT NULL, "
    "`target_user_id` INT NULL DEFAULT NULL, "
    "`category` VARCHAR(24) NOT NULL, "
    "`reason` VARCHAR(1024) NOT NULL DEFAULT '', "
    "`status` ENUM('open','resolved','dismissed') NOT NULL DEFAULT 'open', "
    "`created_at` TIMESTAMP NOT NULL DEFAULT current_timestamp(), "
    "`resolved_at` TIMESTAMP NULL DEFAULT NULL, "
    "`resolver_user_id` INT NULL DEFAULT NULL, "
    "`resolution_note` VARCHAR(1024) NULL, "
    "PRIMARY KEY (`id`), "
    "KEY `idx_status_created` (`status`, `created_at`), "
    "KEY `idx_content` (`content_kind`, `content_id`), "
    "KEY `idx_reporter` (`reporter_user_id`), "
    "KEY `idx_target` (`target_user_id`), "
    "UNIQUE KEY `uniq_reporter_content_open` (`reporter_user_id`, `content_kind`, `content_id`, `status`)"
    ") ENGINE=InnoDB DEFAULT CHARSET=utf8mb4";
constexpr const char* kAddEvidence =
    "ALTER TABLE `content_reports` ADD COLUMN IF NOT EXISTS `evidence_transcript` TEXT NULL";

constexpr std::array<std::string_view, 9> kContentKinds = {"post",          "comment",       "dm_message",
                                                           "group_message", "party_message", "profile_bio",
                                                           "group_desc",    "voice_chat",    "stream_voice"};
constexpr std::array<std::string_view, 6> kCategories = {"spam",    "hate_speech", "harassment",
                                                         "illegal", "nsfw",        "policy_other"};

template <std::size_t N>
std::string parse_member(std::string_view text, const std::array<std::string_view, N>& set, std::string_view prefix) {
    const auto trimmed = trim_ws(text);
    for (auto member : set) {
        if (member == trimmed) return std::string(trimmed);
    }
    std::string message(prefix);
    for (std::size_t i = 0; i < N; ++i) {
        if (i) message += ", ";
        message += set[i];
    }
    fail(message);
}

// Reads one column, falling back when it is absent or unreadable.
template <typename T, typename Fn>
T read_or(Fn&& read, T fallback) {
    try {
        return read();
    } catch (const std::exception&) {
        return fallback;
    }
}

json opt_text(const db::Row& row, std::string_view column) {
    return read_or<json>(
        [&] {
            auto v = row.opt_str(column);
            return v ? json(*v) : json(nullptr);
        },
        nullptr);
}

json opt_int(const db::Row& row, std::string_view column) {
    return read_or<json>(
        [&] {
            auto v = row.opt_i32(column);
            return v ? json(*v) : json(nullptr);
        },
        nullptr);
}

std::string text(const db::Row& row, std::string_view column) {
    return read_or<std::string>([&] { return row.str(column); }, "");
}

}  // namespace

void ensure_reports_table(Ctx& ctx) {
    auto conn = ctx.db().acquire();
    try {
        conn->exec_text(kCreateReports);
    } catch (const db::DbError& e) {
        fail("content_reports create: {}", e.what());
    }
    try {
        conn->exec_text(kAddEvidence);
    } catch (const db::DbError& e) {
        fail("content_reports evidence_transcript: {}", e.what());
    }
}

std::string parse_report_content_kind(std::string_view text) {
    return parse_member(text, kContentKinds, "content_kind invalide. Valeurs : ");
}

std::string parse_report_category(std::string_view text) {
    return parse_member(text, kCategories, "category invalide. Valeurs : ");
}

json content_report_json(const db::Row& row) {
    return json{
        {"id", read_or<std::string>([&] { return std::to_string(row.opt_i64("id").value_or(0)); }, "0")},
        {"contentKind", text(row, "content_kind")},
        {"contentId", text(row, "content_id")},
        {"reporterUserId", read_or<std::int32_t>([&] { return row.i32("reporter_user_id"); }, 0)},
        {"reporterUsername", opt_text(row, "reporter_username")},
        {"targetUserId", opt_int(row, "target_user_id")},
        {"targetUsername", opt_text(row, "target_username")},
        {"category", text(row, "category")},
        {"reason", text(row, "reason")},
        {"status", text(row, "status")},
        {"createdAt", text(row, "created_at")},
        {"resolvedAt", opt_text(row, "resolved_at")},
        {"resolverUserId", opt_int(row, "resolver_user_id")},
        {"resolutionNote", opt_text(row, "resolution_note")},
        {"gravity", read_or<std::int32_t>([&] { return static_cast<std::int8_t>(row.i64("gravity")); }, 0)},
        {"trustPenalty", read_or<std::int32_t>([&] { return row.i32("trust_penalty"); }, 0)},
        {"assigneeId", opt_int(row, "assignee_id")},
        {"assigneeUsername", opt_text(row, "assignee_username")},
        {"evidenceTranscript", opt_text(row, "evidence_transcript")},
    };
}

}  // namespace qzn
