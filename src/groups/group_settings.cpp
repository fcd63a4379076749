/*
 * Holds the opening steps that the group-setting commands share, in the order session, database,
 * schema, then for writers the group-management right, and reads one setting's column as text.
 */
#include "groups/group_settings.hpp"

#include "core/db_steps.hpp"
#include "groups/group_authority.hpp"
#include "groups/group_schema.hpp"

namespace qzn {

std::optional<std::string> read_group_setting(Ctx& ctx, const Args& a, std::string_view select_sql,
                                              std::string_view label) {
    const auto group_id = read_group_id(a);
    require_session(ctx, a);
    return read_group_setting(ctx, std::string_view(group_id), select_sql, label);
}

std::optional<std::string> read_group_setting(Ctx& ctx, std::string_view group_id, std::string_view select_sql,
                                              std::string_view label) {
    ctx.require_db();
    ensure_groups_schema(ctx);
    // The statement must take the group id as its single placeholder and select the wanted column
    // first, since only column 0 is read.
    const auto row = db_step(label, [&] { return ctx.db().query_one(select_sql, group_id); });
    return row ? row->opt_str(0) : std::nullopt;
}

std::int32_t require_group_setting_writer(Ctx& ctx, const SessionToken& token, std::string_view group_id) {
    const auto uid = require_session(ctx, token);
    ctx.require_db();
    ensure_groups_schema(ctx);
    require_group_manage_guild(ctx, group_id, uid);
    return uid;
}

}  // namespace qzn
