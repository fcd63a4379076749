#include "social/post_polls.hpp"

#include "core/binding.hpp"
#include "core/db_steps.hpp"
#include "core/texts.hpp"
#include "social/post_records.hpp"

namespace qzn {

namespace {

constexpr std::string_view kPollOf =
    "SELECT options, (expires_at IS NOT NULL AND expires_at <= NOW()) AS closed FROM posts_polls WHERE post_id = ? "
    "LIMIT 1";
constexpr std::string_view kInsertVote =
    "INSERT IGNORE INTO posts_poll_votes (post_id, user_id, option_index) VALUES (?, ?, ?)";

// The number of options of a stored poll, or the parser's refusal.
std::size_t option_count(std::string_view text) {
    auto parsed = parse_json(text, 2);
    if (!parsed.ok())
        fail("Options JSON invalides: {}", parsed.fault == JsonFault::TooDeep ? too_deep_text(2) : parsed.error);
    if (!parsed.value.is_array()) fail("Options JSON invalides: invalid type: expected a sequence");
    for (const auto& label : parsed.value)
        if (!label.is_string()) fail("Options JSON invalides: invalid type: expected a string");
    return parsed.value.size();
}

struct PollVoteArgs {
    SessionToken token;
    std::int64_t post_id = 0;
    std::int32_t option_index = 0;
};
constexpr std::string_view record_name(const PollVoteArgs*) {
    return "PollVoteArgs";
}
template <typename V, typename R>
requires same_record<R, PollVoteArgs>
void visit(V& v, R& r) {
    v.field("token", r.token);
    v.field("postId", r.post_id);
    v.field("optionIndex", r.option_index);
}

// The poll as the feed items carry it, reloaded after the vote.
PostPoll posts_poll_vote(Ctx& ctx, const Caller& me, const PollVoteArgs& r) {
    const auto post_id = r.post_id;
    const auto option = r.option_index;
    const auto voter = me.user_id;
    if (post_id <= 0) fail("post_id invalide");
    if (option < 0) fail("option_index invalide");
    ctx.require_db();
    ensure_post_tables(ctx);
    require_visible_post(ctx, post_id, voter, "DB posts_poll_vote read poll");
    // The poll is read, the vote written and the poll read back while the
    // post's row is held, so that a vote meeting the post's deletion finds
    // both gone, and one the deletion follows answers the poll it counted in.
    std::optional<PostPoll> counted;
    add_under_post(ctx, post_id, "DB posts_poll_vote insert", [&](db::Connection& tx) {
        auto poll = db_step("DB posts_poll_vote read poll", [&] { return tx.query_one(kPollOf, post_id); });
        if (!poll) fail("Sondage introuvable pour ce post");
        const auto count = option_count(str_or(*poll, "options"));
        if (i64_or(*poll, "closed") != 0) fail("Sondage terminé");
        if (static_cast<std::size_t>(option) >= count) fail("option_index hors plage");
        auto stored =
            db_step("DB posts_poll_vote insert", [&] { return tx.exec(kInsertVote, post_id, voter, option); });
        if (stored.affected_rows == 0) fail(texts::kPollAlreadyVoted);
        auto polls = page_polls(tx, {post_id}, voter);
        if (const auto reloaded = polls.find(post_id); reloaded != polls.end()) counted = std::move(reloaded->second);
    });
    if (!counted) fail("Impossible de recharger le sondage");
    return std::move(*counted);
}

}  // namespace

const ModuleDescriptor& post_polls_module() {
    static constexpr CommandBinding kCommands[] = {
        {.name = "posts_poll_vote", .fn = bind<posts_poll_vote>(), .needs = Needs::Session},
    };
    static constexpr ModuleDescriptor kModule{"post_polls", kCommands};
    return kModule;
}

}  // namespace qzn
