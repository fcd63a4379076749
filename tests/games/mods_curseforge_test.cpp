// The mod catalogue's commands through the dispatch, against a loopback
// HTTPS stand-in of the catalogue: the key commands, the request each command
// sends, the 24-hour answer cache, the readers' defaults and the dependency
// walk's order.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <mutex>

#include "app/startup.hpp"
#include "core/network_settings.hpp"
#include "mods_cdn_support.hpp"
#include "platform/credentials.hpp"
#include "support/keyring_turn.hpp"
#include "support/call.hpp"

namespace qzn {
namespace {

namespace fs = std::filesystem;

constexpr const char* kApiHost = "api.curseforge.com";

// Each test gets its own back end and its own fake catalogue. Tests register answers by path, call
// commands by name, and then look at the requests that arrived.
class CurseforgeTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id and test name keep parallel test processes out of each other's folders.
        dir_ = fs::path("/tmp") / ("qzn-cf-" + std::to_string(::getpid()) + "-" +
                                   ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        // Answers are looked up without the query string, so one registered path serves any filter
        // or page, and the queries are checked through the recorded targets instead. A path with
        // no answer gives a 404. The lock is needed because a test body can add answers while the
        // server is running.
        api_ = std::make_unique<test::CatalogueFake>(dir_, kApiHost, [this](const std::string& target) {
            std::lock_guard guard(mutex_);
            const auto path = target.substr(0, target.find('?'));
            const auto it = answers_.find(path);
            if (it == answers_.end()) return test::HttpAnswer{404, "{\"error\":\"none\"}"};
            return it->second;
        });
        ::setenv("QZN_MOD_CA_FILE", api_->ca_file().c_str(), 1);
        ::setenv("QZN_CURSEFORGE_API_BASE", api_->base().c_str(), 1);
        backend_ = std::make_unique<Backend>();
        // Requests keep the catalogue's real host name, which the certificate carries, while the
        // map points that name at loopback.
        backend_->runtime.states.find<NetworkSettings>()->preview_host_map = std::string(kApiHost) + "=127.0.0.1";
        // A key left in the keyring by an interrupted run would make the tests that start without
        // one fail.
        platform::delete_secret("qu3nzo-curseforge", "api-key");
    }
    void TearDown() override {
        platform::delete_secret("qu3nzo-curseforge", "api-key");
        // The back end goes before the fake server it talks to, and the folder with the
        // certificate goes last.
        backend_.reset();
        api_.reset();
        ::unsetenv("QZN_MOD_CA_FILE");
        ::unsetenv("QZN_CURSEFORGE_API_BASE");
        fs::remove_all(dir_);
    }
    // A string body is sent as it stands, so a test can answer with plain text; other JSON is
    // serialised. The path is given without its "/v1" prefix. A second call for the same path
    // replaces the first answer.
    void answer(const std::string& path, json body, int status = 200) {
        std::lock_guard guard(mutex_);
        answers_["/v1" + path] = test::HttpAnswer{status, body.is_string() ? body.get<std::string>() : body.dump()};
    }
    // A failed expectation is recorded but does not stop the test, so the caller goes on with
    // whatever value the result holds.
    json ok(const std::string& name, json args = json::object()) {
        auto r = test::call(*backend_, name, std::move(args));
        EXPECT_TRUE(r.ok) << name << ": " << r.error();
        return r.value;
    }
    std::string err(const std::string& name, json args = json::object()) {
        auto r = test::call(*backend_, name, std::move(args));
        EXPECT_FALSE(r.ok) << name << " answered " << r.value.dump();
        return r.error();
    }
    std::vector<std::string> targets() const { return api_->routes().targets(); }

