#include "groups/home_layout.hpp"

#include <algorithm>
#include <array>

#include "core/db_steps.hpp"
#include "core/guards.hpp"
#include "core/text.hpp"
#include "groups/group_authority.hpp"
#include "groups/group_settings.hpp"
#include "groups/theme.hpp"

namespace qzn {

namespace {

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

std::uint32_t snap_col_span(std::uint32_t span) {
    return span == 4 || span == 6 || span == 8 ? span : 12;
}

json group_home_get(Ctx& ctx, const Args& a) {
    const auto text = read_group_setting(ctx, a, kSelectHome, "DB home_config lookup");
    const auto config = read_stored_home_config(text);
    return config ? home_config_to_json(*config) : json(nullptr);
}

json group_home_set(Ctx& ctx, const Args& a) {
    const auto group_id = read_group_id(a);
    const auto token = read_token(a);
    const auto sent = read_record_argument(a, "config", home_config_from_json);
    require_group_setting_writer(ctx, token, group_id);
    require_official_group(ctx, group_id);
    std::optional<GroupHomeConfig> stored;
    if (sent) {
        stored = normalize_home_config(*sent);
        if (!stored) fail(kNoBlockLeft);
    }
    const auto text = stored ? std::optional<std::string>(home_config_to_json(*stored).dump()) : std::nullopt;
    db_step("UPDATE home_config", [&] { ctx.db().exec(kUpdateHome, text, group_id); });
    return stored ? home_config_to_json(*stored) : json(nullptr);
}

}  // namespace

GroupHomeConfig home_config_from_json(const json& value) {
    GroupHomeConfig config;
    if (value.is_array()) {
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

json home_config_to_json(const GroupHomeConfig& config) {
    json out = json::object();
    if (config.version != 0) out["version"] = config.version;
    if (!config.blocks.empty()) out["blocks"] = config.blocks;
    if (!config.items.empty()) {
        json items = json::array();
        for (const auto& item : config.items) {
            json entry = json::object();
            entry["id"] = item.id;
            entry["col_span"] = item.col_span;
            items.push_back(std::move(entry));
        }
        out["items"] = std::move(items);
    }
    return out;
}

std::optional<GroupHomeConfig> read_stored_home_config(const std::optional<std::string>& text) {
    const auto value = parse_stored_record(text);
    if (!value) return std::nullopt;
    try {
        return home_config_from_json(*value);
    } catch (const RecordError&) {
        // A layout another client wrote badly reads as no layout.
        return std::nullopt;
    }
}

std::optional<GroupHomeConfig> normalize_home_config(const GroupHomeConfig& sent) {
    GroupHomeConfig out;
    std::vector<std::string> kept;
    const auto keep = [&](std::string_view raw) -> std::optional<std::string> {
        auto id = clean_block_id(raw);
        if (!id || std::find(kept.begin(), kept.end(), *id) != kept.end()) return std::nullopt;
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
        {"group_home_get", group_home_get},
        {"group_home_set", group_home_set},
    };
    static constexpr ModuleDescriptor kModule{"home_layout", kCommands};
    return kModule;
}

}  // namespace qzn
