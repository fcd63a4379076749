/*
 * Prepares a database that holds posts but none of the search's own tables or triggers, and
 * provides a writer that changes posts at random. SetUp has to come first, because the writer
 * reads and writes the posts' tables it makes. A racing write draws one existing post and
 * refreshes that post's index entry in the same transaction as the write, so both are committed
 * together.
 */
#include "search_support.hpp"

#include "release_clients.hpp"

#include "core/client_releases.hpp"
#include "core/db_steps.hpp"
#include "search/post_writes.hpp"
#include "search/queue.hpp"
#include "search/tables.hpp"
#include "social/post_records.hpp"

namespace qzn::test {

std::string marine_body(int i) {
    // `i` is read as two base-6 digits, the lowest first: 8 gives 8 % 6 = 2 and 8 / 6 = 1, so
    // "cachalot baleine marée". It must not be negative, or the index would be too.
    static const char* const kWords[] = {"corsaire", "baleine", "cachalot", "dauphin", "espadon", "flétan"};
    return fmt::format("{} {} {}", kWords[i % 6], kWords[(i / 6) % 6], "marée");
}

bool racing_post_write(Ctx& ctx, std::mt19937& random, std::int32_t author, Moves moves) {
    const auto ids = ctx.db().query("SELECT id FROM posts ORDER BY id");
    if (ids.empty()) return false;
    const auto id = ids[random() % ids.size()].i64(0);
    db_transaction_step("racing write", [&] {
        auto tx = ctx.db().begin();
        const auto kinds = moves == Moves::InTime ? 4u : 3u;
        // Without moves in time three kinds are drawn and those from 1 up shift by one: 0 stays
        // the edit, 1 becomes the deletion, 2 the insertion. Case 1 is then never reached.
        switch (const auto kind = random() % kinds; moves == Moves::Never && kind >= 1 ? kind + 1 : kind) {
            case 0:
                tx->exec("UPDATE posts SET content = ? WHERE id = ?", marine_body(static_cast<int>(random() % 36)), id);
                break;
            case 1:
                tx->exec("UPDATE posts SET created_at = NOW() - INTERVAL ? SECOND WHERE id = ?",
                         static_cast<std::int64_t>(random() % 100'000), id);
                break;
            case 2: tx->exec("DELETE FROM posts WHERE id = ?", id); break;
            default:
                tx->exec(
                    "INSERT INTO posts (user_id, username, content, visibility, created_at) VALUES (?, 'x', ?, "
                    "'public', NOW() - INTERVAL ? SECOND)",
                    author, marine_body(static_cast<int>(random() % 36)),
                    static_cast<std::int64_t>(random() % 100'000));
        }
        // The row is read back because it may be gone, deleted just above or by another writer
        // since `ids` was read.
        if (tx->query_one("SELECT id FROM posts WHERE id = ?", id)) {
            index_post_for_search(ctx, *tx, id);
        } else {
            forget_post_for_search(ctx, *tx, id);
        }
        tx.commit();
    });
    return true;
}

void SearchTest::SetUp() {
    GroupsTest::SetUp();
    auto ctx = routine_ctx(*backend_);
    ensure_post_tables(ctx);
    // The backslash makes the underscore literal, where LIKE would otherwise take it for any
    // character.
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