    // The key lives in one entry of the run's keyring, which the tests of
    // this suite and the command sweeps, running as parallel processes,
    // write too: each holds the keyring for its whole run.
    test::KeyringTurn turn_;
    fs::path dir_;
    std::mutex mutex_;
    // Keyed by path with "/v1" and without a query. Guarded by mutex_ and declared before api_,
    // whose handler reads it.
    std::map<std::string, test::HttpAnswer> answers_;
    std::unique_ptr<test::CatalogueFake> api_;
    std::unique_ptr<Backend> backend_;
};

// The expected text when a command needs to send a request and no key is stored.
const std::string kNoKey = "Clé API CurseForge non configurée. Appelle cf_api_key_set d'abord.";

TEST_F(CurseforgeTest, KeyCommandsKeepTheKeyAsTyped) {
    EXPECT_EQ(ok("cf_api_key_status"), false);
    // Deleting a key that is not there answers null, not an error.
    EXPECT_EQ(ok("cf_api_key_delete"), nullptr);
    // An empty key is accepted without an error, yet the status still says that none is set.
    EXPECT_EQ(ok("cf_api_key_set", {{"apiKey", ""}}), nullptr);
    EXPECT_EQ(ok("cf_api_key_status"), false);
    EXPECT_EQ(ok("cf_api_key_set", {{"apiKey", " k-1 "}}), nullptr);
    EXPECT_EQ(ok("cf_api_key_status"), true);
    // Read straight from the keyring, since the status command could not show whether the
    // surrounding spaces were kept.
    EXPECT_EQ(platform::get_secret("qu3nzo-curseforge", "api-key"), " k-1 ");
    EXPECT_EQ(ok("cf_api_key_delete"), nullptr);
    EXPECT_EQ(ok("cf_api_key_status"), false);
}

TEST_F(CurseforgeTest, SearchSendsItsPairsAndAnswersAreCachedForTheDay) {
    // The missing key is noticed before anything is sent, as the empty target list confirms.
    EXPECT_EQ(err("cf_search_mods", {{"query", "x"}}), kNoKey);
    EXPECT_TRUE(targets().empty());
    ok("cf_api_key_set", {{"apiKey", "k-1"}});
    // The first entry has the bare minimum and shows the defaults, the second has no slug and is
    // dropped whole, and the third loses just the category without a name.
    answer("/mods/search", json{{"data",
                                 {{{"id", 1}, {"name", "One"}, {"slug", "one"}},
                                  {{"id", 2}, {"name", "Two"}},
                                  {{"id", 3},
                                   {"name", "Three"},
                                   {"slug", "three"},
                                   {"summary", "s"},
                                   {"logo", {{"url", "https://l/3.png"}}},
                                   {"downloadCount", 9},
                                   {"categories", {{{"name", "Tech"}}, {{"id", 4}}, {{"name", "Magic"}}}}}}}});
    // Pages count from zero: page 2 with 30 results a page gives index=60. The loader name
    // "Fabric" becomes modLoaderType=4.
    const auto found = ok("cf_search_mods", {{"query", "Sodium"}, {"modLoader", "Fabric"}, {"page", 2}});
    // Comparing the dumped text is stricter than comparing values, since JSON equality would take
    // 0 and 0.0 as the same number.
    EXPECT_EQ(found.dump(), json::array({json{{"id", 1},
                                              {"name", "One"},
                                              {"slug", "one"},
                                              {"summary", ""},
                                              {"logoUrl", nullptr},
                                              {"downloadCount", 0},
                                              {"categories", json::array()}},
                                         json{{"id", 3},
                                              {"name", "Three"},
                                              {"slug", "three"},
                                              {"summary", "s"},
                                              {"logoUrl", "https://l/3.png"},
                                              {"downloadCount", 9},
                                              {"categories", {"Tech", "Magic"}}}})
                                .dump());
    ASSERT_EQ(targets().size(), 1u);
    EXPECT_EQ(targets()[0],
              "/v1/mods/search?gameId=432&searchFilter=Sodium&sortField=2&sortOrder=desc&pageSize=30&"
              "modLoaderType=4&index=60");
    EXPECT_NE(api_->routes().heads()[0].find("x-api-key: k-1"), std::string::npos);
    // The same search within the day sends nothing, even without a key; a
    // search differing in case, loader or page is another request.
    ok("cf_api_key_delete");
    EXPECT_EQ(ok("cf_search_mods", {{"query", "Sodium"}, {"modLoader", "Fabric"}, {"page", 2}}), found);
    EXPECT_EQ(targets().size(), 1u);
    // Getting the key error here shows that the lower-case query missed the cache, because a
    // cached answer is given without a key.
    EXPECT_EQ(err("cf_search_mods", {{"query", "sodium"}, {"modLoader", "Fabric"}, {"page", 2}}), kNoKey);
    ok("cf_api_key_set", {{"apiKey", "k-2"}});
    struct Case {
        json args;
        std::string query;
    };
    // Optional pairs differ in how they drop out. Page 0 still sends index=0, while a null page
    // sends no index. An empty game version is sent as a blank pair. A loader that is not
    // recognised, such as " forge" with its leading space or "liteloader", is left out without an
    // error.
    const Case cases[] = {
        {{{"query", "a"}, {"page", 0}}, "gameId=432&searchFilter=a&sortField=2&sortOrder=desc&pageSize=30&index=0"},
        {{{"query", "b"}, {"modLoader", " forge"}, {"gameVersion", ""}},
         "gameId=432&searchFilter=b&sortField=2&sortOrder=desc&pageSize=30&gameVersion="},
        {{{"query", "c"}, {"modLoader", "liteloader"}, {"page", nullptr}},
         "gameId=432&searchFilter=c&sortField=2&sortOrder=desc&pageSize=30"},
    };
    // Each case searches for a different letter, so none is answered from the cache and the last
    // target is the request just made.
    for (const auto& c : cases) {
        ok("cf_search_mods", c.args);
        EXPECT_EQ(targets().back(), "/v1/mods/search?" + c.query) << c.args.dump();
    }
}

TEST_F(CurseforgeTest, RefusalsNameThePathAndStatus) {
    ok("cf_api_key_set", {{"apiKey", "bad"}});
    answer("/mods/search", "forbidden key", 403);
    EXPECT_EQ(err("cf_search_mods", {{"query", "x"}}), "CurseForge /mods/search → 403 Forbidden : forbidden key");
    // With an empty body the message still ends in the colon and its space.
    answer("/mods/123", "", 403);
    EXPECT_EQ(err("cf_mod_detail", {{"modId", 123}}), "CurseForge /mods/123 → 403 Forbidden : ");
    // A refused answer is not kept: the next call asks again.
    answer("/mods/123", json{{"data", {{"id", 123}, {"name", "N"}, {"links", {{"websiteUrl", "https://w"}}}}}});
    // Optional fields that are absent come back in three ways: text as "", links and the HTML
    // description as null, and the count as 0.
    const auto detail = ok("cf_mod_detail", {{"modId", 123}});
    EXPECT_EQ(detail.dump(), json({{"id", 123},
                                   {"name", "N"},
                                   {"slug", ""},
                                   {"summary", ""},
                                   {"descriptionHtml", nullptr},
                                   {"logoUrl", nullptr},
                                   {"downloadCount", 0},
                                   {"categories", json::array()},
                                   {"websiteUrl", "https://w"}})
                                 .dump());
    // A 200 answer without "data" is an error for the detail command, and the target below shows
    // that the request did go out.
    answer("/mods/5", json{{"other", 1}});
    EXPECT_EQ(err("cf_mod_detail", {{"modId", 5}}), "Réponse CurseForge sans 'data'");
    EXPECT_EQ(targets().back(), "/v1/mods/5");
}

TEST_F(CurseforgeTest, FilesAreReadLenientlyAndTheWalkGoesDepthFirst) {
    ok("cf_api_key_set", {{"apiKey", "k"}});
    // Builds one file entry. Passing release 0 leaves releaseType out altogether, which the reader
    // takes as 1, so files 10, 20 and 31 count as releases.
    auto file = [](int id, int release, std::vector<std::pair<int, int>> deps) {
        json d = json::array();
        for (auto [mod, relation] : deps) d.push_back({{"modId", mod}, {"relationType", relation}});
        json f{{"id", id}, {"fileName", "f" + std::to_string(id) + ".jar"}, {"dependencies", d}};
        if (release) f["releaseType"] = release;
        return f;
    };
    // R requires A then B (and optionally D); A requires C and R; B's first file is a beta.
    answer("/mods/1/files", json{{"data", {file(10, 0, {{2, 3}, {3, 3}, {4, 2}})}}});
    answer("/mods/2/files", json{{"data", {file(20, 0, {{5, 3}, {1, 3}})}}});
    answer("/mods/3/files", json{{"data", {file(30, 2, {}), file(31, 0, {})}}});
    // The one file of mod 5 has release type 3; with nothing better on offer it is still chosen.
    answer("/mods/5/files", json{{"data", {file(50, 3, {})}}});
    // Mod 4 is tied to mod 1 by relation 2, not 3, and gets no answers here, because the walk
    // should not reach it.
    for (int id : {1, 2, 3, 5})
        answer("/mods/" + std::to_string(id), json{{"data", {{"name", "M" + std::to_string(id)}}}});
    const auto walk =
        ok("cf_mod_dependencies_recursive", {{"modId", 1}, {"gameVersion", "1.20.1"}, {"modLoader", "fabric"}});
    std::vector<std::tuple<int, int, json>> got;
    for (const auto& e : walk)
        got.emplace_back(e["file"]["id"].get<int>(), e["file"]["modId"].get<int>(), e["isDependencyOf"]);
    // Mod 1 asks for 2 and then 3, but the one listed last is visited first, so 3 comes before 2,
    // and 2 is followed at once by its own dependency 5. Mod 3 gives file 31 rather than the beta
    // 30. Mod 2 also requires mod 1, which was already visited and is not listed again.
    const std::vector<std::tuple<int, int, json>> want{{10, 1, nullptr}, {31, 3, 1}, {20, 2, 1}, {50, 5, 2}};
    EXPECT_EQ(got, want);
    EXPECT_EQ(walk[0]["modName"], "M1");
    EXPECT_EQ(walk[1]["file"]["releaseType"], 1);
    EXPECT_TRUE(std::find(targets().begin(), targets().end(),
                          "/v1/mods/1/files?gameVersion=1.20.1&pageSize=30&modLoaderType=4") != targets().end());

    // The text id "8" and the id -1 make their files unusable, so those are dropped. File 9 stays,
    // but loses the number among its game versions and the dependency that has no relationType.
    answer("/mods/7/files",
           json{{"data",
                 {{{"id", "8"}},
                  {{"id", -1}},
                  {{"id", 9},
                   {"modId", 999},
                   {"downloadUrl", nullptr},
                   {"gameVersions", {"1.20", 3, "Fabric"}},
                   {"dependencies",
                    {{{"modId", 1}, {"relationType", 3}}, {{"modId", 2}}, {{"modId", 3}, {"relationType", 1}}}}}}}});
    // The reply carries modId 7, the mod that was asked for, and not the 999 written in the file
    // entry. Relations other than 3 are kept here, as the plain listing does not filter them.
    EXPECT_EQ(ok("cf_mod_files_by_version", {{"modId", 7}, {"gameVersion", ""}}).dump(),
              json::array(
                  {json{{"id", 9},
                        {"modId", 7},
                        {"fileName", ""},
                        {"displayName", ""},
                        {"downloadUrl", nullptr},
                        {"gameVersions", {"1.20", "Fabric"}},
                        {"fileLength", 0},
                        {"releaseType", 1},
                        {"dependencies", {{{"modId", 1}, {"relationType", 3}}, {{"modId", 3}, {"relationType", 1}}}}}})
                  .dump());
    answer("/mods/8/files", json{{"data", {{"id", 1}}}});
    // A starting mod with no files yields an empty walk, not an error.
    answer("/mods/6/files", json{{"data", json::array()}});
    EXPECT_EQ(ok("cf_mod_dependencies_recursive", {{"modId", 6}, {"gameVersion", "1.20.1"}}), json::array());
    // For file lists, a "data" value that is not a list reads as no files.
    answer("/mods/9/files", json{{"data", "no list"}});
    EXPECT_EQ(ok("cf_mod_files_by_version", {{"modId", 9}, {"gameVersion", "1"}}), json::array());
}

}  // namespace
}  // namespace qzn
