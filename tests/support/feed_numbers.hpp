#pragma once
// The posts' numbers as the circle feeds' readers of every release rely on
// them, read from the rows.
#include <cstdint>

#include "core/db.hpp"

namespace qzn::test {

// What the readers of every release rely on once an author's state is 1
// again: each of his posts numbered, the numbers in his posts' order, his
// count at or above them, and each number his likes hold either the one of
// their post or below all of his (which no run follows). Answers the rows
// that break it.
inline std::int64_t feed_numbering_faults(db::Connection& conn) {
    const auto one = [&](const char* sql) { return conn.query_one(sql)->i64(0); };
    return one("SELECT COUNT(*) FROM feed_author_heads h JOIN posts p ON p.user_id = h.user_id WHERE h.seq_state = 1 "
               "AND p.feed_seq IS NULL") +
           // Each number above the one of the post before it: read once a
           // post, as a check beside a writer of thousands of posts must be.
           one("SELECT COUNT(*) FROM (SELECT p.feed_seq, LAG(p.feed_seq) OVER (PARTITION BY p.user_id ORDER BY "
               "p.created_at, p.id) AS before_it FROM feed_author_heads h JOIN posts p ON p.user_id = h.user_id WHERE "
               "h.seq_state = 1) x WHERE x.before_it >= x.feed_seq") +
           one("SELECT COUNT(*) FROM feed_author_heads h WHERE h.seq_state = 1 AND h.seq_top < (SELECT "
               "COALESCE(MAX(p.feed_seq), 0) FROM posts p WHERE p.user_id = h.user_id)") +
           one("SELECT COUNT(*) FROM post_likes pl JOIN feed_author_heads h ON h.user_id = pl.post_user LEFT JOIN "
               "posts p ON p.id = pl.post_id WHERE h.seq_state = 1 AND pl.post_seq IS NOT NULL AND NOT (p.user_id <=> "
               "pl.post_user AND p.feed_seq <=> pl.post_seq) AND pl.post_seq >= (SELECT MIN(q.feed_seq) FROM posts q "
               "WHERE q.user_id = pl.post_user)");
}

}  // namespace qzn::test
