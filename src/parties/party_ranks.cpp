#include "parties/party_ranks.hpp"

#include <optional>
#include <string>
#include <vector>

#include "core/binding.hpp"
#include "core/db_steps.hpp"
#include "core/text.hpp"
#include "parties/party_access.hpp"
#include "parties/party_records.hpp"
#include "parties/party_roles.hpp"

namespace qzn {

namespace {

constexpr const char* kAdminsOnly = "Réservé aux admins de la party.";
constexpr std::size_t kMaxLabel = 32;

constexpr std::string_view kCreateTable =
    "CREATE TABLE IF NOT EXISTS `party_member_ranks` ("
    "`id` BIGINT NOT NULL AUTO_INCREMENT, "
    "`party_id` BIGINT NOT NULL, "
    "`user_id` INT(11) NOT NULL, "
    "`rank` VARCHAR(16) NOT NULL, "
    "`custom_label` VARCHAR(32) NULL, "
    "`assigned_by` INT(11) NOT NULL, "
    "`assigned_at` TIMESTAMP NOT NULL DEFAULT CURRENT_TIMESTAMP, "
    "PRIMARY KEY (`id`), "
    "UNIQUE KEY `uk_party_user_rank` (`party_id`, `user_id`), "
    "KEY `idx_party_ranks_party` (`party_id`)"
    ") ENGINE=InnoDB DEFAULT CHARSET=utf8mb4";

constexpr std::string_view kSelectMember =
    "SELECT 1 FROM group_party_members WHERE party_id = ? AND user_id = ? LIMIT 1";
constexpr std::string_view kSelectRanks =
    "SELECT id, party_id, user_id, `rank`, custom_label, assigned_by, DATE_FORMAT(assigned_at, "
    "'%Y-%m-%dT%H:%i:%sZ') AS assigned_ts FROM party_member_ranks WHERE party_id = ? ORDER BY id ASC";
constexpr std::string_view kSelectRank =
    "SELECT id, party_id, user_id, `rank`, custom_label, assigned_by, DATE_FORMAT(assigned_at, "
    "'%Y-%m-%dT%H:%i:%sZ') AS assigned_ts FROM party_member_ranks WHERE party_id = ? AND user_id = ? LIMIT 1";
constexpr std::string_view kSelectRanksHost = "SELECT host_user_id FROM group_parties WHERE id = ? LIMIT 1";
constexpr std::string_view kUpsertRank =
    "INSERT INTO party_member_ranks (party_id, user_id, `rank`, custom_label, assigned_by) VALUES (?, ?, ?, ?, ?) "
    "ON DUPLICATE KEY UPDATE `rank` = VALUES(`rank`), custom_label = VALUES(custom_label), assigned_by = "
    "VALUES(assigned_by)";
constexpr std::string_view kDeleteRank = "DELETE FROM party_member_ranks WHERE party_id = ? AND user_id = ?";

struct MemberRank {
    std::int64_t id = 0;
    std::int64_t party_id = 0;
    std::int32_t user_id = 0;
    std::string rank;
    std::optional<std::string> custom_label;
    std::int32_t assigned_by = 0;
    std::string assigned_at;
};
constexpr std::string_view record_name(const MemberRank*) {
    return "MemberRank";
}
template <typename V, typename R>
requires same_record<R, MemberRank>
void visit(V& v, R& r) {
    v.field("id", r.id);
    v.field("party_id", r.party_id);
    v.field("user_id", r.user_id);
    v.field("rank", r.rank);
    v.field("custom_label", r.custom_label);
    v.field("assigned_by", r.assigned_by);
    v.field("assigned_at", r.assigned_at);
}

MemberRank rank_of(const db::Row& row) {
    return MemberRank{i64_or(row, "id"),
                      i64_or(row, "party_id"),
                      i32_or(row, "user_id"),
                      str_or(row, "rank"),
                      opt_str_or_none(row, "custom_label"),
                      i32_or(row, "assigned_by"),
                      str_or(row, "assigned_ts")};
}

struct RankSetArgs {
    SessionToken token;
    std::int64_t party_id = 0;
    std::int32_t user_id = 0;
    std::string rank;
    std::optional<std::string> custom_label;
};
constexpr std::string_view record_name(const RankSetArgs*) {
    return "RankSetArgs";
}
template <typename V, typename R>
requires same_record<R, RankSetArgs>
void visit(V& v, R& r) {
    v.field("token", r.token);
    v.field("partyId", r.party_id);
    v.field("userId", r.user_id);
    v.field("rank", r.rank);
    v.field("customLabel", r.custom_label);
}

struct RankClearArgs {
    SessionToken token;
    std::int64_t party_id = 0;
    std::int32_t user_id = 0;
};
constexpr std::string_view record_name(const RankClearArgs*) {
    return "RankClearArgs";
}
template <typename V, typename R>
requires same_record<R, RankClearArgs>
void visit(V& v, R& r) {
    v.field("token", r.token);
    v.field("partyId", r.party_id);
    v.field("userId", r.user_id);
}

struct RankCall {
    std::int32_t caller;
    std::int64_t party_id;
};

std::vector<MemberRank> party_ranks_list(Ctx& ctx, const Caller& me, const PartyIdArgs& r) {
    ctx.require_db();
    ensure_party_ranks_table(ctx);
    const RankCall call{me.user_id, r.party_id};
    auto conn = ctx.db().acquire();
    const auto member = check_read(kDbLog, "party membership",
                                   [&] { return conn->query_one(kSelectMember, call.party_id, call.caller); });
    if (!member || !*member) {
        if (!is_party_host_or_admin(*conn, call.party_id, call.caller)) fail(kNotPartyMember);
    }
    const auto rows = db_step("SELECT party_member_ranks", [&] { return conn->query(kSelectRanks, call.party_id); });
    std::vector<MemberRank> out;
    out.reserve(rows.size());
    for (const auto& row : rows) out.push_back(rank_of(row));
    return out;
}

MemberRank party_rank_set(Ctx& ctx, const Caller& me, const RankSetArgs& r) {
    const auto party_id = r.party_id;
    const auto target = r.user_id;
    const auto& rank_arg = r.rank;
    const auto& label_arg = r.custom_label;
    const auto caller = me.user_id;
    ctx.require_db();
    ensure_party_ranks_table(ctx);
    require_target_account(ctx, target);
    auto conn = ctx.db().acquire();
    if (!is_party_host_or_admin(*conn, party_id, caller)) fail(kAdminsOnly);
    const auto host = db_step("SELECT host_user_id", [&] { return conn->query_one(kSelectRanksHost, party_id); });
    if (!host) fail("Partie introuvable.");
    if (opt_i32_or_none(*host, "host_user_id") == target)
        fail("Le host a déjà le rang implicite 'owner' — pas besoin d'en assigner un.");
    const auto rank = normalize_party_rank(rank_arg);
    const auto label = normalize_rank_label(rank, label_arg);
    db_step("UPSERT party_member_rank", [&] { conn->exec(kUpsertRank, party_id, target, rank, label, caller); });
    const auto row =
        best_effort(kDbLog, "SELECT rank after upsert", [&] { return conn->query_one(kSelectRank, party_id, target); });
    if (!row || !*row) fail("SELECT rank after upsert: ligne introuvable");
    return rank_of(**row);
}

Nothing party_rank_clear(Ctx& ctx, const Caller& me, const RankClearArgs& r) {
    const auto party_id = r.party_id;
    const auto target = r.user_id;
    const auto caller = me.user_id;
    ctx.require_db();
    ensure_party_ranks_table(ctx);
    auto conn = ctx.db().acquire();
    if (!is_party_host_or_admin(*conn, party_id, caller)) fail(kAdminsOnly);
    db_step("DELETE party_member_rank", [&] { conn->exec(kDeleteRank, party_id, target); });
    return nullptr;
}

}  // namespace

void ensure_party_ranks_table(Ctx& ctx) {
    ensure_once(ctx, "party_member_ranks", [&] {
        db_step("party_member_ranks create", [&] { exec_schema_change(*ctx.db().acquire(), kCreateTable); });
    });
}

std::string normalize_party_rank(std::string_view rank) {
    auto normalized = to_lower_unicode(trim_ws(rank));
    if (normalized != "admin" && normalized != "mod" && normalized != "member" && normalized != "custom")
        fail("Rang invalide ({}). Choisis admin, mod, member ou custom.", normalized);
    return normalized;
}

std::optional<std::string> normalize_rank_label(std::string_view rank, const std::optional<std::string>& label) {
    if (rank != "custom") return std::nullopt;
    const auto trimmed = label ? trim_ws(*label) : std::string_view();
    if (trimmed.empty()) fail("Le rang 'custom' nécessite un libellé.");
    if (utf8_length(trimmed) > kMaxLabel) fail("Libellé trop long (max {} caractères).", kMaxLabel);
    return std::string(trimmed);
}

const ModuleDescriptor& party_ranks_module() {
    static constexpr CommandBinding kCommands[] = {
        {.name = "party_ranks_list", .fn = bind<party_ranks_list>(), .needs = Needs::Session},
        {.name = "party_rank_set", .fn = bind<party_rank_set>(), .needs = Needs::Session},
        {.name = "party_rank_clear", .fn = bind<party_rank_clear>(), .needs = Needs::Session},
    };
    static constexpr SchemaStepBinding kSteps[] = {{"ensure_party_ranks_table", ensure_party_ranks_table}};
    static constexpr ModuleDescriptor kModule{"party_ranks", kCommands, kSteps};
    return kModule;
}

}  // namespace qzn
