#include <algorithm>
#include <map>
#include <vector>

#include "core/db_steps.hpp"
#include "core/guards.hpp"
#include "core/text.hpp"
#include "games/common.hpp"
#include "games/gartic_store.hpp"
#include "market/gems.hpp"

namespace qzn::gartic {

namespace {

constexpr std::string_view kCountStep = "SELECT COUNT(*) FROM gartic_entries WHERE room_id = ? AND step = ?";
constexpr std::string_view kCountMine =
    "SELECT COUNT(*) FROM gartic_entries WHERE room_id = ? AND album = ? AND step = ?";
constexpr std::string_view kSelectPrev =
    "SELECT kind, content, author_user FROM gartic_entries WHERE room_id = ? AND album = ? AND step = ? LIMIT 1";
constexpr std::string_view kLockRoom =
    "SELECT status, round, total_rounds FROM gartic_rooms WHERE id = ? LIMIT 1 FOR UPDATE";
constexpr std::string_view kInsertEntry =
    "INSERT IGNORE INTO gartic_entries (room_id, album, step, author_user, kind, content) VALUES (?, ?, ?, ?, ?, ?)";
constexpr std::string_view kAdvance = "UPDATE gartic_rooms SET round = ? WHERE id = ? AND round = ?";
constexpr std::string_view kFinish = "UPDATE gartic_rooms SET status = 'done', round = ? WHERE id = ?";
constexpr std::string_view kRewardMembers = "SELECT user_id FROM gartic_members WHERE room_id = ? ORDER BY user_id";
constexpr std::string_view kSeats = "SELECT user_id, seat FROM gartic_members WHERE room_id = ? ORDER BY seat ASC";
constexpr std::string_view kEntries =
    "SELECT album, step, author_user, kind, content FROM gartic_entries WHERE room_id = ? ORDER BY album ASC, step "
    "ASC";

constexpr std::size_t kMaxSentence = 280;
constexpr std::size_t kMaxDrawingBytes = 2'000'000;
constexpr std::string_view kDrawingPrefix = "data:image/";
constexpr std::int32_t kReward = 5;
constexpr std::string_view kRewardReason = "drawrace_finish";

std::int32_t count_of(db::Connection& conn, std::string_view label, std::string_view query, auto... values) {
    return db_step(label, [&] {
        auto row = conn.query_one(query, values...);
        return static_cast<std::int32_t>(row ? row->i64(0) : 0);
    });
}

// The content to store for an entry of `kind`, or the refusal.
std::string checked_content(const std::string& content, std::string_view kind) {
    if (kind == "text") {
        const auto text = trim_ws(content);
        if (text.empty()) fail("Écris une phrase avant de valider.");
        if (utf8_length(text) > kMaxSentence) fail("Phrase trop longue ({} caractères max).", kMaxSentence);
        return std::string(text);
    }
    if (content.size() < kDrawingPrefix.size() || !content.starts_with(kDrawingPrefix)) fail("Dessin invalide.");
    if (content.size() > kMaxDrawingBytes) fail("Dessin trop volumineux.");
    return content;
}

// Ends the game of the locked room in `tx` and pays each member once, the
// balance rows locked in ascending user id before the ledger is read.
void finish_and_reward(db::Connection& tx, std::int64_t room_id, std::int32_t next_round) {
    db_step("UPDATE room done", [&] { tx.exec(kFinish, next_round, room_id); });
    auto rows = db_step("SELECT membres récompense", [&] { return tx.query(kRewardMembers, room_id); });
    std::vector<std::int32_t> members;
    for (const auto& row : rows) members.push_back(i32_or(row, "user_id", 0));
    std::sort(members.begin(), members.end());
    db_step("SELECT solde", [&] { lock_user_rows(tx, members); });
    const auto ref = "drawrace:" + std::to_string(room_id);
    for (const auto member : members) {
        const bool paid = db_step("check récompense", [&] { return ledger_holds(tx, member, kRewardReason, ref); });
        if (paid) continue;
        db_step("INSERT ledger", [&] { credit_gems_in(tx, member, kReward, kRewardReason, ref); });
    }
}

// The text of the "content" argument, without copying it.
const std::string& content_text(const json& value) {
    if (!value.is_string()) fail("Dessin invalide.");
    return value.get_ref<const std::string&>();
}

}  // namespace

std::int32_t album_count(std::int32_t total_rounds) {
    return total_rounds >= 2 ? total_rounds : 1;
}

std::int32_t album_for(std::int32_t seat, std::int32_t round, std::int32_t total_rounds) {
    const auto n = static_cast<std::int64_t>(album_count(total_rounds));
    const auto diff = static_cast<std::int64_t>(seat) - round;
    return static_cast<std::int32_t>(((diff % n) + n) % n);
}

const char* kind_of_round(std::int32_t round) {
    return round % 2 == 0 ? "text" : "image";
}

StateDTO player_state(db::Connection& conn, const RoomRow& room, std::int32_t user_id) {
    const auto seat = member_seat(conn, kRooms.rows, room.id, user_id);
    if (!seat) fail(kNotInRoom);
    StateDTO state;
    state.room = build_room_dto(conn, room, user_id);
    if (room.status != "playing") {
        state.submitted = 0;
        state.total = state.room.member_count;
        return state;
    }
    const auto r = room.round;
    const auto n = album_count(room.total_rounds);
    state.submitted = count_of(conn, "COUNT submitted", kCountStep, room.id, r);
    state.total = n;
    const auto album = album_for(*seat, r, room.total_rounds);
    const bool mine = count_of(conn, "COUNT mine", kCountMine, room.id, album, r) > 0;
    auto& assignment = state.assignment.emplace();
    assignment.album = album;
    assignment.step = r;
    assignment.kind = kind_of_round(r);
    if (r > 0) {
        auto prev = db_step("SELECT prev entry", [&] { return conn.query_one(kSelectPrev, room.id, album, r - 1); });
        if (prev) {
            assignment.prev_kind = opt_str_or_none(*prev, "kind");
            assignment.prev_content = opt_str_or_none(*prev, "content");
            assignment.prev_author = load_pseudo(conn, i32_or(*prev, "author_user", 0));
        }
    }
    assignment.submitted = mine;
    return state;
}

StateDTO gartic_state(Ctx& ctx, const Caller& me, const RoomIdArgs& r) {
    const auto room_id = r.room_id;
    const auto user_id = me.user_id;
    ensure_gartic_tables(ctx);
    auto conn = ctx.db().acquire();
    return player_state(*conn, load_room(*conn, room_id), user_id);
}

StateDTO gartic_submit(Ctx& ctx, const Caller&, const SubmitArgs& r) {
    const auto room_id = r.room_id;
    const auto& content = content_text(r.content);
    const auto user_id = require_session(ctx, r.token);
    ensure_gartic_tables(ctx);
    ensure_gems_tables(ctx);
    auto conn = ctx.db().acquire();
    const auto seat = member_seat(*conn, kRooms.rows, room_id, user_id);
    if (!seat) fail(kNotInRoom);
    {
        auto tx = db_step("begin tx", [&] { return db::Transaction(*conn); });
        auto row = db_step("SELECT room", [&] { return tx->query_one(kLockRoom, room_id); });
        if (!row) fail(kRoomNotFound);
        if (str_or(*row, "status") != "playing") fail("La partie n'est pas en cours.");
        const auto round = i32_or(*row, "round", 0);
        const auto total_rounds = i32_or(*row, "total_rounds", 0);
        const auto n = album_count(total_rounds);
        const std::string kind = kind_of_round(round);
        const auto stored = checked_content(content, kind);
        const auto album = album_for(*seat, round, total_rounds);
        const auto inserted = db_step("INSERT entry", [&] {
            return tx->exec(kInsertEntry, room_id, album, round, user_id, kind, stored).affected_rows;
        });
        if (inserted > 0 && count_of(*tx, "COUNT step entries", kCountStep, room_id, round) >= n) {
            const auto next = round + 1;
            if (next < n) {
                db_step("UPDATE room round", [&] { tx->exec(kAdvance, next, room_id, round); });
            } else {
                finish_and_reward(*tx, room_id, next);
            }
        }
        db_step("commit tx", [&] { tx.commit(); });
    }
    return player_state(*conn, load_room(*conn, room_id), user_id);
}

Albums gartic_albums(Ctx& ctx, const Caller& me, const RoomIdArgs& r) {
    const auto room_id = r.room_id;
    const auto user_id = me.user_id;
    ensure_gartic_tables(ctx);
    auto conn = ctx.db().acquire();
    if (!is_room_member(*conn, kRooms.rows, room_id, user_id)) fail(kNotInRoom);
    std::map<std::int32_t, std::int32_t> owners;
    auto seats = db_step("SELECT seats", [&] { return conn->query(kSeats, room_id); });
    for (const auto& row : seats) {
        const auto seat = i32_or(row, "seat", -1);
        if (seat >= 0) owners[seat] = i32_or(row, "user_id", 0);
    }
    auto entries = db_step("SELECT entries", [&] { return conn->query(kEntries, room_id); });
    std::map<std::int32_t, std::string> pseudos;
    const auto pseudo = [&](std::int32_t id) -> const std::string& {
        auto found = pseudos.find(id);
        if (found == pseudos.end()) found = pseudos.emplace(id, load_pseudo(*conn, id)).first;
        return found->second;
    };
    Albums reply;
    auto& albums = reply.albums;
    for (const auto& row : entries) {
        const auto album = i32_or(row, "album", 0);
        const auto author = i32_or(row, "author_user", 0);
        if (albums.empty() || albums.back().album != album) {
            const auto owner = owners.contains(album) ? owners[album] : 0;
            albums.push_back(Album{album, owner, pseudo(owner), {}});
        }
        albums.back().steps.push_back(
            AlbumStep{i32_or(row, "step", 0), author, pseudo(author), str_or(row, "kind"), str_or(row, "content")});
    }
    return reply;
}

}  // namespace qzn::gartic

