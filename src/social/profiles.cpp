/*
 * Reads a profile for display, saves the caller's own profile and counts the figures shown beside
 * it. A save normalises its members, runs its checks, and only then opens one transaction for the
 * nickname, the profile rows, the style, the last known place and the search index, so these
 * change together or not at all. Members of a save can be left out, cleared or set, and that
 * difference is carried down to the SQL through flags. Get and save both make sure the style
 * column exists first, because their statements name it.
 */
#include "social/profiles.hpp"

#include "core/binding.hpp"
#include "core/db_steps.hpp"
#include "core/text.hpp"
#include "core/text_bounds.hpp"
#include "search/name_writes.hpp"
#include "search/tables.hpp"
#include "social/profile_columns.hpp"

namespace qzn {

namespace {

constexpr Logger kLog{"profile"};

// db_step answers "{label}: {cause}"; these labels end with a blank so the
// sentence reads "Erreur DB : {cause}" as the profile screens show it.
constexpr std::string_view kDbError = "Erreur DB ";

// Shown when an account has no creation time.
constexpr std::string_view kDefaultJoinedAt = "2025-01-01T00:00:00Z";

// The profile is joined with a LEFT JOIN, so a user without a profile row still gives one row with
// those columns NULL. No row at all therefore means that the user does not exist.
const std::string kSelectProfile = fmt::format(
    "SELECT u.id, u.username, u.nickname, DATE_FORMAT(u.created_at, '%Y-%m-%dT%H:%i:%sZ') AS joined_at, {}, "
    "up.avatar, up.wallpaper, up.bio, up.country, up.city, up.username_style FROM users u{} WHERE u.id = ? LIMIT 1",
    kShownTier, kNewestProfileJoin);

constexpr std::string_view kSelectStyleRight = "SELECT tier, staff_role FROM users WHERE id = ? LIMIT 1";
constexpr std::string_view kSelectNames = "SELECT username, nickname FROM users WHERE id = ? LIMIT 1";
constexpr std::string_view kUpdateNickname = "UPDATE users SET nickname = ? WHERE id = ?";
// Each member is written only when the call gave it (the flag before it).
constexpr std::string_view kUpdateProfileRows =
    "UPDATE user_profiles SET bio = IF(?, ?, bio), country = IF(?, ?, country), city = IF(?, ?, city) "
    "WHERE user_id = ?";
// Needs no flags: on a first save a member left out and a cleared one both become NULL.
constexpr std::string_view kInsertProfileRow =
    "INSERT INTO user_profiles (user_id, bio, country, city) VALUES (?, ?, ?, ?)";
// Writes to each profile row the user has, like the update above, so it does not matter which row
// later counts as the newest.
constexpr std::string_view kUpdateStyle = "UPDATE user_profiles SET username_style = ? WHERE user_id = ?";
// The same order as the join that serves the profile, so the place is taken from the row users
// see.
constexpr std::string_view kSelectStoredPlace =
    "SELECT country, city FROM user_profiles WHERE user_id = ? ORDER BY updated_at DESC, id DESC LIMIT 1";
constexpr std::string_view kUpdateLastPlace =
    "UPDATE users SET last_city = ?, last_country = ?, last_country_code = ? WHERE id = ?";

// A post counts when it has text beyond spaces or refers to an original post; a blank one without
// an original does not.
constexpr std::string_view kCountPosts =
    "SELECT COUNT(*) FROM posts WHERE user_id = ? AND ((content IS NOT NULL AND TRIM(content) != '') OR "
    "original_post_id IS NOT NULL)";
constexpr std::string_view kCountGroups = "SELECT COUNT(*) FROM group_members WHERE user_id = ?";
// The user may stand on either side of a friendship, so the id is bound twice.
constexpr std::string_view kCountFriends =
    "SELECT COUNT(*) FROM friendships WHERE status = 'accepted' AND (user_a = ? OR user_b = ?)";
constexpr std::string_view kCountFollowers = "SELECT COUNT(*) FROM user_follows WHERE followee_id = ?";
// Not a count but a stored value; it goes through the same helper because it too is a single
// number.
constexpr std::string_view kSelectTrust = "SELECT trust_score FROM users WHERE id = ?";

// Both limits are inclusive and count characters, not bytes.
constexpr std::size_t kNicknameMin = 2;
constexpr std::size_t kNicknameMax = 32;

// A text column that is NULL or empty reads as null.
std::optional<std::string> text_or_none_when_empty(const db::Row& row, std::string_view column) {
    auto v = opt_str_or_none(row, column);
    return v && !v->empty() ? v : std::nullopt;
}

// A stored style that is only white space reads as null.
std::optional<std::string> style_or_none(const db::Row& row) {
    auto v = opt_str_or_none(row, "username_style");
    // Only the test trims; the stored text is returned as it is.
    return v && !trim_ws(*v).empty() ? v : std::nullopt;
}

struct ProfileGetArgs {
    SessionToken token;
    std::optional<std::int32_t> target_user_id;
};
constexpr std::string_view record_name(const ProfileGetArgs*) {
    return "ProfileGetArgs";
}
template <typename V, typename R>
requires same_record<R, ProfileGetArgs>
void visit(V& v, R& r) {
    v.field("token", r.token);
    v.field("targetUserId", r.target_user_id);
}

// A public profile; the id travels as decimal text.
struct PublicProfile {
    std::string user_id;
    std::string pseudo;
    std::string nickname;
    std::optional<std::string> avatar_url;
    std::optional<std::string> banner_url;
    std::optional<std::string> bio;
    std::optional<std::string> country;
    std::optional<std::string> city;
    std::string joined_at;
    std::string tier;
    std::optional<std::string> username_style;
};
constexpr std::string_view record_name(const PublicProfile*) {
    return "PublicProfile";
}
template <typename V, typename R>
requires same_record<R, PublicProfile>
void visit(V& v, R& r) {
    v.field("user_id", r.user_id);
    v.field("pseudo", r.pseudo);
    v.field("nickname", r.nickname);
    v.field("avatar_url", r.avatar_url);
    v.field("banner_url", r.banner_url);
    v.field("bio", r.bio);
    v.field("country", r.country);
    v.field("city", r.city);
    v.field("joined_at", r.joined_at);
    v.field("tier", r.tier);
    v.field("username_style", r.username_style);
}

PublicProfile public_profile(const db::Row& row, std::int32_t target) {
    PublicProfile out;
    // Taken from the argument, which equals the row's id because the query selects by it.
    out.user_id = std::to_string(target);
    out.pseudo = str_or(row, "username");
    const auto stored_nickname = str_or(row, "nickname");
    const auto nickname = trim_ws(stored_nickname);
    // A nickname of three spaces with the user name "anna" shows "anna"; " Ann " shows "Ann".
    out.nickname = nickname.empty() ? out.pseudo : std::string(nickname);
    out.avatar_url = opt_str_or_none(row, "avatar");
    out.banner_url = opt_str_or_none(row, "wallpaper");
    out.bio = text_or_none_when_empty(row, "bio");
    out.country = text_or_none_when_empty(row, "country");
    out.city = text_or_none_when_empty(row, "city");
    out.joined_at = str_or(row, "joined_at", kDefaultJoinedAt);
    out.tier = str_or(row, "tier", "normal");
    out.username_style = style_or_none(row);
    return out;
}

PublicProfile profile_get(Ctx& ctx, const Caller& me, const ProfileGetArgs& r) {
    // Without a target the caller gets his own profile.
    const auto target = r.target_user_id.value_or(me.user_id);
    ctx.require_db();
    // Has to come before the query, which names the column and would fail on a table that lacks
    // it.
    ensure_username_style_column(ctx);
    auto row = db_step(kDbError, [&] { return ctx.db().query_one(kSelectProfile, target); });
    if (!row) fail("Utilisateur introuvable");
    return public_profile(*row, target);
}

// The members of a save; a member given as null or blank clears the stored
// value, one left out keeps it. It may also come as an array in this order.
struct ProfileSaveData {
    GivenText bio;
    GivenText country;
    GivenText city;
    // For this member and the nickname, null and left out are the same: nothing is changed. The
    // GivenText members tell the two apart.
    std::optional<std::string> country_code;
    std::optional<std::string> nickname;
    GivenText username_style;
};
constexpr std::string_view record_name(const ProfileSaveData*) {
    return "ProfileSaveDTO";
}
constexpr bool positional_form(const ProfileSaveData*) {
    return true;
}
template <typename V, typename R>
requires same_record<R, ProfileSaveData>
void visit(V& v, R& r) {
    v.field("bio", r.bio);
    v.field("country", r.country);
    v.field("city", r.city);
    v.field("country_code", r.country_code);
    v.field("nickname", r.nickname);
    v.field("username_style", r.username_style);
}

struct ProfileSaveArgs {
    ProfileSaveData data;
};
constexpr std::string_view record_name(const ProfileSaveArgs*) {
    return "ProfileSaveArgs";
}
template <typename V, typename R>
requires same_record<R, ProfileSaveArgs>
void visit(V& v, R& r) {
    v.field("data", r.data);
}

// One member of the save: not given, given as text (trimmed), or given as
// null or blank (which clears the stored value).
struct SaveField {
    bool given = false;
    std::optional<std::string> value;
};

// Reduces a member to a flag and a text. Left out gives (false, none), null or "  " gives (true,
// none), and " Lyon " gives (true, "Lyon"). Later steps must look at the flag before reading an
// empty value as a wish to clear.
SaveField save_field(const GivenText& member) {
    SaveField field;
    field.given = member.given;
    if (member.value) {
        const auto trimmed = trim_ws(*member.value);
        if (!trimmed.empty()) field.value = std::string(trimmed);
    }
    return field;
}

// The right to colour one's name: any staff role, or the paying and owner tiers.
void require_style_right(Ctx& ctx, std::int32_t uid) {
    auto row = db_step("Erreur DB (tier) ", [&] { return ctx.db().query_one(kSelectStyleRight, uid); });
    if (!row) fail("Erreur DB (tier) : utilisateur introuvable");
    const auto tier = opt_str_or_none(*row, "tier");
    // Checked before the staff role, so an account with a NULL tier is refused even when it has
    // one.
    if (!tier) fail("Erreur DB (tier) : tier absent");
    const auto staff = opt_str_or_none(*row, "staff_role");
    // A blank role counts as none.
    const bool staff_role = staff && !trim_ws(*staff).empty();
    const bool paying = *tier == "contributor" || *tier == "official" || *tier == "owner";
    if (!staff_role && !paying) {
        fail("Colorer ton pseudo est réservé aux comptes Contributeur, Officiel, Owner et au staff Qu3nzo.");
    }
}

// The style to store: NULL for a blank one, else the validated form against
// the display name the save leaves (the new nickname when one is given).
std::optional<std::string> checked_style(Ctx& ctx, std::int32_t uid, const std::string& submitted,
                                         const std::optional<std::string>& new_nickname) {
    // Returns before the right is checked, so an account that has lost its tier can still remove
    // its style.
    if (trim_ws(submitted).empty()) return std::nullopt;
    require_style_right(ctx, uid);
    auto row = db_step("Erreur DB (pseudo) ", [&] { return ctx.db().query_one(kSelectNames, uid); });
    if (!row) fail("Erreur DB (pseudo) : utilisateur introuvable");
    // The new nickname is not stored yet at this point, so checking against the stored one would
    // refuse a style sent together with its new name.
    const auto nickname = new_nickname ? *new_nickname : str_or(*row, "nickname");
    auto check = validate_username_style(submitted, display_name(nickname, str_or(*row, "username")));
    // The validator only returns its refusal; here it becomes the command's error, before anything
    // is written.
    if (auto* refusal = std::get_if<StyleRefusal>(&check)) fail(refusal->message);
    return std::get<std::string>(std::move(check));
}

// A two-letter ASCII code, upper-cased; nothing for any other text.
std::optional<std::string> country_code_of(const std::string& text) {
    auto code = to_upper_unicode(trim_ws(text));
    // The size is in bytes. " fr " gives "FR"; a single two-byte letter such as "É" passes this
    // test but fails the range check below.
    if (code.size() != 2) return std::nullopt;
    for (char c : code)
        if (c < 'A' || c > 'Z') return std::nullopt;
    return code;
}

// No text means no change, but a blank one is refused: a nickname can be replaced here, not
// cleared. The result is trimmed, and the same text is then used for the style check and the
// update.
std::optional<std::string> checked_nickname(const std::optional<std::string>& text) {
    if (!text) return std::nullopt;
    const auto trimmed = trim_ws(*text);
    if (trimmed.empty()) fail("Surnom requis (2 à 32 caractères)");
    // Measured after trimming and in characters, so "Zoé" counts 3 although it takes 4 bytes.
    const auto length = utf8_length(trimmed);
    if (length < kNicknameMin || length > kNicknameMax) fail("Surnom : 2 à 32 caractères");
    return std::string(trimmed);
}

void write_profile_rows(db::Connection& tx, std::int32_t uid, const SaveField& bio, const SaveField& country,
                        const SaveField& city) {
    // The lock comes with the count, so the choice between update and insert holds until the
    // transaction ends.
    if (lock_profile_rows(tx, uid, kDbError) > 0) {
        db_step("Erreur mise à jour ", [&] {
            // Each flag goes right before its value, in the order of the statement. For a bio left
            // out, IF(0, NULL, bio) keeps the stored text; for a cleared one, IF(1, NULL, bio)
            // writes NULL.
            return tx.exec(kUpdateProfileRows, bio.given, bio.value, country.given, country.value, city.given,
                           city.value, uid);
        });
    } else {
        db_step("Erreur insertion ",
                [&] { return tx.exec(kInsertProfileRow, uid, bio.value, country.value, city.value); });
    }
}

// Copies the place into the account row. The profile rows must be written first, because members
// left out are read back from them.
void write_last_place(db::Connection& tx, std::int32_t uid, const SaveField& country, const SaveField& city,
                      const std::string& code_text) {
    std::optional<std::string> last_country = country.value;
    std::optional<std::string> last_city = city.value;
    // Only a member that was left out needs the stored value. A cleared one has its flag set and
    // stays empty, so the old place does not come back.
    if (!country.given || !city.given) {
        auto stored = db_step("Erreur synchro géoloc Globe ", [&] { return tx.query_one(kSelectStoredPlace, uid); });
        if (!country.given && stored) last_country = opt_str_or_none(*stored, "country");
        if (!city.given && stored) last_city = opt_str_or_none(*stored, "city");
    }
    // A code that is not two letters is stored as NULL and does not fail the save; city and
    // country are written all the same.
    db_step("Erreur synchro géoloc Globe ",
            [&] { return tx.exec(kUpdateLastPlace, last_city, last_country, country_code_of(code_text), uid); });
}

Nothing profile_save(Ctx& ctx, const Caller& me, const ProfileSaveArgs& r) {
    const auto uid = me.user_id;
    const auto& data = r.data;
    const auto bio = save_field(data.bio);
    const auto country = save_field(data.country);
    const auto city = save_field(data.city);
    const auto& country_code = data.country_code;
    const auto& style_text = data.username_style.value;
    // Kept apart from the text: a null style is given but has no text, so it skips the check and
    // still reaches the update, which clears the column.
    const bool style_given = data.username_style.given;
    ctx.require_db();
    ensure_username_style_column(ctx);
    // Every check runs before the first write: a refused call changes nothing.
    const auto nickname = checked_nickname(data.nickname);
    // Looks at the trimmed bio, the form that is stored.
    require_bytes_within("bio", bio.value);
    std::optional<std::string> style;
    if (style_text) style = checked_style(ctx, uid, *style_text, nickname);

    // The search's tables before the transaction that indexes the account:
    // made from inside it, they would wait for the rows it holds.
    if (nickname || country_code) db_step(kDbError, [&] { ensure_search_index(ctx); });
    auto tx = db_step(kDbError, [&] { return ctx.db().begin(); });
    // Updating the account row already locks it for this transaction; the lock taken in
    // write_profile_rows is then the same one.
    if (nickname) db_step("Erreur mise à jour surnom ", [&] { return tx->exec(kUpdateNickname, *nickname, uid); });
    write_profile_rows(*tx, uid, bio, country, city);
    // Must follow write_profile_rows: on a first save the row is created there, and an earlier
    // update would match nothing and lose the style.
    if (style_given) db_step("Erreur mise à jour style pseudo ", [&] { return tx->exec(kUpdateStyle, style, uid); });
    // Only a save with a country code moves the last place; changing the city alone leaves it as
    // it was.
    if (country_code) write_last_place(*tx, uid, country, city, *country_code);
    // Runs on the same transaction and after the name and place are written, so the index is built
    // from the new values and is undone with them.
    if (nickname || country_code) db_step(kDbError, [&] { index_user_for_search(ctx, *tx, uid); });
    // Reached only when each step above went through, since they fail by throwing.
    db_step(kDbError, [&] { tx.commit(); });
    return nullptr;
}

// One counter; a query that fails or reads nothing counts 0. A database
// server that is down or silent fails the command with its sentence: the
// profile never reads 0 for counts it could not read.
template <typename... T>
std::int64_t count_or_zero(Ctx& ctx, std::string_view sql, T... values) {
    try {
        auto row = ctx.db().query_one(sql, values...);
        // A NULL value, such as an unset trust score, also reads as 0.
        return row ? row->opt_i64(0).value_or(0) : 0;
    } catch (const db::DbError& e) {
        kLog.debug("profile_stats: {}", e.what());
        // Has to stand before the return: it rethrows for a lost server, and only other query
        // errors go on to count 0.
        pass_on_lost_server(e);
        return 0;
    }
}

struct ProfileStatsArgs {
    std::int32_t target_user_id = 0;
};
constexpr std::string_view record_name(const ProfileStatsArgs*) {
    return "ProfileStatsArgs";
}
template <typename V, typename R>
requires same_record<R, ProfileStatsArgs>
void visit(V& v, R& r) {
    v.field("targetUserId", r.target_user_id);
}

struct ProfileStats {
    std::int64_t posts = 0;
    std::int64_t groups = 0;
    std::int64_t friends = 0;
    std::int64_t followers = 0;
    // Narrower than the counters, so the value read has to be converted.
    std::int32_t trust = 0;
};
constexpr std::string_view record_name(const ProfileStats*) {
    return "ProfileStats";
}
template <typename V, typename R>
requires same_record<R, ProfileStats>
void visit(V& v, R& r) {
    v.field("posts", r.posts);
    v.field("groups", r.groups);
    v.field("friends", r.friends);
    v.field("followers", r.followers);
    v.field("trust", r.trust);
}

ProfileStats profile_stats(Ctx& ctx, const Caller&, const ProfileStatsArgs& r) {
    const auto target = r.target_user_id;
    ctx.require_db();
    // Five separate queries in the order of the members, so one that fails with an ordinary error
    // leaves the others intact. The friends query gets the target twice for its two placeholders.
    // The cast is required because a braced list does not allow the implicit narrowing to 32 bits.
    return ProfileStats{count_or_zero(ctx, kCountPosts, target), count_or_zero(ctx, kCountGroups, target),
                        count_or_zero(ctx, kCountFriends, target, target), count_or_zero(ctx, kCountFollowers, target),
                        static_cast<std::int32_t>(count_or_zero(ctx, kSelectTrust, target))};
}

}  // namespace

const ModuleDescriptor& profiles_module() {
    // The figures can be read without a session; reading or saving a profile needs one, because
    // both rely on the caller's id.
    static constexpr CommandBinding kCommands[] = {
        {.name = "profile_get", .fn = bind<profile_get>(), .needs = Needs::Session},
        {.name = "profile_save", .fn = bind<profile_save>(), .needs = Needs::Session},
        {.name = "profile_stats", .fn = bind<profile_stats>(), .needs = Needs::None},
    };
    // Lists the same function that get and save call themselves, so they do not depend on this
    // step having run.
    static constexpr SchemaStepBinding kSteps[] = {{"ensure_username_style_column", ensure_username_style_column}};
    static constexpr ModuleDescriptor kModule{"profiles", kCommands, kSteps};
    return kModule;
}

}  // namespace qzn
