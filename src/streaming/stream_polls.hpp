#pragma once
// Live polls of a stream: the streamer puts one short question at a time to
// the viewers, who vote once per poll and may change their vote while it is
// open. Polls and votes live in `stream_polls` and `stream_poll_votes`; the
// streamer of a stream id is read from `streams`.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/ctx.hpp"
#include "core/module.hpp"
#include "core/records.hpp"

namespace qzn {

// Creates both poll tables once per process; fails with "stream_polls
// create: {e}" or "stream_poll_votes create: {e}".
void ensure_stream_poll_tables(Ctx& ctx);

// One poll with its live counts, as one viewer sees it.
struct StreamPoll {
    std::int64_t id = 0;
    std::string stream_id;
    std::string question;
    std::vector<std::string> options;
    std::vector<std::int64_t> counts;  // one per option
    std::int64_t total_votes = 0;      // the sum of `counts`
    std::int32_t created_by = 0;
    std::string created_at;
    std::string closes_at;
    std::optional<std::string> closed_at;
    std::optional<std::int32_t> my_vote;  // the viewer's option index
    bool is_active = false;               // open and not yet past `closes_at`, by the database clock
};
constexpr std::string_view record_name(const StreamPoll*) {
    return "StreamPoll";
}
template <typename V, typename R>
requires same_record<R, StreamPoll>
void visit(V& v, R& r) {
    v.field("id", r.id);
    v.field("stream_id", r.stream_id);
    v.field("question", r.question);
    v.field("options", r.options);
    v.field("counts", r.counts);
    v.field("total_votes", r.total_votes);
    v.field("created_by", r.created_by);
    v.field("created_at", r.created_at);
    v.field("closes_at", r.closes_at);
    v.field("closed_at", r.closed_at);
    v.field("my_vote", r.my_vote);
    v.field("is_active", r.is_active);
}

// Fails with "poll load: {e}", "Sondage introuvable." or "poll votes: {e}".
StreamPoll load_stream_poll(Ctx& ctx, std::int64_t poll_id, std::optional<std::int32_t> viewer);

const ModuleDescriptor& stream_polls_module();

}  // namespace qzn