namespace qzn {

const ModuleDescriptor& gartic_module() {
    using namespace gartic;
    static constexpr CommandBinding kCommands[] = {
        {.name = "gartic_create", .fn = bind<room_create<kRooms>>(), .needs = Needs::Session},
        {.name = "gartic_join", .fn = bind<room_join<kRooms>>(), .needs = Needs::Session},
        {.name = "gartic_join_random", .fn = bind<room_join_random<kRooms>>(), .needs = Needs::Session},
        {.name = "gartic_lobby", .fn = bind<gartic_lobby>(), .needs = Needs::Session},
        {.name = "gartic_start", .fn = bind<gartic_start>(), .needs = Needs::Session},
        {.name = "gartic_leave", .fn = bind<gartic_leave>(), .needs = Needs::Session},
        {.name = "gartic_state", .fn = bind<gartic_state>(), .needs = Needs::Session},
        // The entry's text is checked before the session (its handler checks it).
        {.name = "gartic_submit", .fn = bind<gartic_submit>(), .needs = Needs::None},
        {.name = "gartic_albums", .fn = bind<gartic_albums>(), .needs = Needs::Session},
    };
    static constexpr SchemaStepBinding kSteps[] = {{"ensure_gartic_tables", ensure_gartic_tables}};
    static constexpr ModuleDescriptor kModule{"gartic", kCommands, kSteps};
    return kModule;
}

}  // namespace qzn
