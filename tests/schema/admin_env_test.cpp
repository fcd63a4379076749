#include <gtest/gtest.h>

#include <sys/wait.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "accounts/staff_roles.hpp"
#include "accounts/tiers.hpp"
#include "schema/admin_env.hpp"
#include "support/call.hpp"
#include "support/slow_factor.hpp"

namespace qzn {
namespace {

namespace fs = std::filesystem;

class AdminEnvTest : public test::BackendTest {
protected:
    void SetUp() override {
        BackendTest::SetUp();
        Ctx ctx(backend_->runtime, "admin_env_test");
        ensure_tier_columns(ctx);
        ensure_staff_role_column(ctx);
    }

    std::string session_for(std::string_view username, std::optional<std::string> staff_role) {
        auto conn = database().connect();
        conn->exec("DELETE FROM users WHERE username = ?", username);
        const auto id = static_cast<std::int32_t>(
            conn->exec("INSERT INTO users (username, email, password, staff_role) VALUES (?, ?, 'x', ?)", username,
                       std::string(username) + "@example.com", staff_role)
                .last_insert_id);
        auto token = generate_session_token();
        insert_session(*backend_->runtime.states.find<SessionState>(), token, id, username);
        return token;
    }

    void compare(const test::TestDatabase& prod, const test::TestDatabase& preprod) {
        backend_->runtime.states.find<EnvironmentSchemas>()->set(prod.name(), preprod.name());
    }
};

TEST_F(AdminEnvTest, AccessChecks) {
    const auto player = session_for("joueur", std::nullopt);
    const auto moderator = session_for("modo", "moderation");
    const std::string commands[] = {"admin_schema_diff", "admin_launch_preprod", "admin_launch_prod"};
    for (const auto& command : commands) {
        EXPECT_EQ(err(command, {{"token", "inconnu"}}), "Session invalide.") << command;
        EXPECT_EQ(err(command, {{"token", player}}), "Accès refusé : staff Qu3nzo requis.") << command;
    }
    EXPECT_EQ(err("admin_launch_prod", {{"token", moderator}}), "Tu es déjà sur le binaire prod.");
}

TEST_F(AdminEnvTest, SchemaDiffReportsEveryKindOfDifference) {
    test::TestDatabase prod("env_prod", true), preprod("env_preprod", true);
    prod.connect()->exec_text("CREATE TABLE shared (id INT, name VARCHAR(10), only_prod INT, score INT(5))");
    prod.connect()->exec_text("CREATE TABLE zeta_prod (x INT)");
    preprod.connect()->exec_text("CREATE TABLE shared (id BIGINT, name VARCHAR(10), only_pp TEXT, score INT)");
    preprod.connect()->exec_text("CREATE TABLE alpha_pp (y INT)");
    compare(prod, preprod);

    const json report = ok("admin_schema_diff", {{"token", session_for("admin", "admin")}});
    const json expected = {
        {"current_env", "prod"},
        {"prod_schema", prod.name()},
        {"preprod_schema", preprod.name()},
        {"prod_tables", 2},
        {"preprod_tables", 2},
        {"table_diffs",
         {{{"kind", "missing_in_preprod"}, {"table", "zeta_prod"}},
          {{"kind", "missing_in_prod"}, {"table", "alpha_pp"}}}},
        {"column_diffs",
         {{{"kind", "type_mismatch"},
           {"table", "shared"},
           {"column", "id"},
           {"prod_type", "int(11)"},
           {"preprod_type", "bigint(20)"}},
          {{"kind", "missing_in_preprod"},
           {"table", "shared"},
           {"column", "only_prod"},
           {"prod_type", "int(11)"},
           {"preprod_type", nullptr}},
          {{"kind", "type_mismatch"},
           {"table", "shared"},
           {"column", "score"},
           {"prod_type", "int(5)"},
           {"preprod_type", "int(11)"}},
          {{"kind", "missing_in_prod"},
           {"table", "shared"},
           {"column", "only_pp"},
           {"prod_type", nullptr},
           {"preprod_type", "text"}}}},
        {"in_sync", false},
    };
    EXPECT_EQ(report, expected) << report.dump(2);
}

TEST_F(AdminEnvTest, SchemaDiffInSyncAndMissingPreprod) {
    test::TestDatabase prod("env_same_a", true), twin("env_same_b", true);
    for (auto* db : {&prod, &twin}) db->connect()->exec_text("CREATE TABLE t (id INT, label VARCHAR(5))");
    compare(prod, twin);
    const auto token = session_for("owner", "owner");
    json report = ok("admin_schema_diff", {{"token", token}});
    EXPECT_TRUE(report["in_sync"].get<bool>());
    EXPECT_TRUE(report["table_diffs"].empty());
    EXPECT_TRUE(report["column_diffs"].empty());

    backend_->runtime.states.find<EnvironmentSchemas>()->set(prod.name(), "qzt_no_such_schema");
    report = ok("admin_schema_diff", {{"token", token}});
    EXPECT_EQ(report["preprod_tables"], 0);
    EXPECT_EQ(report["table_diffs"], json::parse(R"([{"kind":"missing_in_preprod","table":"t"}])"));
    EXPECT_TRUE(report["column_diffs"].empty());
    EXPECT_FALSE(report["in_sync"].get<bool>());
}

// A client whose account holds rights on its own database only (as the
// operator's guide grants them): a pre-production schema it may not read is never
// reported as empty, the staff reads that the right is missing. A right on
// that schema, or on a pattern of names that covers it, lets the comparison
// through, a missing schema then counting no table.
TEST_F(AdminEnvTest, SchemaDiffSaysWhenTheAccountMayNotReadPreprod) {
    test::TestDatabase preprod("env_pp_rights", true);
    preprod.connect()->exec_text("CREATE TABLE t (id INT)");
    const auto prod = database().name();
    const auto user = fmt::format("qzt_client_{}", ::getpid());
    const auto account = "'" + user + "'@'%'";
    auto admin = database().connect();
    const auto staff = static_cast<std::int32_t>(
        admin
            ->exec("INSERT INTO users (username, email, password, staff_role) VALUES ('pp_admin', "
                   "'pp_admin@example.com', 'x', 'admin')")
            .last_insert_id);
    const auto refused = [](const std::string& schema) {
        return fmt::format(
            "Comparaison des schémas : le compte de la base n'a pas le droit SELECT sur la base « {} », "
            "accorde-le-lui pour comparer les schémas (voir le README).",
            schema);
    };
    struct Case {
        const char* what;
        std::string grant;  // beside the rights on its own database
        std::string preprod;
        json expected;  // the preprod's table count, or the error text
    };
    const Case cases[] = {
        {"no right on the preprod", "", preprod.name(), refused(preprod.name())},
        {"no right, preprod missing", "", "qzt_absent_pp_x", refused("qzt_absent_pp_x")},
        {"SELECT on the preprod", "GRANT SELECT ON `" + preprod.name() + "`.* TO " + account, preprod.name(), 1},
        {"SELECT on names covering a missing preprod", "GRANT SELECT ON `qzt\\_absent\\_pp%`.* TO " + account,
         "qzt_absent_pp_x", 0},
    };
    for (const auto& c : cases) {
        admin->exec_text("DROP USER IF EXISTS " + account);
        admin->exec_text("CREATE USER " + account + " IDENTIFIED BY 'client-pw'");
        admin->exec_text("GRANT ALL PRIVILEGES ON `" + prod + "`.* TO " + account);
        if (!c.grant.empty()) admin->exec_text(c.grant);
        auto options = db::parse_db_url(database().url());
        const auto url = fmt::format("mysql://{}:client-pw@{}:{}/{}", user, options.host, options.port, prod);
        Backend client([url] { return url; }, 1);
        const auto token = generate_session_token();
        insert_session(*client.runtime.states.find<SessionState>(), token, staff, "pp_admin");
        client.runtime.states.find<EnvironmentSchemas>()->set(prod, c.preprod);
        const auto r = test::call(client, "admin_schema_diff", {{"token", token}});
        if (c.expected.is_string()) {
            EXPECT_FALSE(r.ok) << c.what << ": " << r.value.dump();
            EXPECT_EQ(r.error(), c.expected.get<std::string>()) << c.what;
        } else {
            ASSERT_TRUE(r.ok) << c.what << ": " << r.error();
            EXPECT_EQ(r.value.at("preprod_tables"), c.expected) << c.what;
        }
    }
    admin->exec_text("DROP USER IF EXISTS " + account);
}

class TempDir {
public:
    TempDir() {
        path_ = fs::temp_directory_path() /
                ("qzn-preprod-" + std::to_string(::getpid()) + "-" + std::to_string(counter_++));
        fs::create_directories(path_);
    }
    ~TempDir() {
        std::error_code ec;
        fs::remove_all(path_, ec);
    }
    const fs::path& path() const { return path_; }
    fs::path touch(const fs::path& relative) const {
        const auto p = path_ / relative;
        fs::create_directories(p.parent_path());
        std::ofstream(p) << "#!/bin/sh\n";
        return p;
    }

private:
    static inline int counter_ = 0;
    fs::path path_;
};

std::string found_path(const std::variant<fs::path, std::string>& r) {
    return std::holds_alternative<fs::path>(r) ? std::get<fs::path>(r).string() : "error: " + std::get<std::string>(r);
}

TEST(PreprodBinaryPath, SearchOrder) {
    struct Case {
        const char* name;
        std::vector<std::string> files;  // created under the folder
        std::optional<std::string> env;  // relative to the folder when set
        std::string exe;
        std::string expected;  // relative to the folder
    };
    const Case cases[] = {
        {"sibling without extension", {"qu3nzo-preprod", "preprod/qu3nzo"}, std::nullopt, "qu3nzo", "qu3nzo-preprod"},
        {"sibling keeps the extension", {"qu3nzo-preprod.exe"}, std::nullopt, "qu3nzo.exe", "qu3nzo-preprod.exe"},
        {"preprod folder", {"preprod/qu3nzo.exe"}, std::nullopt, "qu3nzo.exe", "preprod/qu3nzo.exe"},
        {"variable wins", {"elsewhere/pp", "qu3nzo-preprod"}, "elsewhere/pp", "qu3nzo", "elsewhere/pp"},
        {"variable naming a folder is skipped", {"qu3nzo-preprod"}, "preprod-dir", "qu3nzo", "qu3nzo-preprod"},
    };
    for (const auto& c : cases) {
        TempDir dir;
        for (const auto& f : c.files) dir.touch(f);
        fs::create_directories(dir.path() / "preprod-dir");
        std::optional<std::string> env;
        if (c.env) env = (dir.path() / *c.env).string();
        EXPECT_EQ(found_path(preprod_binary_path(env, dir.path() / c.exe)), (dir.path() / c.expected).string())
            << c.name;
    }
}

TEST(PreprodBinaryPath, NotFoundListsTheTwoCandidates) {
    TempDir dir;
    const auto result = preprod_binary_path((dir.path() / "absent").string(), dir.path() / "qu3nzo");
    const auto folder = dir.path().string();
    EXPECT_EQ(found_path(result), "error: Binaire preprod introuvable. Cherché : " + folder + "/qu3nzo-preprod · " +
                                      folder +
                                      "/preprod/qu3nzo · Tu peux définir la variable d'env QZN_PREPROD_BIN vers le "
                                      "chemin absolu.");
}

// The program is launched by a double fork: it runs on by itself, is not
// our child (no zombie, nothing waiting for it), and a program that cannot
// run is reported.
TEST_F(AdminEnvTest, LaunchPreprodStartsTheProgram) {
    TempDir dir;
    const auto marker = dir.path() / "started";
    const auto program = dir.path() / "preprod-bin";
    std::ofstream(program) << "#!/bin/sh\necho $PPID > '" << marker.string() << ".tmp' && mv '" << marker.string()
                           << ".tmp' '" << marker.string() << "'\n";
    fs::permissions(program, fs::perms::owner_all);
    auto settings = Settings::from_environment();
    settings.preprod_bin = program.string();
    settings.preprod_bin_set = true;
    const std::string url = database().url();
    backend_ = std::make_unique<Backend>([url] { return url; }, 4, settings);

    const json answer = ok("admin_launch_preprod", {{"token", session_for("superadmin", "super_admin")}});
    EXPECT_EQ(answer, json({{"launched_path", program.string()}}));
    ASSERT_TRUE(qzn::test::poll_until([&] { return fs::exists(marker); }, std::chrono::seconds(5),
                                      std::chrono::milliseconds(50)));
    std::ifstream parent_file(marker);
    pid_t parent = 0;
    parent_file >> parent;
    EXPECT_NE(parent, ::getpid());
    EXPECT_EQ(::waitpid(-1, nullptr, WNOHANG), -1);
    EXPECT_EQ(errno, ECHILD);

    // A file that cannot be executed is reported, not launched.
    fs::permissions(program, fs::perms::owner_read | fs::perms::owner_write);
    const auto error = err("admin_launch_preprod", {{"token", session_for("superadmin", "super_admin")}});
    EXPECT_EQ(error, "spawn preprod (" + program.string() + "): Permission denied");
    EXPECT_EQ(::waitpid(-1, nullptr, WNOHANG), -1);
}

}  // namespace
}  // namespace qzn
