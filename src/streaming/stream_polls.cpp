/*
 * Runs short polls on a live stream: the streamer opens one, viewers vote by option index, and
 * readers get the counts. The database holds all the state, and each command handler makes sure
 * the tables exist before it touches them. Handlers check the request, write if needed, then hand
 * the poll id to one shared loader, so every command answers with the same freshly read picture.
 * Time limits are set and tested with the database's NOW(), never with this process's clock. A
 * poll accepts votes while `closed_at` is null and `closes_at` lies ahead.
 */
#include "streaming/stream_polls.hpp"

#include <algorithm>

#include "core/binding.hpp"
#include "core/db_steps.hpp"
#include "core/text.hpp"

namespace qzn {

namespace {

// Same limit as the `question` column, VARCHAR(280), which counts characters rather than bytes.
// Raising one calls for raising the other.
constexpr std::size_t kMaxQuestionChars = 280;
constexpr std::size_t kMaxOptionChars = 80;
constexpr std::size_t kMinOptions = 2;
constexpr std::size_t kMaxOptions = 5;
// Durations outside this range are pulled to the nearest bound, not refused.
constexpr std::int64_t kMinDurationSec = 15;
constexpr std::int64_t kMaxDurationSec = 300;

// `closes_at` is the planned end, fixed at insert; `closed_at` stays null until a close statement
// writes it. Running out of time writes nothing to the row, so a test for an open poll has to look
// at both columns.
constexpr std::string_view kCreatePolls =
    "CREATE TABLE IF NOT EXISTS `stream_polls` ("
    "`id` BIGINT NOT NULL AUTO_INCREMENT, "
    "`stream_id` VARCHAR(80) NOT NULL, "
    "`question` VARCHAR(280) NOT NULL, "
    "`options_json` TEXT NOT NULL, "
    "`created_by` INT NOT NULL, "
    "`created_at` TIMESTAMP NOT NULL DEFAULT current_timestamp(), "
    "`closes_at` TIMESTAMP NOT NULL, "
    "`closed_at` TIMESTAMP NULL DEFAULT NULL, "
    "PRIMARY KEY (`id`), "
    "KEY `idx_stream_active` (`stream_id`, `closed_at`), "
    "KEY `idx_created` (`created_at`)"
    ") ENGINE=InnoDB DEFAULT CHARSET=utf8mb4";
// The primary key holds each user to one row per poll, and it is the key that ON DUPLICATE KEY
// UPDATE in kRecordVote collides with. Without it a second choice would add a row instead of
// replacing the first.
constexpr std::string_view kCreateVotes =
    "CREATE TABLE IF NOT EXISTS `stream_poll_votes` ("
    "`poll_id` BIGINT NOT NULL, "
    "`user_id` INT NOT NULL, "
    "`option_index` TINYINT NOT NULL, "
    "`created_at` TIMESTAMP NOT NULL DEFAULT current_timestamp(), "
    "PRIMARY KEY (`poll_id`, `user_id`), "
    "KEY `idx_poll_option` (`poll_id`, `option_index`)"
    ") ENGINE=InnoDB DEFAULT CHARSET=utf8mb4";

// The Z in the formats is literal text: DATE_FORMAT converts no time zone, so the strings are UTC
// only when the connection's session is. A null `closed_at` stays null through DATE_FORMAT, which
// lets the loader tell a closed poll from one that is not.
constexpr std::string_view kLoadPoll =
    "SELECT id, stream_id, question, options_json, created_by, "
    "DATE_FORMAT(created_at, '%Y-%m-%dT%H:%i:%sZ') AS created_at, "
    "DATE_FORMAT(closes_at, '%Y-%m-%dT%H:%i:%sZ') AS closes_at, "
    "DATE_FORMAT(closed_at, '%Y-%m-%dT%H:%i:%sZ') AS closed_at, "
    "(closed_at IS NULL AND closes_at > NOW()) AS is_active FROM `stream_polls` WHERE id = ? LIMIT 1";
// An option nobody chose yields no row here, so the reader has to supply the zero itself.
constexpr std::string_view kCountVotes =
    "SELECT option_index, COUNT(*) AS c FROM `stream_poll_votes` WHERE poll_id = ? GROUP BY option_index";
constexpr std::string_view kViewerVote =
    "SELECT option_index FROM `stream_poll_votes` WHERE poll_id = ? AND user_id = ?";
// The newest poll that is open, or was closed less than 8 seconds ago, so
// that viewers asking every 3 seconds see its final counts at least twice.
constexpr std::string_view kCurrentPoll =
    "SELECT id FROM `stream_polls` WHERE stream_id = ? AND (closed_at IS NULL OR closed_at > NOW() - INTERVAL 8 "
    "SECOND) ORDER BY id DESC LIMIT 1";
constexpr std::string_view kPollOwner = "SELECT stream_id, created_by FROM `stream_polls` WHERE id = ? LIMIT 1";
constexpr std::string_view kStreamer = "SELECT streamer_user_id FROM `streams` WHERE stream_id = ? LIMIT 1";
// The test on `closed_at` keeps the first closing time: closing a poll again matches no row and
// changes nothing.
constexpr std::string_view kClosePoll =
    "UPDATE `stream_polls` SET closed_at = NOW() WHERE id = ? AND closed_at IS NULL";
constexpr std::string_view kCloseOpenPolls =
    "UPDATE `stream_polls` SET closed_at = NOW() WHERE stream_id = ? AND closed_at IS NULL";
// The last placeholder is a number of seconds, added to the database's own clock so that later
// comparisons with NOW() use the same source.
constexpr std::string_view kInsertPoll =
    "INSERT INTO `stream_polls` (stream_id, question, options_json, created_by, closes_at) VALUES (?, ?, ?, ?, NOW() "
    "+ INTERVAL ? SECOND)";
constexpr std::string_view kVotePoll = "SELECT options_json, closed_at FROM `stream_polls` WHERE id = ? LIMIT 1";
constexpr std::string_view kPollExpired = "SELECT (closes_at <= NOW()) FROM `stream_polls` WHERE id = ?";
// The vote lands only while the poll is still open, so a close between the
// checks and the write cannot let it through.
constexpr std::string_view kRecordVote =
    "INSERT INTO `stream_poll_votes` (poll_id, user_id, option_index) SELECT id, ?, ? FROM `stream_polls` WHERE id "
    "= ? AND closed_at IS NULL AND closes_at > NOW() ON DUPLICATE KEY UPDATE option_index = VALUES(option_index)";

constexpr Logger kLog{"stream-polls"};

constexpr std::string_view kPollOver = "Ce sondage est terminé.";
constexpr std::string_view kPollNotFound = "Sondage introuvable.";

// The option texts of `options_json`; empty unless it is a JSON array of
// strings.
std::vector<std::string> parse_options(std::string_view text) {
    const auto parsed = parse_json(text);
    std::vector<std::string> options;
    if (!parsed.ok() || !parsed.value.is_array()) return options;
    for (const auto& item : parsed.value) {
        // One item that is not a string voids the whole list. Skipping it would shift the later
        // positions, and stored votes refer to options by position: in ["a", 1, "b"], "b" would
        // move from 2 to 1.
        if (!item.is_string()) return {};
        options.push_back(item.get<std::string>());
    }
    return options;
}

// The viewer of a token given (trimmed) with a live session, else none.
std::optional<std::int32_t> viewer_of(Ctx& ctx, const std::optional<std::string>& token) {
    return token ? session_user(ctx, SessionToken{std::string(trim_ws(*token))}) : std::nullopt;
}

// Anyone reads the current poll; a token only adds the viewer's own vote.
struct StreamPollCurrentArgs {
    std::optional<std::string> token;
    std::string stream_id;
};
// The pointer is never read; its type alone picks the overload.
constexpr std::string_view record_name(const StreamPollCurrentArgs*) {
    return "StreamPollCurrentArgs";
}
// The quoted names are the ones the visitor sees and differ from the members, such as streamId for
// stream_id. Renaming a member is harmless to them; changing a quoted name changes what callers
// must send.
template <typename V, typename R>
requires same_record<R, StreamPollCurrentArgs>
void visit(V& v, R& r) {
    v.field("token", r.token);
    v.field("streamId", r.stream_id);
}

struct StreamPollArgs {
    SessionToken token;
    std::int64_t poll_id = 0;
};
constexpr std::string_view record_name(const StreamPollArgs*) {
    return "StreamPollArgs";
}
template <typename V, typename R>
requires same_record<R, StreamPollArgs>
void visit(V& v, R& r) {
    v.field("token", r.token);
    v.field("pollId", r.poll_id);
}

struct StreamPollCreateArgs {
    SessionToken token;
    std::string stream_id;
    std::string question;
    std::vector<std::string> options;
    std::int64_t duration_sec = 0;
};
constexpr std::string_view record_name(const StreamPollCreateArgs*) {
    return "StreamPollCreateArgs";
}
template <typename V, typename R>
requires same_record<R, StreamPollCreateArgs>
void visit(V& v, R& r) {
    v.field("token", r.token);
    v.field("streamId", r.stream_id);
    v.field("question", r.question);
    v.field("options", r.options);
    v.field("durationSec", r.duration_sec);
}

struct StreamPollVoteArgs {
    SessionToken token;
    std::int64_t poll_id = 0;
    std::int32_t option_index = 0;
};
constexpr std::string_view record_name(const StreamPollVoteArgs*) {
    return "StreamPollVoteArgs";
}
template <typename V, typename R>
requires same_record<R, StreamPollVoteArgs>
void visit(V& v, R& r) {
    v.field("token", r.token);
    v.field("pollId", r.poll_id);
    v.field("optionIndex", r.option_index);
}

// The Caller goes unused because the command is bound without a session; the viewer comes from the
// optional token instead. Having no current poll is a normal empty answer, not a failure.
std::optional<StreamPoll> stream_poll_current(Ctx& ctx, const Caller&, const StreamPollCurrentArgs& r) {
    ctx.require_db();
    ensure_stream_poll_tables(ctx);
    const auto viewer = viewer_of(ctx, r.token);
    const auto current = db_step("poll current", [&] { return ctx.db().query_one(kCurrentPoll, r.stream_id); });
    if (!current) return std::nullopt;
    return load_stream_poll(ctx, current->i64(0), viewer);
}

StreamPoll stream_poll_close(Ctx& ctx, const Caller& me, const StreamPollArgs& r) {
    const auto poll_id = r.poll_id;
    const auto caller = me.user_id;
    ctx.require_db();
    ensure_stream_poll_tables(ctx);
    const auto poll = db_step("poll lookup", [&] { return ctx.db().query_one(kPollOwner, poll_id); });
    if (!poll) fail(std::string(kPollNotFound));
    // A stream without a known streamer leaves the author alone with the right.
    const auto streamer = check_read(kLog, "poll close streamer", [&]() -> std::optional<std::int32_t> {
                              auto row = ctx.db().query_one(kStreamer, str_or(*poll, "stream_id"));
                              return row ? row->opt_i32(0) : std::nullopt;
                          }).value_or(std::nullopt);
    // An empty streamer compares unequal to any caller, so it grants nothing by accident.
    if (caller != streamer && caller != i32_or(*poll, "created_by")) fail("Seul le streamer peut fermer un sondage.");
    // On a poll already closed this updates no row, and the caller still gets the poll back with
    // its earlier closing time.
    db_step("poll close", [&] { return ctx.db().exec(kClosePoll, poll_id); });
    return load_stream_poll(ctx, poll_id, caller);
}

// The trimmed options less the blank ones, checked; or the refusal.
std::vector<std::string> checked_options(const std::vector<std::string>& raw) {
    // Blanks are dropped before counting: "Oui", "  ", "Non" passes as two options, while "Oui", "
    // " is refused. Dropping them also settles the final positions that votes will use.
    std::vector<std::string> options;
    for (const auto& option : raw) {
        const auto trimmed = trim_ws(option);
        if (!trimmed.empty()) options.emplace_back(trimmed);
    }
    if (options.size() < kMinOptions || options.size() > kMaxOptions)
        fail("Entre {} et {} options requises.", kMinOptions, kMaxOptions);
    for (const auto& option : options)
        if (utf8_length(option) > kMaxOptionChars)
            fail("Option trop longue (max {}) : « {} »", kMaxOptionChars, option);
    return options;
}

// All refusals come before the first write, so a bad question or option list leaves the running
// poll untouched.
StreamPoll stream_poll_create(Ctx& ctx, const Caller& me, const StreamPollCreateArgs& r) {
    const auto& stream_id = r.stream_id;
    const auto caller = me.user_id;
    ctx.require_db();
    ensure_stream_poll_tables(ctx);
    const auto streamer = db_step("streams lookup", [&] { return ctx.db().query_one(kStreamer, stream_id); });
    if (!streamer) fail("Stream introuvable ou terminé.");
    // A stream row with a null streamer refuses everyone, since an empty optional never equals the
    // caller's id.
    if (streamer->opt_i32(0) != caller) fail("Seul le streamer peut lancer un sondage.");
    const auto question = trim_ws(r.question);
    if (question.empty() || utf8_length(question) > kMaxQuestionChars)
        fail("Question requise (max {} caractères).", kMaxQuestionChars);
    const auto options = checked_options(r.options);
    // A request for 5 seconds gives 15, and one for 1000 gives 300.
    const auto seconds = std::clamp(r.duration_sec, kMinDurationSec, kMaxDurationSec);
    // Must run before the insert: it closes every open poll of the stream, and in the other order
    // would close the new one too.
    db_step("poll close previous", [&] { return ctx.db().exec(kCloseOpenPolls, stream_id); });
    const auto options_json = json(options).dump();
    // The id comes from the insert's own result, so it does not depend on which connection a later
    // query would get.
    const auto id = db_step("poll insert", [&] {
        return ctx.db().exec(kInsertPoll, stream_id, question, options_json, caller, seconds).last_insert_id;
    });
    return load_stream_poll(ctx, static_cast<std::int64_t>(id), caller);
}

// The early checks choose the refusal text; the write tests the poll's state once more by itself.
// A viewer who picks another option while the poll is open moves their vote, as the existing row
// is updated.
StreamPoll stream_poll_vote(Ctx& ctx, const Caller& me, const StreamPollVoteArgs& r) {
    const auto poll_id = r.poll_id;
    const auto option_index = r.option_index;
    const auto caller = me.user_id;
    ctx.require_db();
    ensure_stream_poll_tables(ctx);
    const auto poll = db_step("poll lookup", [&] { return ctx.db().query_one(kVotePoll, poll_id); });
    if (!poll) fail(std::string(kPollNotFound));
    if (opt_str_or_none(*poll, "closed_at")) fail(std::string(kPollOver));
    // An expiry that cannot be read counts as passed.
    const auto expired = check_read(kLog, "poll expiry", [&]() -> std::optional<std::int64_t> {
                             auto row = ctx.db().query_one(kPollExpired, poll_id);
                             return row ? row->opt_i64(0) : std::nullopt;
                         }).value_or(std::nullopt);
    if (expired.value_or(1) != 0) fail(std::string(kPollOver));
    const auto options = parse_options(str_or(*poll, "options_json", "[]"));
    // Positions start at zero: with three options, 0 to 2 pass and 3 is refused. Stored options
    // that do not parse give an empty list, which refuses every index.
    if (option_index < 0 || static_cast<std::size_t>(option_index) >= options.size()) fail("Option invalide.");
    // The arguments follow the placeholders in the SQL text, where the user and option stand in
    // the SELECT list ahead of the poll id in the WHERE clause.
    const auto recorded = db_step(
        "poll vote insert", [&] { return ctx.db().exec(kRecordVote, caller, option_index, poll_id).affected_rows; });
    if (recorded == 0) fail(std::string(kPollOver));
    return load_stream_poll(ctx, poll_id, caller);
}

}  // namespace

// Both statements run on the one acquired connection and say IF NOT EXISTS, so finding the tables
// already there is no error.
void ensure_stream_poll_tables(Ctx& ctx) {
    ensure_once(ctx, "stream_polls", [&] {
        auto conn = ctx.db().acquire();
        db_step("stream_polls create", [&] { return exec_schema_change(*conn, kCreatePolls); });
        db_step("stream_poll_votes create", [&] { return exec_schema_change(*conn, kCreateVotes); });
    });
}

// Expects the tables to exist: it does not create them, so callers run ensure_stream_poll_tables
// first. The viewer affects only my_vote; without one, the rest of the poll is the same. An
// unknown id fails instead of giving an empty poll.
StreamPoll load_stream_poll(Ctx& ctx, std::int64_t poll_id, std::optional<std::int32_t> viewer) {
    const auto row = db_step("poll load", [&] { return ctx.db().query_one(kLoadPoll, poll_id); });
    if (!row) fail(std::string(kPollNotFound));
    StreamPoll poll;
    poll.options = parse_options(str_or(*row, "options_json", "[]"));
    // One zero per option keeps counts parallel to options, including options without votes.
    poll.counts.assign(poll.options.size(), 0);
    if (!poll.options.empty()) {
        const auto groups = db_step("poll votes", [&] { return ctx.db().query(kCountVotes, poll_id); });
        for (const auto& group : groups) {
            const auto index = opt_i64_or_none(group, "option_index");
            // A stored index outside the option list is left out of the counts, and so out of the
            // total. It also guards the write into counts just below.
            if (!index || *index < 0 || *index >= static_cast<std::int64_t>(poll.options.size())) continue;
            poll.counts[static_cast<std::size_t>(*index)] = i64_or(group, "c");
        }
    }
    // Summed from the kept counts so the total matches what is shown: with three options and
    // groups 0 with 4 votes and 2 with 1, counts are 4, 0, 1 and the total is 5.
    for (const auto c : poll.counts) poll.total_votes += c;
    // The viewer's own mark is optional: the poll is answered without it.
    if (viewer) {
        // Two layers of optional meet here: the outer is empty when the read failed, the inner
        // when the viewer has not voted. Both flatten to no vote.
        poll.my_vote = best_effort(kLog, "poll viewer vote", [&]() -> std::optional<std::int32_t> {
                           auto vote = ctx.db().query_one(kViewerVote, poll_id, *viewer);
                           return vote ? vote->opt_i32(0) : std::nullopt;
                       }).value_or(std::nullopt);
    }
    poll.id = i64_or(*row, "id");
    poll.stream_id = str_or(*row, "stream_id");
    poll.question = str_or(*row, "question");
    poll.created_by = i32_or(*row, "created_by");
    poll.created_at = str_or(*row, "created_at");
    poll.closes_at = str_or(*row, "closes_at");
    poll.closed_at = opt_str_or_none(*row, "closed_at");
    poll.is_active = i64_or(*row, "is_active") != 0;
    return poll;
}

// The tables are static, so the returned reference and the descriptor's views of them stay valid
// after the call.
const ModuleDescriptor& stream_polls_module() {
    // Reading the current poll needs no session; the other three do, as their handlers rely on
    // me.user_id for rights or for the vote's owner.
    static constexpr CommandBinding kCommands[] = {
        {.name = "stream_poll_current", .fn = bind<stream_poll_current>(), .needs = Needs::None},
        {.name = "stream_poll_close", .fn = bind<stream_poll_close>(), .needs = Needs::Session},
        {.name = "stream_poll_create", .fn = bind<stream_poll_create>(), .needs = Needs::Session},
        {.name = "stream_poll_vote", .fn = bind<stream_poll_vote>(), .needs = Needs::Session},
    };
    static constexpr SchemaStepBinding kSteps[] = {{"ensure_stream_poll_tables", ensure_stream_poll_tables}};
    static constexpr ModuleDescriptor kModule{"stream_polls", kCommands, kSteps};
    return kModule;
}

}  // namespace qzn
