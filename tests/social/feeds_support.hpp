#pragma once
// The feeds' fixture, shared by the feed commands' tests and by those of the
// circle feeds' kept heads: the posts' fixture, with the page the circle
// feeds must answer read plainly from the rows.
#include <cstdint>
#include <string>
#include <vector>

#include "core/db.hpp"
#include "posts_support.hpp"
#include "support/feed_pages.hpp"

namespace qzn::test {

// Whether `ids` holds `id`.
bool holds(const std::vector<std::int64_t>& ids, std::int64_t id);

class FeedsTest : public PostsTest {
protected:
    // The posts' numbers as a database written before them holds them: none
    // kept, the likes without their posts' authors, the fill to run again.
    void as_before_the_numbers() {
        sql("UPDATE posts SET feed_seq = NULL");
        sql("UPDATE feed_author_heads SET seq_state = 0, seq_top = 0, seq_top_at = NULL, seq_top_id = NULL");
        sql("UPDATE post_likes SET post_user = NULL, post_seq = NULL");
        sql("UPDATE feed_order_fill SET stage = 0, last_user = -2147483648, last_liker = -2147483648, last_liked = 0");
    }
};

}  // namespace qzn::test
