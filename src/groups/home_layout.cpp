/*
 * Answers and replaces the home page layout of a group. A write checks the rights behind the token
 * and the group's standing, passes what was sent through normalize_home_config, stores the result
 * as JSON text and answers that same result. A read parses the column and answers it without
 * normalizing again. The command argument and the stored text both go through
 * home_config_from_json, so they accept the same shapes.
 */
#include "groups/home_layout.hpp"

#include <algorithm>
#include <array>

#include "core/binding.hpp"
#include "core/db_steps.hpp"
#include "core/guards.hpp"
#include "core/text.hpp"
#include "groups/group_authority.hpp"
#include "groups/group_settings.hpp"
#include "groups/theme.hpp"

namespace qzn {

namespace {

// The ids are lower case because clean_block_id lowers its input before it searches here; an entry
// with a capital would match nothing. The size is written out and has to equal the list: a larger
// one would leave empty entries, and a blank id would then pass as known.
constexpr std::array<std::string_view, 10> kBlockIds = {
    "hero", "stats", "forum", "events", "members", "parties", "activity", "journaux", "tournois", "recruitment",
};

constexpr std::string_view kSelectHome = "SELECT home_config FROM `groups` WHERE id = ? LIMIT 1";
constexpr std::string_view kUpdateHome = "UPDATE `groups` SET home_config = ?, updated_at = NOW() WHERE id = ?";

constexpr const char* kNoBlockLeft = "Au moins un bloc doit rester activé";

std::vector<std::string> string_list(const json& value) {
    if (!value.is_array()) record_type_error(value, "a sequence");
    std::vector<std::string> out;
    for (const auto& element : value) out.push_back(record_string(element));
    return out;
}

// An array of one or two elements is read by position, an object by key, and other keys of an
// object are ignored. Without a width the item keeps the default of 12, so the array holding just
// "forum" and the object with id "forum" give the same item.
GroupHomeItem item_from_json(const json& value) {
    GroupHomeItem item;
    if (value.is_array()) {
        if (value.empty() || value.size() > 2) {
            throw RecordError(
                fmt::format("invalid length {}, expected struct GroupHomeItem with 2 elements", value.size()));
        }
        item.id = record_string(value[0]);
        if (value.size() == 2) item.col_span = record_u32(value[1]);
        return item;
    }
    if (!value.is_object()) record_type_error(value, "struct GroupHomeItem");
    const auto id = value.find("id");
    if (id == value.end()) throw RecordError("missing field `id`");
    item.id = record_string(*id);
    if (const auto span = value.find("col_span"); span != value.end()) item.col_span = record_u32(*span);
    return item;
}

std::vector<GroupHomeItem> item_list(const json& value) {
    if (!value.is_array()) record_type_error(value, "a sequence");
    std::vector<GroupHomeItem> out;
    for (const auto& element : value) out.push_back(item_from_json(element));
    return out;
}

// Trimmed, ASCII letters lowered; nothing when it is not a known block.
std::optional<std::string> clean_block_id(std::string_view raw) {
    auto id = to_lower_ascii(trim_ws(raw));
    if (std::find(kBlockIds.begin(), kBlockIds.end(), id) == kBlockIds.end()) return std::nullopt;
    return id;
}

// An exact match, not the nearest width: 6 stays 6, while 5, 7 and 0 all become 12.
std::uint32_t snap_col_span(std::uint32_t span) {
    return span == 4 || span == 6 || span == 8 ? span : 12;
}

// A layout as sent, any member optional (read with the errors of the
// stored form's reader).
struct GroupHomeItemInput {
    std::string id;
    std::optional<std::uint32_t> col_span;
};
constexpr std::string_view record_name(const GroupHomeItemInput*) {
    return "GroupHomeItemInput";
}
template <typename V, typename R>
requires same_record<R, GroupHomeItemInput>
void visit(V& v, R& r) {
    v.field("id", r.id);
    v.field("col_span", r.col_span);
}

struct GroupHomeInput {
    std::optional<std::uint32_t> version;
    std::optional<std::vector<std::string>> blocks;
    std::optional<std::vector<GroupHomeItemInput>> items;
};
constexpr std::string_view record_name(const GroupHomeInput*) {
    return "GroupHomeInput";
}
template <typename V, typename R>
requires same_record<R, GroupHomeInput>
void visit(V& v, R& r) {
    v.field("version", r.version);
    v.field("blocks", r.blocks);
    v.field("items", r.items);
}

// The config argument: read_arg hands it to the same reader as the stored text. An empty config
// means that no layout was sent, which group_home_set takes as a request to clear the column.
struct SentHome {
    std::optional<GroupHomeConfig> config;

