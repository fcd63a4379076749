/*
 * Exercises the commands by which staff queue media for review, list them, decide on them, scan
 * them and take stock of recent posts and profile pictures. A base fixture prepares empty tables
 * and wraps the commands in short helpers, and the scan and inventory fixtures build on it. An
 * item is queued first; its id is what a decision or a scan then works on, and the tables and the
 * audit log are read afterwards to see what was recorded. The scan tests fetch from a local HTTP
 * server reached through a host map. The chain of scan providers is also tested alone, with small
 * providers defined here.
 */
#include <gtest/gtest.h>

#include <set>
#include <thread>

#include "accounts/passwords.hpp"
#include "core/network_settings.hpp"
#include "staff/admin_media_scanner.hpp"
#include "staff_fixture.hpp"
#include "streaming/media_highlights.hpp"
#include "streaming/media_video_channels.hpp"
#include "support/http_server.hpp"

namespace qzn {
namespace {

using test::HttpAnswer;
using test::RouteHttpServer;

// These texts are compared whole with what the commands answer, accents and punctuation included,
// so a change of wording has to be made on both sides.
constexpr const char* kRefused = "Accès refusé : consulter les logs de modération nécessite un rôle staff.";
constexpr const char* kTooLarge = "Média trop volumineux (> 15 Mo) pour le scan admin.";
constexpr const char* kBadDecision = "Décision invalide (clean|flagged|skipped|removed).";
// Second half of the note a successful scan returns, after the digest.
constexpr const char* kNsfwNote = "Modèle NudeNet non activé (voir docs/plans/media-scanner.md)";

// Base for the queue, scan and inventory tests. Its helpers call the commands with a staff token
// and expect success; tests about refusals use call() directly to read the error.
class MediaQueueTest : public test::StaffFixture {
protected:
    void SetUp() override {
        StaffFixture::SetUp();
        auto ctx = test::routine_ctx(*backend_);
        ensure_media_review_queue(ctx);
        // The media catalogue's tables, brought up at start-up in the client.
        ensure_video_tables(ctx);
        ensure_highlights_table(ctx);
        // The tests compare exact counts and whole lists, so rows left from earlier would break
        // them.
        for (const char* table : {"media_review_queue", "posts", "user_profiles"}) {
            conn->exec_text(std::string("DELETE FROM ") + table);
        }
    }
    // Queues one item from default arguments, which the given fields replace one by one. A null
    // field is sent as null, not left out, which lets a test tell the two apart.
    json queue(json fields = json::object(), const std::string& who = "moderation") {
        json args = {{"token", tokens[who]},
                     {"mediaUrl", "https://cdn.test/a.png"},
                     {"mediaType", "image"},
                     {"sourceType", "post"},
                     {"userId", ids["plain"]}};
        for (const auto& [k, v] : fields.items()) args[k] = v;
        return ok("admin_media_queue_add", args);
    }
    std::int64_t queued(json fields = json::object()) { return queue(std::move(fields)).get<std::int64_t>(); }
    json totals() { return ok("admin_media_totals", {{"token", tokens["moderation"]}}); }
    json list(json fields = json::object()) {
        json args = {{"token", tokens["moderation"]}};
        for (const auto& [k, v] : fields.items()) args[k] = v;
        return ok("admin_media_review_list", args);
    }
    // Returns the first column of the first row. Both a missing row and an SQL NULL give "NULL",
    // so use it where that difference does not matter.
    std::string text(const std::string& sql) {
        auto row = conn->query_one(sql);
        return row && !row->is_null(0) ? row->str(0) : "NULL";
    }
    // `count` rows of one status at once, `hours` old.
    void bulk(int count, const std::string& status, int hours = 0) {
        // seq_1_to_N is a MariaDB sequence table, which fills thousands of rows in one statement.
        // The count is part of the table's name and so cannot be a bound parameter.
        conn->exec(
            "INSERT INTO media_review_queue (media_url, source_type, user_id, scan_status, created_at) SELECT "
            "CONCAT('https://cdn.test/bulk/', seq), 'post', ?, ?, NOW() - INTERVAL ? HOUR FROM seq_1_to_" +
                std::to_string(count),
            ids["plain"], status, hours);
    }
};

// Every command of the media consoles, called by each kind of caller.
TEST_F(MediaQueueTest, CallersOfEveryCommand) {
    // The arguments are valid apart from the token, so a refusal can only come from the caller.
    // The two ids match no row, which keeps a decision or a scan from changing an item.
    const json commands = {
        {"admin_media_queue_add",
         {{"mediaUrl", "https://cdn.test/x.png"}, {"mediaType", "image"}, {"sourceType", "post"}, {"userId", 1}}},
        {"admin_media_totals", json::object()},
        {"admin_media_review_list", json::object()},
        {"admin_media_decide", {{"id", 987654321}, {"decision", "clean"}}},
        {"admin_media_scan_url", {{"id", 987654321}}},
        {"admin_media_inventory", json::object()},
        {"admin_media_list", {{"page", 1}, {"perPage", 10}}},
        {"admin_media_usage_by_user", json::object()},
    };
    // A session past its expiry, a role written as '' by a non-strict
    // server, and a role that cannot be read at all.
    const std::string expired = "expired-media-token";
    // The session belongs to an admin and ended one second ago, so its expiry is the one thing
    // that can refuse it.
    backend_->runtime.states.find<SessionState>()->with_map([&](auto& map) {
        map[expired] = SessionEntry{"admin", ids["admin"], MonoClock::now() - std::chrono::seconds(1)};
    });
    // Without strict mode, the server stores '' for a value outside the ENUM instead of raising an
    // error. The setting holds for this connection alone.
    conn->exec_text("SET SESSION sql_mode = ''");
    conn->exec("UPDATE users SET staff_role = '' WHERE id = ?", ids["other"]);
    // Confirms that the empty role really was stored; otherwise the "role ''" caller would be
    // testing something else.
    EXPECT_EQ(text("SELECT staff_role FROM users WHERE id = " + std::to_string(ids["other"])), "");

    struct Caller {
        std::string name;
        std::optional<std::string> token;
        std::string refusal;  // empty: let through
    };
    // "missing" is a marker rather than a message: the real text names the command, so run()
    // builds it. A caller without a token leaves the key out, which is a different error from an
    // empty token.
    const std::vector<Caller> callers = {
        {"none", std::nullopt, "missing"},
        {"empty", "", "Session invalide."},
        {"expired", expired, "Session invalide."},
        {"plain", tokens["plain"], kRefused},
        {"role ''", tokens["other"], kRefused},
        {"moderation", tokens["moderation"], ""},
        {"admin", tokens["admin"], ""},
        {"super_admin", tokens["super_admin"], ""},
        {"owner", tokens["owner"], ""},
    };
    // Calls the commands one after another for a caller and checks the same outcome for each: an
    // argument error, the given refusal, or access. The refusal is a separate parameter, so a
    // round can be run for a caller built on the spot.
    const auto run = [&](const Caller& caller, const std::string& refusal) {
        for (const auto& [name, fields] : commands.items()) {
            json args = fields;
            if (caller.token) args["token"] = *caller.token;
            const auto r = call(name, args);
            if (refusal == "missing") {
                EXPECT_EQ(r.error(), "invalid args `token` for command `" + name + "`: command " + name +
                                         " missing required key token");
            } else if (!refusal.empty()) {
                EXPECT_EQ(r.error(), refusal) << caller.name << " " << name;
            } else {
                // Staff get through: the only failure left is the scan's
                // missing row.
                EXPECT_TRUE(r.ok || r.error() == "Média introuvable dans la queue.")
                    << caller.name << " " << name << r.error();
            }
        }
    };
    // Refused callers go first, while the queue and the log are still empty; the zero counts below
    // then show that none of their calls wrote anything.
    for (const auto& caller : callers) {
        if (!caller.refusal.empty()) run(caller, caller.refusal);
    }
    EXPECT_EQ(count("SELECT COUNT(*) FROM media_review_queue"), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM admin_audit_log"), 0);

    // A failed read of the role refuses even the owner.
    conn->exec_text("ALTER TABLE users CHANGE staff_role staff_role_hidden VARCHAR(16) NULL");
    // The renamed column makes the role query fail. The owner, who is let through in the last
    // round, must get the plain refusal here and not a database error.
    run({"failed read", tokens["owner"], kRefused}, kRefused);
    // The role must be readable again before the staff round. The connection is still in the
    // lenient mode set above, so the empty role converts back without an error.
    conn->exec_text(
        "ALTER TABLE users CHANGE staff_role_hidden staff_role ENUM('moderation','admin','super_admin','owner') NULL "
        "DEFAULT NULL");
    EXPECT_EQ(count("SELECT COUNT(*) FROM media_review_queue"), 0);

    for (const auto& caller : callers) {
        if (caller.refusal.empty()) run(caller, "");
    }
    // Each staff level queued one item.
    EXPECT_EQ(count("SELECT COUNT(*) FROM media_review_queue"), 4);
    // Queueing is journaled once per item, so four staff callers leave four entries.
    EXPECT_EQ(count("SELECT COUNT(*) FROM admin_audit_log WHERE action = 'media_queue_add'"), 4);
}

TEST_F(MediaQueueTest, QueueingAndTotals) {
    EXPECT_EQ(totals(), json({{"pending", 0}, {"flagged", 0}, {"clean", 0}, {"skipped", 0}, {"total", 0}}));
    struct Case {
        json status;  // absent when null... given as the argument otherwise
        std::string stored;
        bool stamped;
    };
    // The flag time is set only for the exact word "flagged". Other spellings are stored as given,
    // without trimming or lowering, and get no time.
    const Case cases[] = {
        {json(), "pending", false},
        {"flagged", "flagged", true},
        {"FLAGGED", "FLAGGED", false},
        {" flagged", " flagged", false},
        {"clean", "clean", false},
        {"skipped", "skipped", false},
        {"not_scanned", "not_scanned", false},
    };
    for (const auto& c : cases) {
        const auto id = queued(c.status.is_null() ? json::object() : json({{"initialStatus", c.status}}));
        // For rows without a flag time, COALESCE puts NOW() in its place, so the difference is
        // still a number. One second of slack allows for the clock turning between two statements.
        auto row = conn->query_one(
            "SELECT scan_status, flagged_at IS NOT NULL, ABS(TIMESTAMPDIFF(SECOND, COALESCE(flagged_at, NOW()), "
            "created_at)) FROM media_review_queue WHERE id = ?",
            id);
        EXPECT_EQ(row->str(0), c.stored);
        EXPECT_EQ(row->boolean(1), c.stamped) << c.stored;
        EXPECT_LE(row->i64(2), 1);
    }
    // Null is absent; the same address twice is two items.
    const auto a = queued({{"initialStatus", nullptr}, {"sourceRef", nullptr}, {"note", nullptr}});
    const auto b = queued();
    EXPECT_NE(a, b);
    // The three pending items are the one queued without a status and the two just above. The
    // seven cases and these two make nine; "FLAGGED", " flagged" and "not_scanned" count in the
    // total alone, as 3 + 1 + 1 + 1 = 6 shows.
    EXPECT_EQ(totals(), json({{"pending", 3}, {"flagged", 1}, {"clean", 1}, {"skipped", 1}, {"total", 9}}));
    EXPECT_EQ(text("SELECT COALESCE(source_ref, 'NULL') FROM media_review_queue WHERE id = " + std::to_string(a)),
              "NULL");
    // The newest entry belongs to the last item queued. It names the staff member as actor and the
    // uploader as target, has no earlier value, and joins status and address with a colon.
    auto audit = conn->query_one(
        "SELECT actor_id, target_user, before_value IS NULL, after_value FROM admin_audit_log WHERE action = "
        "'media_queue_add' ORDER BY id DESC LIMIT 1");
    EXPECT_EQ(audit->i32(0), ids["moderation"]);
    EXPECT_EQ(audit->i32(1), ids["plain"]);
    EXPECT_TRUE(audit->boolean(2));
    EXPECT_EQ(audit->str(3), "pending:https://cdn.test/a.png");
}

TEST_F(MediaQueueTest, AuditTextsAreCutByCharacters) {
    // The fixed part of the address has 17 characters, so this one has 300, well over the 120 the
    // audit entry keeps.
    const std::string long_url = "https://cdn.test/" + std::string(283, 'x');
    const std::string accented = "https://cdn.test/" + test::repeat_text("é", 200);
    const std::string note = test::repeat_text("é", 600);
    queued({{"mediaUrl", long_url}});
    queued({{"mediaUrl", accented}, {"note", note}});
    const auto rows = conn->query(
        "SELECT after_value, note, CHAR_LENGTH(note) FROM admin_audit_log WHERE action = 'media_queue_add' ORDER BY "
        "id");
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].str(0), "pending:" + long_url.substr(0, 120));
    // 17 characters and 103 accented letters make 120. Each é takes two bytes in UTF-8, so a cut
    // by bytes would keep far fewer of them.
    EXPECT_EQ(rows[1].str(0), "pending:https://cdn.test/" + test::repeat_text("é", 103));
    // The item keeps its whole note; the audit entry holds its first 512
    // characters rather than failing the queueing.
    EXPECT_EQ(rows[1].i64(2), 512);
    EXPECT_EQ(rows[1].str(1), test::repeat_text("é", 512));
    // Only one item has a note, so the query returns a single length: the queue holds all 600
    // characters.
    EXPECT_EQ(count("SELECT CHAR_LENGTH(note) FROM media_review_queue WHERE note IS NOT NULL"), 600);
}

TEST_F(MediaQueueTest, ListLimitsOrderAndFilters) {
    // One row more than the largest page, so that the cap of 2000 can be seen at work.
    bulk(2001, "pending", 1);
    struct Case {
        json limit;
        std::size_t size;
    };
    // Without a limit the list stops at 200 items. Zero is raised to 1 and 5000 is cut to 2000.
    const Case limits[] = {{json(), 200}, {0, 1}, {1, 1}, {5000, 2000}, {2000, 2000}, {37, 37}};
    for (const auto& c : limits) {
        EXPECT_EQ(list(c.limit.is_null() ? json::object() : json({{"limit", c.limit}})).size(), c.size) << c.limit;
    }
    // A negative limit is refused outright, unlike zero, which is adjusted.
    EXPECT_NE(call("admin_media_review_list", {{"token", tokens["moderation"]}, {"limit", -1}}).ok, true);
    conn->exec_text("DELETE FROM media_review_queue");

    // A flagged item of last week comes before today's pending ones.
    const auto old_flag = queued({{"initialStatus", "flagged"}, {"mediaUrl", "https://cdn.test/old"}});
    // The command dates a row with the current time, so the age is set afterwards. The distinct
    // ages give the list a single right order.
    conn->exec("UPDATE media_review_queue SET created_at = NOW() - INTERVAL 7 DAY WHERE id = ?", old_flag);
    const auto older = queued({{"mediaUrl", "https://cdn.test/older"}});
    conn->exec("UPDATE media_review_queue SET created_at = NOW() - INTERVAL 1 HOUR WHERE id = ?", older);
    const auto today = queued({{"sourceType", "avatar"}, {"userId", ids["other"]}});
    conn->exec("UPDATE media_review_queue SET created_at = NOW() - INTERVAL 1 MINUTE WHERE id = ?", today);
    // This uploader has no account. Its status "removed" gets no priority in the list; it comes
    // second because it is the newest of the rest.
    const auto mine = queued({{"initialStatus", "removed"}, {"userId", 999999}});
    auto items = list();
    std::vector<std::int64_t> order;
    for (const auto& item : items) order.push_back(item["id"].get<std::int64_t>());
    EXPECT_EQ(order, (std::vector<std::int64_t>{old_flag, mine, today, older}));

    struct Filter {
        json args;
        std::vector<std::int64_t> ids;
    };
    // Filters given together must all match. An empty status is a real filter that matches no row,
    // while null means no filter.
    const Filter filters[] = {
        {{{"status", "pending"}}, {today, older}},
        {{{"status", "pending"}, {"userId", ids["plain"]}}, {older}},
        {{{"source", "avatar"}}, {today}},
        {{{"status", "removed"}}, {mine}},
        {{{"status", ""}}, {}},
        {{{"userId", nullptr}, {"status", nullptr}, {"source", nullptr}}, {old_flag, mine, today, older}},
        {{{"status", "flagged"}, {"source", "post"}}, {old_flag}},
    };
    for (const auto& f : filters) {
        std::vector<std::int64_t> got;
        for (const auto& item : list(f.args)) got.push_back(item["id"].get<std::int64_t>());
        EXPECT_EQ(got, f.ids) << f.args.dump();
    }

    // An uploader gone from `users` and an item never decided.
    const auto orphan = items[1];
    EXPECT_EQ(orphan["user_pseudo"], nullptr);
    std::vector<std::string> keys;
    for (const auto& [k, v] : orphan.items()) keys.push_back(k);
    EXPECT_EQ(keys, (std::vector<std::string>{"id", "media_hash", "media_url", "media_type", "source_type",
                                              "source_ref", "user_id", "user_pseudo", "scan_status", "scan_provider",
                                              "categories_json", "flagged_at", "reviewed_by", "reviewer_pseudo",
                                              "reviewed_at", "decision", "note", "original_deleted", "created_at"}));
    // A value that is not set is sent as an explicit null, so the set of keys stays the same from
    // item to item.
    for (const char* key : {"reviewed_by", "reviewer_pseudo", "reviewed_at", "decision", "media_hash"}) {
        EXPECT_EQ(orphan[key], nullptr) << key;
    }
    EXPECT_EQ(orphan["original_deleted"], false);
    EXPECT_EQ(items[2]["user_pseudo"], "other");
    // Ten characters of date, a T, eight of time and a final Z make 20, so the length fixes whole
    // seconds without an offset.
    EXPECT_EQ(items[0]["created_at"].get<std::string>().size(), 20u);
    EXPECT_EQ(items[0]["flagged_at"].get<std::string>().back(), 'Z');
}

TEST_F(MediaQueueTest, Decisions) {
    // Returns the raw result, so that refusals can be read too. A null note leaves the argument
    // out.
    const auto decide = [&](std::int64_t id, const std::string& decision, json note = nullptr) {
        json args = {{"token", tokens["admin"]}, {"id", id}, {"decision", decision}};
        if (!note.is_null()) args["note"] = note;
        return call("admin_media_decide", args);
    };
    const auto item = queued({{"note", "à voir"}});
    // An unknown word and a blank one are both refused before anything is written: the row keeps
    // its status and note, and the log gets no entry.
    EXPECT_EQ(decide(item, "delete").error(), kBadDecision);
    EXPECT_EQ(decide(item, "  ").error(), kBadDecision);
    EXPECT_EQ(text("SELECT CONCAT(scan_status, '/', note) FROM media_review_queue WHERE id = " + std::to_string(item)),
              "pending/à voir");
    EXPECT_EQ(count("SELECT COUNT(*) FROM admin_audit_log WHERE action = 'media_decide'"), 0);

    struct Case {
        std::string decision;
        json note;
        std::string status;
        std::string stored_decision;
        std::string before;
    };
    // Decisions are trimmed and lowered before use. The cases run on one item in sequence, so each
    // "before" is the status left by the case above it. "removed" is stored as the decision while
    // the status becomes "flagged". A decision without a note clears the earlier note.
    const Case cases[] = {
        {" REMOVED ", "doublon", "flagged", "removed", "pending"},
        {"Clean", nullptr, "clean", "clean", "flagged"},
        {"\tskipped\n", "plus tard", "skipped", "skipped", "clean"},
        {"FLAGGED", nullptr, "flagged", "flagged", "skipped"},
    };
    std::string first_flag;
    for (const auto& c : cases) {
        ASSERT_TRUE(decide(item, c.decision, c.note).ok) << c.decision;
        auto row = conn->query_one(
            "SELECT scan_status, decision, note, reviewed_by, reviewed_at IS NOT NULL, COALESCE(CAST(flagged_at AS "
            "CHAR), 'NULL') FROM media_review_queue WHERE id = ?",
            item);
        EXPECT_EQ(row->str(0), c.status);
        EXPECT_EQ(row->str(1), c.stored_decision);
        // An SQL NULL is turned into a JSON null so that it can be compared with the case's note
        // directly.
        EXPECT_EQ(row->is_null(2) ? json(nullptr) : json(row->str(2)), c.note) << c.decision;
        EXPECT_EQ(row->i32(3), ids["admin"]);
        EXPECT_TRUE(row->boolean(4));
        // Stamped on the first flag, kept through later decisions.
        if (first_flag.empty()) first_flag = row->str(5);
        EXPECT_NE(first_flag, "NULL");
        EXPECT_EQ(row->str(5), first_flag);
        auto audit = conn->query_one(
            "SELECT before_value, after_value, target_user IS NULL, note FROM admin_audit_log WHERE action = "
            "'media_decide' ORDER BY id DESC LIMIT 1");
        EXPECT_EQ(audit->str(0), c.before);
        // The entry records the decision, not the resulting status: "removed", where the row says
        // "flagged".
        EXPECT_EQ(audit->str(1), c.stored_decision);
        EXPECT_TRUE(audit->boolean(2));
    }
    // An unknown item: nothing changes, the decision is journaled anyway.
    EXPECT_TRUE(decide(987654, "clean").ok);
    EXPECT_EQ(text("SELECT COALESCE(before_value, 'NULL') FROM admin_audit_log WHERE action = 'media_decide' ORDER BY "
                   "id DESC LIMIT 1"),
              "NULL");
    // The decision on the unknown id created no row; the item from the start is still the only
    // one.
    EXPECT_EQ(count("SELECT COUNT(*) FROM media_review_queue"), 1);
}

// Two staff members deciding at once: each audit entry names the status its
// own decision replaced.
TEST_F(MediaQueueTest, RacingDecisionsJournalWhatTheyReplaced) {
    // The order in which the two calls meet varies from run to run, so several rounds give an
    // overlap more chances to occur.
    for (int round = 0; round < 5; ++round) {
        const auto item = queued();
        // Leaves exactly two entries to read after the round.
        conn->exec_text("DELETE FROM admin_audit_log WHERE action = 'media_decide'");
        // The async policy starts a thread at once. With the default policy a call could be put
        // off until get(), and the two would simply run in turn.
        auto first = std::async(std::launch::async, [&] {
            return call("admin_media_decide", {{"token", tokens["admin"]}, {"id", item}, {"decision", "clean"}});
        });
        auto second = std::async(std::launch::async, [&] {
            return call("admin_media_decide", {{"token", tokens["owner"]}, {"id", item}, {"decision", "skipped"}});
        });
        ASSERT_TRUE(first.get().ok);
        ASSERT_TRUE(second.get().ok);
        const auto rows = conn->query(
            "SELECT before_value, after_value FROM admin_audit_log WHERE action = "
            "'media_decide' ORDER BY id");
        ASSERT_EQ(rows.size(), 2u);
        EXPECT_EQ(rows[0].str(0), "pending");
        // Whichever call comes second must have seen the first one's result: pending to clean then
        // clean to skipped, or the reverse. Two entries that both start from "pending" would mean
        // the old status was read apart from the update. Both words are stored unchanged as the
        // status, so the last entry must also match the row.
        EXPECT_EQ(rows[1].str(0), rows[0].str(1));
        EXPECT_EQ(text("SELECT scan_status FROM media_review_queue WHERE id = " + std::to_string(item)),
                  rows[1].str(1));
    }
}

// --- The scan ------------------------------------------------------------------

class MediaScanTest : public MediaQueueTest {
protected:
    // The host map gives the test name a public address and sends connections for that address to
    // this machine. The check on internal addresses thus sees a public one, while the request
    // reaches the local server.
    void SetUp() override {
        MediaQueueTest::SetUp();
        server_ = std::make_unique<RouteHttpServer>([this](const std::string& t) { return answer(t); });
        // answer() uses the port to build its redirect, so it has to be set before the first
        // request.
        port_ = std::to_string(server_->port());
        backend_->runtime.states.find<NetworkSettings>()->preview_host_map =
            "media.scan.test=93.184.216.34 93.184.216.34>127.0.0.1";
    }
    // A 200 answer with a chosen content type; the cases that need odd headers start from it.
    static HttpAnswer body(std::string bytes, std::string type = "image/png") {
        return {200, std::move(bytes), {}, {{"Content-Type", std::move(type)}}};
    }
    HttpAnswer answer(const std::string& target) {
        if (target == "/a.png") return body("PNGDATA");
        // This path and the next lie on either side of the limit: exactly the maximum passes, one
        // byte more is refused.
        if (target == "/exact") return body(std::string(kMaxScannedMediaBytes, 'x'));
        if (target == "/over") return body(std::string(kMaxScannedMediaBytes + 1, 'x'));
        if (target == "/exact-unannounced") {
            auto a = body(std::string(kMaxScannedMediaBytes, 'y'));
            // Sent without a length, so the scan cannot decide from the headers and has to count
            // the bytes it receives.
            a.no_length = true;
            return a;
        }
        if (target == "/over-unannounced") {
            auto a = body(std::string(kMaxScannedMediaBytes + 1, 'y'));
            a.no_length = true;
            return a;
        }
        if (target == "/announced-over") {
            auto a = body("small");
            // The body is five bytes, but the header announces one byte too many. The refusal
            // expected for it therefore rests on the announced length.
            a.announced_length = kMaxScannedMediaBytes + 1;
            return a;
        }
        if (target == "/empty") return {204, "", {}, {{"Content-Type", "image/png"}}};
        // The content type holds a UTF-8 é, outside ASCII; the scan must get past such a header.
        if (target == "/odd-type") return body("ODD", "image/p\xC3\xA9ng");
        // Redirects to this machine by its loopback address, which the guard does not allow as a
        // target even though the first address passed.
        if (target == "/to-internal") return {302, "", {}, {{"Location", "http://127.0.0.1:" + port_ + "/a.png"}}};
        return {404, "missing", {}, {{"Content-Type", "text/plain"}}};
    }
    std::string url(const std::string& path) const { return "http://media.scan.test:" + port_ + path; }
    // Returns the raw result, since half of the callers expect a refusal.
    test::CallResult scan(std::int64_t id) {
        return call("admin_media_scan_url", {{"token", tokens["moderation"]}, {"id", id}});
    }

