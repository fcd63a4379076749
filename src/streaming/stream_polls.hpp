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
#include "core/json.hpp"
#include "core/module.hpp"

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

json stream_poll_json(const StreamPoll& poll);

// Fails with "poll load: {e}", "Sondage introuvable." or "poll votes: {e}".
StreamPoll load_stream_poll(Ctx& ctx, std::int64_t poll_id, std::optional<std::int32_t> viewer);

const ModuleDescriptor& stream_polls_module();

}  // namespace qzn
