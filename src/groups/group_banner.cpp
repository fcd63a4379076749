/*
 * Writes or clears the banner address on a group's row, stamping updated_at in the same statement.
 * Both paths pass require_group_manage_guild before their UPDATE, and the clearing command also
 * makes sure the groups schema is in place first.
 */
#include "groups/group_banner.hpp"

#include "core/binding.hpp"
#include "core/db_steps.hpp"
#include "core/guards.hpp"
#include "groups/group_authority.hpp"
#include "groups/group_schema.hpp"

namespace qzn {

namespace {

constexpr std::string_view kSetBanner = "UPDATE `groups` SET banner_url = ?, updated_at = NOW() WHERE id = ?";
constexpr std::string_view kClearBanner = "UPDATE `groups` SET banner_url = NULL, updated_at = NOW() WHERE id = ?";

Nothing group_banner_clear(Ctx& ctx, const Caller& me, const CheckedGroupArgs& r) {
    const auto& group_id = r.group_id.value;
    const auto uid = me.user_id;
    ctx.require_db();
    ensure_groups_schema(ctx);
    require_group_manage_guild(ctx, group_id, uid);
    db_step("UPDATE banner_url NULL", [&] { ctx.db().exec(kClearBanner, group_id); });
    return nullptr;
}

}  // namespace

void set_group_banner_url(Ctx& ctx, std::string_view group_id, std::string_view url, std::int32_t user_id) {
    // Checked on each call, even when the caller has just done so: an upload can take long enough
    // for the user's role to be withdrawn in between.
    require_group_manage_guild(ctx, group_id, user_id);
    db_step("UPDATE banner_url", [&] { ctx.db().exec(kSetBanner, url, group_id); });
}

const ModuleDescriptor& group_banner_module() {
    static constexpr CommandBinding kCommands[] = {
        {.name = "group_banner_clear", .fn = bind<group_banner_clear>(), .needs = Needs::Session},
    };
    static constexpr ModuleDescriptor kModule{"group_banner", kCommands};
    return kModule;
}

}  // namespace qzn
