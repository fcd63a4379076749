#include "search_support.hpp"

#include "release_clients.hpp"

#include "core/client_releases.hpp"
#include "search/queue.hpp"
#include "search/tables.hpp"
#include "social/post_records.hpp"

namespace qzn::test {

void SearchTest::SetUp() {
    GroupsTest::SetUp();
    auto ctx = routine_ctx(*backend_);
    ensure_post_tables(ctx);
    for (const auto& row : conn->query("SELECT TRIGGER_NAME FROM information_schema.TRIGGERS WHERE TRIGGER_SCHEMA = "
                                       "DATABASE() AND TRIGGER_NAME LIKE 'search\\_%'"))
        sql("DROP TRIGGER `" + row.str(0) + "`");
    sql("DROP TABLE IF EXISTS search_grams, search_post_grams, search_places, search_posts, search_index_fill, "
        "search_index_pending, search_post_layout, search_late_posts, search_post_blocks, search_post_unfolds, "
        "search_name_blocks, "
        "client_releases, layout_contractions");
}

std::unique_ptr<Backend> SearchTest::client(int layout, std::chrono::seconds window) {
    return release_client(database().url(), layout, window);
}

}  // namespace qzn::test
