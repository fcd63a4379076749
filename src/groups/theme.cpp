/*
 * Reads, checks and stores the look of a group in two columns of `groups`, behind three commands.
 * Both setters first ask whether the holder of the token may write the group's settings, and write
 * only once the colours are normalized; the theme setter also wants an official group. A theme
 * sent by a client and one read back from the column go through the same JSON reader, but a bad
 * one is an error in the first case and reads as no theme in the second. Each setter returns the
 * value it stored.
 */
#include "groups/theme.hpp"

#include <array>

#include "core/binding.hpp"
#include "core/db_steps.hpp"
#include "core/guards.hpp"
#include "core/text.hpp"
#include "groups/group_authority.hpp"
#include "groups/group_settings.hpp"

namespace qzn {

namespace {

constexpr std::string_view kSelectOfficial = "SELECT COALESCE(is_official, 0) FROM `groups` WHERE id = ? LIMIT 1";
constexpr std::string_view kSelectTheme = "SELECT theme_config FROM `groups` WHERE id = ? LIMIT 1";
constexpr std::string_view kUpdateTheme = "UPDATE `groups` SET theme_config = ?, updated_at = NOW() WHERE id = ?";
constexpr std::string_view kUpdateAccent = "UPDATE `groups` SET theme_accent = ?, updated_at = NOW() WHERE id = ?";

constexpr const char* kOfficialOnly = "Thème custom réservé aux groupes officiels";
constexpr const char* kColorFormat = "Couleur invalide (format attendu : #RRGGBB)";
constexpr const char* kColorHex = "Couleur invalide (caractères hex requis)";

constexpr std::array<std::string_view, 5> kSlotNames = {"acid", "ice", "hot", "gold", "violet"};
// This is also the positional order of the array form: `theme_config_from_json` reads members by
// index, so moving a name here without its index there would read one member as another.
constexpr std::array<std::string_view, 5> kThemeNames = {"enabled", "primary", "secondary", "slots", "wallpaper"};

// The five members of a record, by name or by position; a missing one is
// reported in member order.
template <std::size_t N>
std::array<const json*, N> record_members(const json& value, const std::array<std::string_view, N>& names,
                                          std::string_view record) {
    // The pointers lead into `value` and own nothing, so they are good only while the caller keeps
    // `value` alive. On return all N are set, since a missing member throws first.
    std::array<const json*, N> members{};
    if (value.is_array()) {
        // With five names, an array of 4 throws "invalid length 4, expected struct GroupThemeSlots
        // with 5 elements", and one of 6 throws "invalid length 6, expected fewer elements in
        // array".
        if (value.size() < N) {
            throw RecordError(
                fmt::format("invalid length {}, expected struct {} with {} elements", value.size(), record, N));
        }
        if (value.size() > N) {
            throw RecordError(fmt::format("invalid length {}, expected fewer elements in array", value.size()));
        }
        for (std::size_t i = 0; i < N; ++i) members[i] = &value[i];
        return members;
    }
    if (!value.is_object()) record_type_error(value, fmt::format("struct {}", record));
    // Only the listed names are looked up, so an object with extra keys still reads, while an
    // array with extra elements does not.
    for (std::size_t i = 0; i < N; ++i) {
        const auto found = value.find(std::string(names[i]));
        if (found == value.end()) throw RecordError(fmt::format("missing field `{}`", names[i]));
        members[i] = &*found;
    }
    return members;
}

GroupThemeSlots slots_from_json(const json& value) {
    const auto m = record_members(value, kSlotNames, "GroupThemeSlots");
    return {record_string(*m[0]), record_string(*m[1]), record_string(*m[2]), record_string(*m[3]),
            record_string(*m[4])};
}

// Works on a copy, so the caller's record keeps the colours as sent. The two switches pass through
// unchanged; a single bad colour refuses the whole theme.
GroupThemeConfig normalized_theme(const GroupThemeConfig& sent) {
    GroupThemeConfig out = sent;
    // Checked in this order, so the first bad colour names the refusal.
    for (std::string* color : {&out.primary, &out.secondary, &out.slots.acid, &out.slots.ice, &out.slots.hot,
                               &out.slots.gold, &out.slots.violet}) {
        *color = normalize_hex_color(*color);
    }
    return out;
}

// The theme sent under `config`, read with the errors of the stored form's
// reader (either form, every member required); null or absent is none.
struct SentTheme {
    std::optional<GroupThemeConfig> config;