    using ts_form = std::optional<GroupHomeInput>;
    static SentHome read_arg(const Args& a, std::string_view key) {
        return {read_record_argument(a, key, home_config_from_json)};
    }
};

struct GroupHomeSetArgs {
    CheckedGroupId group_id;
    SessionToken token;
    SentHome config;
};
constexpr std::string_view record_name(const GroupHomeSetArgs*) {
    return "GroupHomeSetArgs";
}
template <typename V, typename R>
requires same_record<R, GroupHomeSetArgs>
void visit(V& v, R& r) {
    v.field("groupId", r.group_id);
    v.field("token", r.token);
    v.field("config", r.config);
}

std::optional<GroupHomeLayout> layout_or_none(const std::optional<GroupHomeConfig>& config) {
    if (!config) return std::nullopt;
    return home_layout_of(*config);
}

std::optional<GroupHomeLayout> group_home_get(Ctx& ctx, const Caller&, const CheckedGroupArgs& r) {
    const auto text = read_group_setting(ctx, r.group_id.value, kSelectHome, "DB home_config lookup");
    return layout_or_none(read_stored_home_config(text));
}

std::optional<GroupHomeLayout> group_home_set(Ctx& ctx, const Caller&, const GroupHomeSetArgs& r) {
    const auto& group_id = r.group_id.value;
    const auto& sent = r.config.config;
    // Rights come before the content of the layout, so a caller without them is refused here and
    // does not get the message about blocks.
    require_group_setting_writer(ctx, r.token, group_id);
    require_official_group(ctx, group_id);
    std::optional<GroupHomeConfig> stored;
    if (sent) {
        stored = normalize_home_config(*sent);
        // Reached only when a layout was sent. With none sent, stored stays empty, the column is
        // set to NULL and the answer is empty too.
        if (!stored) fail(kNoBlockLeft);
    }
    const auto text = stored ? std::optional<std::string>(home_config_to_json(*stored).dump()) : std::nullopt;
    db_step("UPDATE home_config", [&] { ctx.db().exec(kUpdateHome, text, group_id); });
    return layout_or_none(stored);
}

}  // namespace

GroupHomeConfig home_config_from_json(const json& value) {
    GroupHomeConfig config;
    if (value.is_array()) {
        // A short array is accepted, as the fields it does not reach keep their defaults: one
        // holding 1 and a list with "hero" gives version 1, one block and no items. A fourth
        // element throws.
        if (value.size() > 3) {
            throw RecordError(
                fmt::format("invalid length {}, expected struct GroupHomeConfig with 3 elements", value.size()));
        }
        if (value.size() > 0) config.version = record_u32(value[0]);
        if (value.size() > 1) config.blocks = string_list(value[1]);
        if (value.size() > 2) config.items = item_list(value[2]);
        return config;
    }
    if (!value.is_object()) record_type_error(value, "struct GroupHomeConfig");
    if (const auto v = value.find("version"); v != value.end()) config.version = record_u32(*v);
    if (const auto v = value.find("blocks"); v != value.end()) config.blocks = string_list(*v);
    if (const auto v = value.find("items"); v != value.end()) config.items = item_list(*v);
    return config;
}

GroupHomeLayout home_layout_of(const GroupHomeConfig& config) {
    return GroupHomeLayout{{config.version}, {config.blocks}, {config.items}};
}

json home_config_to_json(const GroupHomeConfig& config) {
    return record_value(home_layout_of(config));
}

std::optional<GroupHomeConfig> read_stored_home_config(const std::optional<std::string>& text) {
    const auto value = parse_stored_record(text);
    if (!value) return std::nullopt;
    // Only a RecordError from the conversion turns into no layout; other exceptions go on to the
    // caller.
    try {
        return home_config_from_json(*value);
    } catch (const RecordError&) {
        // A layout another client wrote badly reads as no layout.
        return std::nullopt;
    }
}

// The version sent is not consulted: the form follows from whether items were sent. With at least
// one item the blocks are ignored, so a layout whose items are all unknown gives nothing even when
// its blocks are valid.
std::optional<GroupHomeConfig> normalize_home_config(const GroupHomeConfig& sent) {
    GroupHomeConfig out;
    std::vector<std::string> kept;
    // The first occurrence wins, along with its width: items " Hero " at 5 and "hero" at 4 leave
    // one item, "hero" at 12.
    const auto keep = [&](std::string_view raw) -> std::optional<std::string> {
        auto id = clean_block_id(raw);
        if (!id || std::find(kept.begin(), kept.end(), *id) != kept.end()) return std::nullopt;
        // Copied, since the caller moves the returned id into the layout while later ids still
        // have to be compared with this one.
        kept.push_back(*id);
        return id;
    };
    if (!sent.items.empty()) {
        out.version = 2;
        for (const auto& item : sent.items) {
            if (auto id = keep(item.id)) out.items.push_back({std::move(*id), snap_col_span(item.col_span)});
        }
    } else {
        out.version = 1;
        for (const auto& block : sent.blocks) {
            if (auto id = keep(block)) out.blocks.push_back(std::move(*id));
        }
    }
    if (kept.empty()) return std::nullopt;
    return out;
}

const ModuleDescriptor& home_layout_module() {
    static constexpr CommandBinding kCommands[] = {
        {.name = "group_home_get", .fn = bind<group_home_get>(), .needs = Needs::Session},
        {.name = "group_home_set", .fn = bind<group_home_set>(), .needs = Needs::None},
    };
    static constexpr ModuleDescriptor kModule{"home_layout", kCommands};
    return kModule;
}

}  // namespace qzn
