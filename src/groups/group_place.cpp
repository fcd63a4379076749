/*
 * Turns a picked image file into a Base64 icon, and stores the country, city and coordinates of a
 * community group. The two commands share no state: the icon command hands the encoded picture
 * back to the client and writes nothing, while the location command ends in one UPDATE. That
 * UPDATE is reached only after the schema, the id, the caller's rights and the group's kind have
 * been checked in this order. A refusal leaves through fail, which does not return.
 */
#include "groups/group_place.hpp"

#include "accounts/staff_roles.hpp"
#include "core/binding.hpp"
#include "core/db_steps.hpp"
#include "core/guards.hpp"
#include "core/log.hpp"
#include "core/text.hpp"
#include "groups/group_authority.hpp"
#include "groups/group_schema.hpp"
#include "platform/desktop_host.hpp"
#include "platform/file_read.hpp"
#include "platform/image_codec.hpp"

namespace qzn {

namespace {

constexpr Logger kLog{"groups"};

constexpr std::string_view kSelectGroupKind = "SELECT kind FROM `groups` WHERE id = ? LIMIT 1";
constexpr std::string_view kUpdateLocation =
    "UPDATE `groups` SET country = ?, city = ?, latitude = ?, longitude = ? WHERE id = ?";

// One file at most: group_pick_icon accepts a single path string, so allowing several choices here
// would need a change there too.
json icon_dialog_options() {
    json filter = json::object();
    filter["name"] = "Images";
    filter["extensions"] = json::array({"png", "jpg", "jpeg", "webp", "gif"});
    json options = json::object();
    options["multiple"] = false;
    options["filters"] = json::array({std::move(filter)});
    return options;
}

[[noreturn]] void fail_read(const std::string& reason) {
    fail("Lecture de l'icône : {}", reason);
}

// The name is empty when the path ends in a separator, and its bytes need not be UTF-8. In both
// cases it becomes "icon", which gives mime_from_extension no extension to go by.
std::string file_name_of(const std::filesystem::path& file) {
    auto name = file.filename().string();
    return name.empty() || !is_valid_utf8(name) ? std::string("icon") : name;
}

// The user's pick: null when the dialog was closed without a choice, or when
// the client runs without a window (nobody could choose).
std::optional<PickedIcon> group_pick_icon(Ctx& ctx, const Caller&, const NoArgs&) {
    auto host = ctx.runtime().states.find<DesktopHost>();
    if (!host) return std::nullopt;
    const json picked = host->dialog("open", icon_dialog_options());
    if (picked.is_null()) return std::nullopt;
    // Null has already been taken as a cancelled dialog; an empty string or any other JSON kind is
    // an error, and the message shows the raw answer.
    if (!picked.is_string() || picked.get<std::string>().empty()) fail("Chemin invalide : {}", picked.dump());
    return read_icon_file(picked.get<std::string>());
}

// There are two layers of optional: role is empty when the read gave no result, *role when no role
// was found. Neither refuses by itself; the platform-wide check then decides, and it runs only for
// callers who are not owner or admin of the group.
bool may_place_group(Ctx& ctx, const std::string& group_id, std::int32_t uid) {
    const auto role = check_read(kLog, "location rights", [&] { return fetch_member_role(ctx.db(), group_id, uid); });
    if (role && *role && (**role == "owner" || **role == "admin")) return true;
    return is_platform_admin(ctx, uid);
}

// A missing group, a NULL kind and a read without a result all give false, so the location is
// refused unless the kind is known to be "community".
bool is_community_group(Ctx& ctx, const std::string& group_id) {
    const auto kind = check_read(kLog, "group kind", [&] {
        auto row = ctx.db().query_one(kSelectGroupKind, group_id);
        return row ? row->opt_str(0) : std::nullopt;
    });
    return kind && *kind == std::optional<std::string>("community");
}

struct GroupLocationArgs {
    std::optional<std::string> country;
    std::optional<std::string> city;
    std::string group_id;
};
constexpr std::string_view record_name(const GroupLocationArgs*) {
    return "GroupLocationArgs";
}
template <typename V, typename R>
requires same_record<R, GroupLocationArgs>
void visit(V& v, R& r) {
    v.field("country", r.country);
    v.field("city", r.city);
    v.field("groupId", r.group_id);
}

Nothing group_set_location(Ctx& ctx, const Caller& me, const GroupLocationArgs& r) {
    const auto uid = me.user_id;
    ctx.require_db();
    // Must come before the first read of the group: kind, country, city, latitude and longitude
    // are all columns this call may have to add.
    ensure_groups_schema(ctx);
    const auto group_id = checked_group_id(r.group_id);
    if (!may_place_group(ctx, group_id, uid)) fail("Réservé à l'owner/admin du groupe.");
    if (!is_community_group(ctx, group_id)) fail("La localisation ne s'applique qu'aux groupes communautaires.");
    const auto place = normalize_group_place(r.country, r.city);
    // Latitude and longitude come from the same optional, so they are both set or both NULL. A
    // place without coordinates thus clears the earlier ones instead of leaving them beside a new
    // city.
    const auto latitude = place.coordinates ? std::optional(place.coordinates->latitude) : std::nullopt;
    const auto longitude = place.coordinates ? std::optional(place.coordinates->longitude) : std::nullopt;
    db_step("UPDATE group location",
            [&] { ctx.db().exec(kUpdateLocation, place.country, place.city, latitude, longitude, group_id); });
    return nullptr;
}

}  // namespace

PickedIcon read_icon_file(const std::filesystem::path& file) {
    // Refused before reading: a huge file is never loaded whole, and a pipe
    // or a device picked in the dialog is not read at all.
    auto read = platform::read_regular_file<std::vector<std::uint8_t>>(file, kMaxIconBytes);
    if (read.fault == platform::FileFault::TooLarge) fail(kIconTooHeavy);
    // A folder and anything else that is not a regular file share one message; the remaining
    // faults give the system's error text below.
    if (read.fault == platform::FileFault::Folder || read.fault == platform::FileFault::NotAFile) {
        fail_read(std::string(platform::kNotAFile));
    }
    if (!read.ok()) fail_read(platform::error_text(read.error));
    const auto& bytes = read.bytes;
    const auto name = file_name_of(file);
    // The media type follows the name, not the bytes, so the name must be settled first.
    return PickedIcon{name, mime_from_extension(name), base64_encode(bytes)};
}

const ModuleDescriptor& group_place_module() {
    // Static storage is needed: the module keeps referring to this table after the function has
    // returned.
    static constexpr CommandBinding kCommands[] = {
        {.name = "group_pick_icon", .fn = bind<group_pick_icon>(), .needs = Needs::None},
        {.name = "group_set_location", .fn = bind<group_set_location>(), .needs = Needs::Session},
    };
    static constexpr ModuleDescriptor kModule{"group_place", kCommands};
    return kModule;
}

}  // namespace qzn