    using ts_form = std::optional<GroupThemeConfig>;
    static SentTheme read_arg(const Args& a, std::string_view key) {
        return {read_record_argument(a, key, theme_config_from_json)};
    }
};

struct GroupThemeSetArgs {
    CheckedGroupId group_id;
    SessionToken token;
    SentTheme config;
};
constexpr std::string_view record_name(const GroupThemeSetArgs*) {
    return "GroupThemeSetArgs";
}
template <typename V, typename R>
requires same_record<R, GroupThemeSetArgs>
void visit(V& v, R& r) {
    v.field("groupId", r.group_id);
    v.field("token", r.token);
    v.field("config", r.config);
}

struct GroupAccentArgs {
    CheckedGroupId group_id;
    SessionToken token;
    std::optional<std::string> accent;
};
constexpr std::string_view record_name(const GroupAccentArgs*) {
    return "GroupAccentArgs";
}
template <typename V, typename R>
requires same_record<R, GroupAccentArgs>
void visit(V& v, R& r) {
    v.field("groupId", r.group_id);
    v.field("token", r.token);
    v.field("accent", r.accent);
}

std::optional<GroupThemeConfig> group_theme_get(Ctx& ctx, const Caller&, const CheckedGroupArgs& r) {
    const auto text = read_group_setting(ctx, r.group_id.value, kSelectTheme, "DB theme_config lookup");
    return read_stored_theme_config(text);
}

std::optional<GroupThemeConfig> group_theme_set(Ctx& ctx, const Caller&, const GroupThemeSetArgs& r) {
    const auto& group_id = r.group_id.value;
    const auto& sent = r.config.config;
    // The right to write is checked before the official flag and the colours, so a caller without
    // it gets that refusal whatever theme he sends.
    require_group_setting_writer(ctx, r.token, group_id);
    require_official_group(ctx, group_id);
    // A missing theme stays empty all the way: `stored` and then `text` are nullopt, and the
    // update clears the column. Normalizing comes before the update, so a refused colour leaves
    // the old theme in place.
    const auto stored = sent ? std::optional<GroupThemeConfig>(normalized_theme(*sent)) : std::nullopt;
    const auto text = stored ? std::optional<std::string>(theme_config_to_json(*stored).dump()) : std::nullopt;
    db_step("UPDATE theme_config", [&] { ctx.db().exec(kUpdateTheme, text, group_id); });
    return stored;
}

std::optional<std::string> group_set_accent(Ctx& ctx, const Caller&, const GroupAccentArgs& r) {
    const auto& group_id = r.group_id.value;
    require_group_setting_writer(ctx, r.token, group_id);
    std::optional<std::string> accent;
    // An absent or blank accent clears the column instead of failing the colour check; " #a1b2c3 "
    // is stored as "#A1B2C3". Unlike the theme, the accent does not depend on the group being
    // official.
    if (r.accent && !trim_ws(*r.accent).empty()) accent = normalize_hex_color(*r.accent);
    db_step("UPDATE theme_accent", [&] { ctx.db().exec(kUpdateAccent, accent, group_id); });
    return accent;
}

}  // namespace

GroupThemeConfig theme_config_from_json(const json& value) {
    const auto m = record_members(value, kThemeNames, "GroupThemeConfig");
    GroupThemeConfig config;
    config.enabled = record_bool(*m[0]);
    config.primary = record_string(*m[1]);
    config.secondary = record_string(*m[2]);
    config.slots = slots_from_json(*m[3]);
    config.wallpaper = record_bool(*m[4]);
    return config;
}

json theme_config_to_json(const GroupThemeConfig& config) {
    return record_value(config);
}

std::optional<GroupThemeConfig> read_stored_theme_config(const std::optional<std::string>& text) {
    const auto value = parse_stored_record(text);
    if (!value) return std::nullopt;
    try {
        return theme_config_from_json(*value);
    } catch (const RecordError&) {
        // A theme another client wrote badly reads as no theme.
        return std::nullopt;
    }
}

std::string normalize_hex_color(std::string_view text) {
    const auto trimmed = trim_ws(text);
    // The length is in bytes: "#abc" has 4 and gets the format message, while "#12345g" has 7 and
    // only fails at the hex check below. The size test must stay in front, because `front()` on an
    // empty view is undefined.
    if (trimmed.size() != 7 || trimmed.front() != '#') fail(kColorFormat);
    std::string out(trimmed);
    for (std::size_t i = 1; i < out.size(); ++i) {
        const char c = out[i];
        if (c >= 'a' && c <= 'f') {
            out[i] = static_cast<char>(c - 'a' + 'A');
        } else if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'))) {
            fail(kColorHex);
        }
    }
    return out;
}

void require_official_group(Ctx& ctx, std::string_view group_id) {
    const auto row = db_step("DB is_official lookup", [&] { return ctx.db().query_one(kSelectOfficial, group_id); });
    if (!row || row->i64(0) == 0) fail(kOfficialOnly);
}

const ModuleDescriptor& theme_module() {
    // Both setters are bound with Needs::None: they take the token as an argument and hand it to
    // `require_group_setting_writer` themselves. A new setter bound this way needs the same call.
    static constexpr CommandBinding kCommands[] = {
        {.name = "group_theme_get", .fn = bind<group_theme_get>(), .needs = Needs::Session},
        {.name = "group_theme_set", .fn = bind<group_theme_set>(), .needs = Needs::None},
        {.name = "group_set_accent", .fn = bind<group_set_accent>(), .needs = Needs::None},
    };
    static constexpr ModuleDescriptor kModule{"theme", kCommands};
    return kModule;
}

}  // namespace qzn