    std::unique_ptr<RouteHttpServer> server_;
    std::string port_;
};

TEST_F(MediaScanTest, ScansRecordTheFingerprint) {
    struct Case {
        std::string path;
        std::string bytes;  // what the digest is taken of
    };
    // Covers a normal file, the exact limit with and without an announced length, an empty body
    // and an odd content type. For "/empty" the digest is that of zero bytes.
    const Case cases[] = {
        {"/a.png", "PNGDATA"},
        {"/exact", std::string(kMaxScannedMediaBytes, 'x')},
        {"/exact-unannounced", std::string(kMaxScannedMediaBytes, 'y')},
        {"/empty", ""},
        {"/odd-type", "ODD"},
    };
    for (const auto& c : cases) {
        // Queued as flagged so that the item has a flag time. The scan replaces the status, yet
        // that time must stay as it was.
        const auto id = queued({{"mediaUrl", url(c.path)}, {"initialStatus", "flagged"}});
        const auto stamp =
            text("SELECT CAST(flagged_at AS CHAR) FROM media_review_queue WHERE id = " + std::to_string(id));
        const auto r = scan(id);
        ASSERT_TRUE(r.ok) << c.path << " " << r.error();
        const auto digest = sha256_hex(c.bytes);
        // No categories means an empty array in the reply but NULL in the row, as checked below.
        EXPECT_EQ(r.value, json({{"provider", "sha256+nsfw-stub"},
                                 {"status", "not_scanned"},
                                 {"categories", json::array()},
                                 {"note", "sha256=" + digest + " \xC2\xB7 " + kNsfwNote}}))
            << c.path;
        auto row = conn->query_one(
            "SELECT media_hash, scan_status, scan_provider, categories_json IS NULL, CAST(flagged_at AS CHAR) FROM "
            "media_review_queue WHERE id = ?",
            id);
        EXPECT_EQ(row->str(0), digest);
        EXPECT_EQ(row->str(1), "not_scanned");
        EXPECT_EQ(row->str(2), "sha256+nsfw-stub");
        EXPECT_TRUE(row->boolean(3));
        EXPECT_EQ(row->str(4), stamp);
    }
    // One entry per scan, five in all, without a target user, unlike the entries for queueing.
    auto audit = conn->query_one(
        "SELECT COUNT(*), MIN(after_value), MAX(target_user IS NULL) FROM admin_audit_log WHERE action = 'media_scan'");
    EXPECT_EQ(audit->i64(0), 5);
    EXPECT_EQ(audit->str(1), "not_scanned:sha256+nsfw-stub");
    EXPECT_EQ(audit->i64(2), 1);
    // Not among the per-status counters.
    EXPECT_EQ(totals()["flagged"], 0);
}

TEST_F(MediaScanTest, RefusalsLeaveTheRowAsItWas) {
    struct Case {
        std::string url;
        std::string error;  // a prefix is enough for the client's own texts
        bool prefix = false;
    };
    // The first three exceed the limit in different ways and must give the same message. Where the
    // end of the text depends on the parser or the connection, only its start is compared.
    const Case cases[] = {
        {url("/over"), kTooLarge},
        {url("/over-unannounced"), kTooLarge},
        {url("/announced-over"), kTooLarge},
        {url("/missing"), "Fetch 404 Not Found"},
        // A redirect the guard refuses is the final answer.
        {url("/to-internal"), "Fetch 302 Found"},
        {"file:///etc/passwd", "URL doit commencer par http:// ou https://"},
        {"http://127.0.0.1:" + port_ + "/a.png", "Adresse réseau interne interdite (SSRF bloqué)"},
        {"http://[::1]:" + port_ + "/a.png", "Adresse réseau interne interdite (SSRF bloqué)"},
        {"a..b", "URL invalide : ", true},
        {"http://closed.scan.test:1/a.png", "fetch http://closed.scan.test:1/a.png: ", true},
    };
    // Added to the entries made in SetUp, hence the leading space that separates them. Port 1 is
    // expected to be closed, so the guard is passed and the connection itself fails.
    backend_->runtime.states.find<NetworkSettings>()->preview_host_map +=
        " closed.scan.test=93.184.216.40 93.184.216.40>127.0.0.1";
    for (const auto& c : cases) {
        const auto id = queued({{"mediaUrl", c.url}});
        const auto r = scan(id);
        ASSERT_FALSE(r.ok) << c.url;
        if (c.prefix) {
            EXPECT_EQ(r.error().rfind(c.error, 0), 0u) << c.url << " -> " << r.error();
        } else {
            EXPECT_EQ(r.error(), c.error) << c.url;
        }
        // IS NULL yields 1, so "pending/1" means that the status is unchanged and no digest was
        // stored.
        EXPECT_EQ(text("SELECT CONCAT(scan_status, '/', media_hash IS NULL) FROM media_review_queue WHERE id = " +
                       std::to_string(id)),
                  "pending/1");
    }
    // Failed scans are not journaled.
    EXPECT_EQ(count("SELECT COUNT(*) FROM admin_audit_log WHERE action = 'media_scan'"), 0);
    // An unknown id is answered before any request goes out.
    const auto before = server_->requests();
    EXPECT_EQ(scan(424242).error(), "Média introuvable dans la queue.");
    EXPECT_EQ(server_->requests(), before);
}

// A provider that flags whatever it sees, and one that counts its runs.
class Flagging final : public MediaScanProvider {
public:
    std::string_view name() const override { return "flag"; }
    MediaScanResult scan(std::string_view, std::string_view) const override {
        // JSON has no form for infinity, so the second score shows what happens to a number that
        // cannot be written.
        return {"flag", "flagged", {{"nudity", 0.75f}, {"odd", std::numeric_limits<float>::infinity()}}, std::nullopt};
    }
};
// Holds a reference to the caller's counter, which must outlive the provider. The reference also
// lets the const scan() change the count.
class Counting final : public MediaScanProvider {
public:
    explicit Counting(int& runs) : runs_(runs) {}
    std::string_view name() const override { return "count"; }
    MediaScanResult scan(std::string_view, std::string_view) const override {
        ++runs_;
        return {"count", "clean", {}, "vu"};
    }

private:
    int& runs_;
};

TEST(MediaScanChain, MergesInChainOrder) {
    int runs = 0;
    std::vector<std::unique_ptr<MediaScanProvider>> chain;
    // The flagging provider stands between two counting ones: a flagged result ends the chain, so
    // the last does not run. That gives one run and the provider text "count+flag".
    chain.push_back(std::make_unique<Counting>(runs));
    chain.push_back(std::make_unique<Flagging>());
    chain.push_back(std::make_unique<Counting>(runs));
    const auto merged = merge_media_scans(chain, "bytes", "image/png");
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(merged.provider, "count+flag");
    EXPECT_EQ(merged.status, "flagged");
    // The flagging provider has no note, and the earlier one is kept.
    EXPECT_EQ(merged.note, "vu");
    // The same categories take two shapes: pairs in the reply to the client, objects with named
    // fields in the database. The infinite score becomes null in both.
    EXPECT_EQ(media_scan_json(merged)["categories"], json::parse(R"([["nudity",0.75],["odd",null]])"));
    EXPECT_EQ(media_categories_json(merged), R"([{"kind":"nudity","score":0.75},{"kind":"odd","score":null}])");

    // "clean" never replaces "not_scanned"; no note at all stays absent.
    std::vector<std::unique_ptr<MediaScanProvider>> quiet;
    // An empty chain returns the starting value, which is "clean" with no note.
    EXPECT_EQ(merge_media_scans(quiet, "", "").status, "clean");
    EXPECT_EQ(merge_media_scans(quiet, "", "").note, std::nullopt);
    const auto built = run_media_scanners("", "");
    EXPECT_EQ(built.status, "not_scanned");
    // Without categories there is no text at all rather than an empty array, which is what leaves
    // the column NULL after a scan.
    EXPECT_EQ(media_categories_json(built), std::nullopt);
    EXPECT_EQ(not_scanned_result("x", "n").status, "not_scanned");
}

// --- The inventory -------------------------------------------------------------

class MediaInventoryTest : public MediaQueueTest {
protected:
    // The age is SQL text such as "12 HOUR" and is joined into the statement, because the unit of
    // an INTERVAL cannot be a bound parameter.
    std::int64_t post(const std::string& url, const std::string& age, std::int32_t user,
                      const std::string& type = "image") {
        return static_cast<std::int64_t>(
            conn->exec("INSERT INTO posts (user_id, media_type, media_url, created_at) VALUES (?, ?, ?, NOW() - "
                       "INTERVAL " +
                           age + ")",
                       user, type, url)
                .last_insert_id);
    }
    // One profile row can give two inventory items, an avatar and a banner, which share its update
    // time. An empty address gives no item.
    void profile(std::int32_t user, const std::string& avatar, const std::string& banner, const std::string& age) {
        conn->exec(
            "INSERT INTO user_profiles (user_id, avatar, wallpaper, updated_at) VALUES (?, ?, ?, NOW() - INTERVAL " +
                age + ")",
            user, avatar, banner);
    }
    json inventory(json fields = json::object()) {
        json args = {{"token", tokens["moderation"]}};
        for (const auto& [k, v] : fields.items()) args[k] = v;
        return ok("admin_media_inventory", args);
    }
    // Keeps the addresses in reply order, so comparing them checks selection and sorting together.
    std::vector<std::string> urls(const json& items) {
        std::vector<std::string> out;
        for (const auto& item : items) out.push_back(item["media_url"].get<std::string>());
        return out;
    }
};

TEST_F(MediaInventoryTest, WindowAndSources) {
    // The ages lie on both sides of the windows tried below. The last post is recent but has no
    // address, and no case lists it.
    post("https://cdn.test/h12", "12 HOUR", ids["plain"]);
    post("https://cdn.test/d2", "2 DAY", ids["plain"], "video");
    post("https://cdn.test/d29", "29 DAY", ids["other"]);
    post("https://cdn.test/d31", "31 DAY", ids["other"]);
    post("https://cdn.test/d300", "300 DAY", ids["other"]);
    post("https://cdn.test/d400", "400 DAY", ids["other"]);
    post("", "1 HOUR", ids["other"]);
    struct Case {
        json days;
        std::vector<std::string> urls;
    };
    // Without an argument the window takes in 29 days but not 31. Zero and negative values are
    // raised to one day, and 1000 is cut to a window that holds 300 days but not 400.
    const Case cases[] = {
        {json(), {"https://cdn.test/h12", "https://cdn.test/d2", "https://cdn.test/d29"}},
        {0, {"https://cdn.test/h12"}},
        {-4, {"https://cdn.test/h12"}},
        {1, {"https://cdn.test/h12"}},
        {2, {"https://cdn.test/h12"}},  // exactly two days old is outside
        {1000,
         {"https://cdn.test/h12", "https://cdn.test/d2", "https://cdn.test/d29", "https://cdn.test/d31",
          "https://cdn.test/d300"}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(urls(inventory(c.days.is_null() ? json::object() : json({{"days", c.days}}))), c.urls) << c.days;
    }

    conn->exec_text("DELETE FROM posts");
    // A post and an avatar of the same second: the post comes first.
    conn->exec_text("SET @t = NOW() - INTERVAL 3 HOUR");
    const auto same = conn->exec(
        "INSERT INTO posts (user_id, media_type, media_url, created_at) VALUES (?, 'video', 'https://cdn.test/p', @t)",
        ids["plain"]);
    conn->exec(
        "INSERT INTO user_profiles (user_id, avatar, wallpaper, updated_at) VALUES (?, 'https://cdn.test/av', '', @t)",
        ids["plain"]);
    // No account has this id, so the items must be listed without a name. Avatar and banner share
    // one time, and the avatar comes first.
    profile(999999, "https://cdn.test/ghost-av", "https://cdn.test/ghost-ban", "1 HOUR");
    profile(ids["third"], "", "https://cdn.test/ban", "5 HOUR");
    // An address counts as queued whatever the item's status, even "clean". The two items after it
    // differ from a listed address by a trailing blank and by letter case, and must not match.
    queued({{"mediaUrl", "https://cdn.test/av"}, {"initialStatus", "clean"}});
    queued({{"mediaUrl", "https://cdn.test/ghost-ban "}});
    queued({{"mediaUrl", "HTTPS://cdn.test/p"}});
    const auto items = inventory();
    // Two items from the unknown user, the post, one avatar and one banner. The empty wallpaper
    // and the empty avatar add nothing.
    ASSERT_EQ(items.size(), 5u);
    // For a profile picture the reference is the user's id as text, while for a post it is the
    // post's id. The creation time is taken from the item itself, so this comparison does not
    // check it.
    EXPECT_EQ(items[0], json({{"source_type", "avatar"},
                              {"source_ref", std::to_string(999999)},
                              {"media_url", "https://cdn.test/ghost-av"},
                              {"media_type", "image"},
                              {"user_id", 999999},
                              {"user_pseudo", nullptr},
                              {"created_at", items[0]["created_at"]},
                              {"already_queued", false}}));
    EXPECT_EQ(items[1]["source_type"], "banner");
    EXPECT_EQ(items[1]["already_queued"], false);  // a trailing blank is another address
    EXPECT_EQ(items[2]["source_type"], "post");
    EXPECT_EQ(items[2]["source_ref"], std::to_string(same.last_insert_id));
    EXPECT_EQ(items[2]["media_type"], "video");
    EXPECT_EQ(items[2]["already_queued"], false);  // nor is another letter case
    EXPECT_EQ(items[3]["source_type"], "avatar");
    EXPECT_EQ(items[3]["user_pseudo"], "plain");
    EXPECT_EQ(items[3]["already_queued"], true);
    EXPECT_EQ(items[2]["created_at"], items[3]["created_at"]);
    EXPECT_EQ(items[4]["media_url"], "https://cdn.test/ban");
    // The three queueings are the only journaled actions; reading the inventory adds none.
    EXPECT_EQ(count("SELECT COUNT(*) FROM admin_audit_log WHERE action <> 'media_queue_add'"), 0);
}

TEST_F(MediaInventoryTest, PerSourceLimits) {
    // One post more than the cap of 5000. At one second apart the oldest is under 90 minutes old,
    // so the window leaves none out.
    conn->exec(
        "INSERT INTO posts (user_id, media_type, media_url, created_at) SELECT ?, 'image', CONCAT('https://cdn.test/', "
        "seq), NOW() - INTERVAL seq SECOND FROM seq_1_to_5001",
        ids["plain"]);
    // 301 avatars and 301 banners, one more each than the default limit of 300.
    conn->exec(
        "INSERT INTO user_profiles (user_id, avatar, wallpaper, updated_at) SELECT seq, CONCAT('https://cdn.test/a', "
        "seq), CONCAT('https://cdn.test/b', seq), NOW() - INTERVAL seq SECOND FROM seq_1_to_301");
    struct Case {
        json limit;
        std::size_t posts;
        std::size_t total;
    };
    // The limit applies to posts, avatars and banners separately and is held between 10 and 5000.
    // By default that is 3 x 300 = 900, and 3 is raised to 10, giving 30. With 99999 the posts
    // stop at 5000 and the pictures run out at 301 each: 5000 + 602 = 5602. With 1234 it is 1234 +
    // 602 = 1836.
    const Case cases[] = {{json(), 300, 900}, {3, 10, 30}, {10, 10, 30}, {99999, 5000, 5602}, {1234, 1234, 1836}};
    for (const auto& c : cases) {
        const auto items = inventory(c.limit.is_null() ? json::object() : json({{"perSourceLimit", c.limit}}));
        EXPECT_EQ(items.size(), c.total) << c.limit;
        std::size_t posts = 0;
        // The comparison adds 1 for a post and 0 for anything else.
        for (const auto& item : items) posts += item["source_type"] == "post";
        EXPECT_EQ(posts, c.posts) << c.limit;
    }
    // A negative limit is an argument error and is not raised to the minimum.
    EXPECT_FALSE(call("admin_media_inventory", {{"token", tokens["moderation"]}, {"perSourceLimit", -1}}).ok);
}

}  // namespace
}  // namespace qzn
