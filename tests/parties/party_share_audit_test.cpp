// The remote-play audit log: who may read a party's entries and in what
// order, what the writer keeps, the hourly purge at the 24-hour edge, and one
// pass across clients that share the database.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <atomic>
#include <future>
#include <regex>

#include "app/tasks.hpp"
#include "core/log.hpp"
#include "parties/party_share_audit.hpp"
#include "party_share_support.hpp"
#include "schema/bringup.hpp"

namespace qzn::test {
namespace {

// The message speaks of the host only, but party admins, group admins and platform owners may read
// the log too. A party that does not exist gets this answer as well.
constexpr const char* kHostOnly = "Réservé au host de la partie.";

class ShareAudit : public ShareTest {
protected:
    void SetUp() override {
        ShareTest::SetUp();
        // Turns recorded by an earlier test could hold back the purge loop, and the test with two
        // clients needs its first pass to run. The table may not exist yet, hence IF EXISTS.
        sql("DROP TABLE IF EXISTS background_task_turns");
        host = user("hote");
        group("G", host);
        party_id = share_party(host);
    }
    // An entry written through the writer, as the device commands do.
    void write(std::int32_t who, const std::string& action, const std::optional<std::string>& kind,
               const std::optional<std::string>& details) {
        write_party_share_audit(*conn, party_id, who, action, kind, details);
    }
    // An entry `minutes` old by the server's clock.
    void entry_aged(const std::string& action, int minutes) {
        // Bypasses the writer, which takes no time argument, so that the entry can be given an
        // age.
        exec(
            "INSERT INTO party_share_audit (party_id, user_id, action, created_at) VALUES (?, ?, ?, NOW() - "
            "INTERVAL ? MINUTE)",
            party_id, host, action, minutes);
    }
    // Goes through ok(), so a refusal counts as a test failure; the refusals are tested with err()
    // instead.
    json list(std::int32_t who) { return ok("party_share_audit_list", args(who, {{"partyId", party_id}})); }
    // Reads the whole table in order of insertion, without filtering by party.
    std::vector<std::string> actions() {
        std::vector<std::string> out;
        for (const auto& row : conn->query("SELECT action FROM party_share_audit ORDER BY id"))
            out.push_back(row.str(0));
        return out;
    }
    // One pass of the purge; what it wrote to the error output.
    std::string purge_pass(Backend& backend) {
        // The level is set to Info so that the purge's line comes out, and the capture starts
        // before the pass. An empty result therefore means the pass logged nothing.
        set_log_level(LogLevel::Info);
        testing::internal::CaptureStderr();
        auto ctx = routine_ctx(backend);
        purge_share_audit(ctx);
        return testing::internal::GetCapturedStderr();
    }
    std::int32_t host = 0;
    std::int64_t party_id = 0;
};

// Each reader has a different claim: hosting, the party's admin list, the admin role in the group,
// or owning the platform. The last two never join the party.
TEST_F(ShareAudit, WhoMayReadTheLog) {
    const auto admin = user("admin_partie");
    const auto group_admin = user("admin_groupe");
    const auto owner = user("proprio");
    const auto plain = user("membre");
    join(party_id, admin);
    join(party_id, plain);
    member("G", group_admin, "admin");
    make_platform_owner(owner);
    // Puts blanks and an entry that is not a number before the id, for example " x, 12" for user
    // 12; the list must still be understood.
    exec("UPDATE group_parties SET admin_user_ids = CONCAT(' x, ', ?) WHERE id = ?", std::to_string(admin), party_id);
    write(host, "device_announce", "mouse", "Souris");
    for (const auto who : {host, admin, group_admin, owner}) {
        SCOPED_TRACE(who);
        EXPECT_EQ(list(who).size(), 1u);
    }
    EXPECT_EQ(err("party_share_audit_list", args(plain, {{"partyId", party_id}})), kHostOnly);
    EXPECT_EQ(err("party_share_audit_list", args(host, {{"partyId", 987654321}})), kHostOnly);
    EXPECT_EQ(err("party_share_audit_list", {{"token", "nope"}, {"partyId", party_id}}),
              "Session expirée, reconnecte-toi");
}

TEST_F(ShareAudit, TheNewest200FirstWithTheirAuthors) {
    EXPECT_EQ(list(host), json::array());
    const auto gone = user("parti");
    // Written first, so it has the lowest id and comes last in a list that puts the newest first.
    write(gone, "device_set_slot", std::nullopt, "device_id=1 slot=None merged_with=None");
    // Only the account goes; the entry must stay and still carry the user's id.
    exec("DELETE FROM users WHERE id = ?", gone);
    // Adds a1 to a249, which makes 250 entries with the one above. The newest 200 therefore run
    // from a249 down to a50.
    for (int i = 1; i < 250; ++i) write(host, fmt::format("a{}", i), "keyboard", std::nullopt);
    const auto entries = list(host);
    ASSERT_EQ(entries.size(), 200u);
    EXPECT_EQ(keys_of(entries[0]), (std::vector<std::string>{"id", "party_id", "user_id", "user_pseudo", "action",
                                                             "payload_kind", "details", "created_at"}));
    EXPECT_EQ(entries[0]["action"], "a249");
    EXPECT_EQ(entries[199]["action"], "a50");
    // Starts at 1 because each entry is compared with the one before it; the ids must fall
    // strictly.
    for (std::size_t i = 1; i < entries.size(); ++i)
        EXPECT_GT(entries[i - 1]["id"].get<std::int64_t>(), entries[i]["id"].get<std::int64_t>());
    EXPECT_EQ(entries[0]["user_pseudo"], "hote");
    EXPECT_EQ(entries[0]["payload_kind"], "keyboard");
    EXPECT_TRUE(entries[0]["details"].is_null());
    // The time is answered in UTC to the second, with a T in the middle, a final Z and no
    // fraction.
    EXPECT_TRUE(std::regex_match(entries[0]["created_at"].get<std::string>(),
                                 std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ)")));
    // The oldest entry, whose author's account is gone, shows without a name.
    sql("DELETE FROM party_share_audit WHERE action LIKE 'a%' AND CAST(SUBSTRING(action, 2) AS UNSIGNED) < 200");
    // The deletion leaves a200 to a249, which is 50 entries, plus the one from the deleted
    // account. All 51 now fit within the limit of 200, so the oldest becomes visible.
    const auto rest = list(host);
    ASSERT_EQ(rest.size(), 51u);
    EXPECT_EQ(rest.back()["action"], "device_set_slot");
    EXPECT_EQ(rest.back()["user_id"], gone);
    EXPECT_TRUE(rest.back()["user_pseudo"].is_null());
}

// The 300 plain letters must be cut to 255, while 255 accented ones, 510 bytes in UTF-8, must stay
// whole. Together they show that the cut counts characters.
TEST_F(ShareAudit, TheWriterCutsDetailsToTheirFirst255Characters) {
    std::string long_text;
    for (int i = 0; i < 300; ++i) long_text += static_cast<char>('a' + i % 26);
    std::string accents;
    for (int i = 0; i < 255; ++i) accents += "é";
    write(host, "long", std::nullopt, long_text);
    write(host, "accents", std::nullopt, accents);
    EXPECT_EQ(text("SELECT details FROM party_share_audit WHERE action = 'long'"), long_text.substr(0, 255));
    EXPECT_EQ(text("SELECT details FROM party_share_audit WHERE action = 'accents'"), accents);
    // A table it cannot write to costs the entry, never the caller.
    sql("ALTER TABLE party_share_audit RENAME TO party_share_audit_away");
    // The writer has to absorb the database error itself, because its callers must not fail over a
    // log entry. Renaming the table instead of dropping it keeps the first two entries for the
    // last check.
    EXPECT_NO_THROW(write(host, "perdu", std::nullopt, std::nullopt));
    // Put back before the table is read again below.
    sql("ALTER TABLE party_share_audit_away RENAME TO party_share_audit");
    EXPECT_EQ(actions(), (std::vector<std::string>{"long", "accents"}));
}

TEST_F(ShareAudit, ThePurgeDeletesWhatIsOlderThanADay) {
    // The entries nearest the edge are 1439 and 1441 minutes old, and a day has 1440. The minute
    // on either side leaves room for the time the test itself takes.
    entry_aged("frais", 0);
    entry_aged("23h59", 23 * 60 + 59);
    entry_aged("24h01", 24 * 60 + 1);
    entry_aged("24h30", 24 * 60 + 30);
    // Until the next pass the list still shows them.
    EXPECT_EQ(list(host).size(), 4u);
    const auto lines = purge_pass(*backend_);
    EXPECT_NE(lines.find("[audit-cleanup] purged 2 audit entries (>24h)\n"), std::string::npos) << lines;
    // The entries that stay are the ones under a day old, in their original order.
    EXPECT_EQ(actions(), (std::vector<std::string>{"frais", "23h59"}));
    // A pass that deletes nothing says nothing.
    EXPECT_EQ(purge_pass(*backend_), "");
    EXPECT_EQ(actions(), (std::vector<std::string>{"frais", "23h59"}));
}

// All the old rows come from one statement that selects from MariaDB's sequence table. However
// many slices the purge needs, it must report them as a single total of 25000.
TEST_F(ShareAudit, ThePurgeTakesMoreThanOneSlice) {
    sql("INSERT INTO party_share_audit (party_id, user_id, action, created_at) SELECT 1, 1, 'vieux', NOW() - "
        "INTERVAL 2 DAY FROM seq_1_to_25000");
    // An hour old, so it must outlast the slices around it.
    entry_aged("frais", 60);
    EXPECT_NE(purge_pass(*backend_).find("[audit-cleanup] purged 25000 audit entries (>24h)\n"), std::string::npos);
    EXPECT_EQ(actions(), (std::vector<std::string>{"frais"}));
}

// A database where the table is missing: the first list and the first purge
// of a process create it instead of failing.
TEST_F(ShareAudit, AMissingTableIsCreatedOncePerProcess) {
    // Copied into a string that the lambdas below capture by value, so each backend holds its own
    // copy of the address.
    const std::string url = database().url();
    sql("DROP TABLE party_share_audit");
    {
        // A new backend stands for a process that has not yet checked its tables; the fixture's
        // own may already have done so.
        Backend fresh([url] { return url; }, 2);
        // The token comes from the new backend rather than the fixture, so the whole exchange runs
        // through the one under test.
        const auto token = sign_in(fresh, host, "hote");
        const auto listed = test::call(fresh, "party_share_audit_list", {{"token", token}, {"partyId", party_id}});
        ASSERT_TRUE(listed.ok) << listed.error();
        EXPECT_EQ(listed.value, json::array());
    }
    // Dropped a second time and paired with another new backend, so that the purge, and not the
    // list, is the first to need the table.
    sql("DROP TABLE party_share_audit");
    Backend fresh([url] { return url; }, 2);
    // The new table is empty, so the pass has nothing to delete and stays silent.
    EXPECT_EQ(purge_pass(fresh), "");
    EXPECT_EQ(count("SELECT COUNT(*) FROM information_schema.TABLES WHERE TABLE_SCHEMA = DATABASE() AND TABLE_NAME = "
                    "'party_share_audit'"),
              1);
    // The start-up bring-up runs the same step.
    const auto missing = missing_schema_steps(fresh.runtime);
    // The table exists by now, so its step must not appear among the missing ones.
    EXPECT_EQ(std::count(missing.begin(), missing.end(), "ensure_party_share_audit_table"), 0);
}

// A timer that ticks at once `ticks` times, then ends its loop.
class CountedTicks : public TaskClock {
public:
    // With 3 ticks, the first three sleeps return true at once and the fourth returns false.
    explicit CountedTicks(int ticks) : left_(ticks) {}
    time_point now() override { return std::chrono::steady_clock::now(); }
    // Ignores the requested time, so an hourly loop runs its ticks without waiting. A stop request
    // ends it without using up a tick. The exchange lets only the first ending fulfil the promise,
    // as a second set_value would throw.
    bool sleep_until(time_point, std::stop_token stop) override {
        if (!stop.stop_requested() && left_-- > 0) return true;
        if (!ended_.exchange(true)) done_.set_value();
        return false;
    }
    // Blocks until the loop has asked for a sleep and been refused, which means its last tick is
    // over.
    void wait() { done_future_.wait(); }

private:
    std::atomic<int> left_;
    std::atomic<bool> ended_{false};
    // Must stay above the future below: members are initialised in order of declaration, and that
    // initialiser calls get_future() on this promise, which is allowed only once.
    std::promise<void> done_;
    std::shared_future<void> done_future_ = done_.get_future().share();
};

// Two clients start with the purge loop due at once and tick three times
// each: one pass runs in all, through the loop's turn.
TEST_F(ShareAudit, TwoClientsGiveOnePass) {
    // One entry on each side of the edge, so the result shows both that a purge ran and that it
    // spared the younger entry.
    entry_aged("24h01", 24 * 60 + 1);
    entry_aged("23h59", 23 * 60 + 59);
    const auto& loops = background_loops();
    const auto at =
        std::find_if(loops.begin(), loops.end(), [](const BackgroundLoop& l) { return l.name == "purge_share_audit"; });
    ASSERT_NE(at, loops.end());
    // The wiring lists its functions in the same order as the loop table, so the position found by
    // name also selects the function to run.
    const auto index = static_cast<std::size_t>(at - loops.begin());
    EXPECT_EQ(at->first, FirstTick::AtOnce);
    // An hour is far longer than the test, so a turn taken by the first tick still stands for the
    // other five.
    EXPECT_EQ(at->period, std::chrono::seconds(3600));
    const std::string url = database().url();
    // A second backend on the same database plays the other client.
    Backend other([url] { return url; }, 2);
    std::vector<Backend*> clients{backend_.get(), &other};
    for (auto* client : clients) ASSERT_EQ(client->wiring.loops.at(index), &purge_share_audit);

    set_log_level(LogLevel::Info);
    testing::internal::CaptureStderr();
    {
        // The clocks are declared before the tasks and so are destroyed after them. Leaving the
        // block destroys the tasks before the captured output is read.
        std::vector<std::shared_ptr<CountedTicks>> clocks;
        std::vector<std::unique_ptr<BackgroundTasks>> tasks;
        for (auto* client : clients) {
            clocks.push_back(std::make_shared<CountedTicks>(3));
            tasks.push_back(std::make_unique<BackgroundTasks>(client->runtime, client->wiring.loops));
            tasks.back()->start_loop(*at, client->wiring.loops[index], clocks.back());
        }
        // Waits for both clients, so all six ticks have been handed out before the block ends.
        for (auto& clock : clocks) clock->wait();
    }
    const auto lines = testing::internal::GetCapturedStderr();
    // Counts the occurrences of the purge line; each search starts one character after the last
    // match so that it finds the next one.
    std::size_t purged_lines = 0;
    for (auto at_line = lines.find("[audit-cleanup] purged"); at_line != std::string::npos;
         at_line = lines.find("[audit-cleanup] purged", at_line + 1))
        ++purged_lines;
    EXPECT_EQ(purged_lines, 1u) << lines;
    EXPECT_NE(lines.find("[audit-cleanup] purged 1 audit entries (>24h)"), std::string::npos) << lines;
    EXPECT_EQ(actions(), (std::vector<std::string>{"23h59"}));
}

}  // namespace
}  // namespace qzn::test
