// The local model server's commands through the dispatch, against a
// loopback stand-in of its API: the status probe, the model list, the pull
// with its progress events and error wording, the deletion, and the
// installation with and without an `ollama` program on PATH.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <limits>
#include <thread>

#include "ai/ai_providers.hpp"
#include "ai/local_server.hpp"
#include "ai_media_support.hpp"
#include "support/free_port.hpp"
#include "support/seed.hpp"
#include "support/stand_in_programs.hpp"

namespace qzn {
namespace {

namespace fs = std::filesystem;

// Drives the local server's commands against routes set by each test, and keeps the "ollama-"
// events they emit as text.
class LocalServerTest : public test::AiMediaTest {
protected:
    // The base SetUp comes first, since the listener is attached to the backend_ it provides.
    void SetUp() override {
        AiMediaTest::SetUp();
        listen_events();
    }
    // Kept apart from SetUp because server_gone calls it again after changing the address, so that
    // events are recorded from the backend_ in place from then on.
    void listen_events() {
        backend_->runtime.events.listen([this](std::string_view event, const json& payload) {
            if (!event.starts_with("ollama-")) return;
            std::lock_guard guard(events_mutex_);
            // The payload is kept as JSON text, so a plain string shows its quotes: the final
            // event reads ollama-pull-done "qwen2.5:1.5b".
            events_.push_back(std::string(event) + " " + payload.dump());
        });
    }
    // Returns a copy and leaves the list as it is. A test that runs several pulls has to clear
    // events_ between them.
    std::vector<std::string> events() {
        std::lock_guard guard(events_mutex_);
        return events_;
    }
    // Points the client at a port nothing listens on.
    void server_gone() {
        // Asks for a free port and starts nothing on it, so that connections to it are refused.
        use_ollama_at("http://127.0.0.1:" + std::to_string(test::free_tcp_port()));
        listen_events();
    }

    std::mutex events_mutex_;
    std::vector<std::string> events_;
};

// Separates three outcomes: a server that answers, one that is reported as not running, and a
// reply that makes the command itself fail.
TEST_F(LocalServerTest, StatusProbe) {
    struct Case {
        test::HttpAnswer answer;
        std::string expected;  // the answer's JSON, or "fails"
    };
    // An HTTP error is still a successful command with running set to false; a code without a
    // standard name, such as 599, gets a substitute text. A version that is not a string becomes
    // null while running stays true. A 200 body that is not JSON fails the command.
    const Case cases[] = {
        {{200, R"({"version":"0.5.7"})"}, R"({"running":true,"version":"0.5.7","error":null})"},
        {{200, R"({"version":5})"}, R"({"running":true,"version":null,"error":null})"},
        {{500, "boom"}, R"({"running":false,"version":null,"error":"HTTP 500 Internal Server Error"})"},
        {{404, "{}"}, R"({"running":false,"version":null,"error":"HTTP 404 Not Found"})"},
        {{599, "{}"}, R"({"running":false,"version":null,"error":"HTTP 599 <unknown status code>"})"},
        {{200, "<html>"}, "fails"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.answer.body);
        route("/api/version", c.answer);
        const auto r = call("ollama_status");
        if (c.expected == "fails") {
            ASSERT_FALSE(r.ok);
            EXPECT_FALSE(r.error().empty());
        } else {
            ASSERT_TRUE(r.ok) << r.error();
            // Comparing the text instead of the parsed value also pins the order of the keys.
            EXPECT_EQ(r.value.dump(), c.expected);
        }
    }
    // An unreachable server is an answer and not a failure, which ok() checks. The error text
    // comes from the failed connection, so it just has to be present.
    server_gone();
    const auto gone = ok("ollama_status");
    EXPECT_EQ(gone["running"], false);
    EXPECT_TRUE(gone["version"].is_null());
    ASSERT_TRUE(gone["error"].is_string());
    EXPECT_FALSE(gone["error"].get<std::string>().empty());
}

// Calls the listing function directly with a routine context, because its exceptions are part of
// what is checked.
TEST_F(LocalServerTest, ModelList) {
    auto ctx = test::routine_ctx(*backend_);
    struct Case {
        test::HttpAnswer answer;
        std::vector<std::string> names;
    };
    // Entries whose name is missing or not a string are skipped, and the rest keep their order. An
    // HTTP error, or "models" given as an object, yields an empty list and no exception.
    const Case cases[] = {
        {{200, R"({"models":[{"name":"qwen2.5:1.5b"},{"size":3},{"name":7},{"name":"llama3:8b"}]})"},
         {"qwen2.5:1.5b", "llama3:8b"}},
        {{404, R"({"error":"no"})"}, {}},
        {{200, R"({"models":{}})"}, {}},
    };
    for (const auto& c : cases) {
        route("/api/tags", c.answer);
        EXPECT_EQ(list_ollama_models(ctx), c.names);
    }
    route("/api/tags", {200, "nope"});
    // The failure has to be a CommandError with an empty text. ADD_FAILURE marks the case where
    // nothing is thrown, and an exception of another type would also fail the test.
    try {
        list_ollama_models(ctx);
        ADD_FAILURE() << "a body that is not JSON must fail";
    } catch (const CommandError& e) {
        EXPECT_STREQ(e.what(), "");
    }
    server_gone();
    // A new context is made after the address has changed; the earlier one was created for the
    // server that used to answer.
    auto gone_ctx = test::routine_ctx(*backend_);
    try {
        list_ollama_models(gone_ctx);
        ADD_FAILURE() << "no server must fail";
    } catch (const CommandError& e) {
        EXPECT_STREQ(e.what(), "");
    }
}

TEST_F(LocalServerTest, PullRelaysProgressCutAnywhere) {
    // Pieces cut inside a line and inside the two bytes of "é"; a line that is
    // not JSON and an empty one are skipped; the last line has no line feed.
    test::HttpAnswer stream{200, ""};
    // No length is announced, so the client cannot know in advance how much of the stream is still
    // to come.
    stream.no_length = true;
    // The letter "c" is written as \x63 because it is itself a hexadecimal digit: placed directly
    // after \xA9 it would be read as part of that escape. The second piece starts in the middle of
    // an "é" and the third in the middle of the word "status".
    stream.pieces = {"{\"status\":\"pulling manifest\"}\n{\"status\":\"t\xC3",
                     "\xA9l\xC3\xA9\x63hargement\",\"completed\":500,\"total\":1000}\r\n\nnot json\n{\"sta",
                     "tus\":\"verifying\",\"completed\":1500,\"total\":1000}\n{\"status\":\"x\",\"completed\":-4,"
                     "\"total\":0}\n{\"status\":\"success\"}"};
    stream.piece_gap = std::chrono::milliseconds(20);
    route("/api/pull", stream);
    // The name is trimmed once for every use: the request body and all the events carry it without
    // the blanks.
    EXPECT_TRUE(ok("ollama_pull_model", {{"name", "  qwen2.5:1.5b "}}).is_null());
    EXPECT_EQ(last_body(), R"({"name":"qwen2.5:1.5b","stream":true})");
    EXPECT_NE(last_head().find("POST /api/pull "), std::string::npos);
    // Progress is 500 of 1000, so 50 percent; 1500 of 1000 is held at 100, a negative count
    // becomes 0, and a total of 0 gives 0 percent. The last record, "success", has no line feed
    // and yields no progress event, yet the done event still follows.
    const std::vector<std::string> expected = {
        R"(ollama-pull-progress {"model":"qwen2.5:1.5b","status":"pulling manifest","completed":0,"total":0,"percent":0})",
        "ollama-pull-progress "
        "{\"model\":\"qwen2.5:1.5b\",\"status\":\"t\xC3\xA9l\xC3\xA9\x63hargement\",\"completed\":500,"
        "\"total\":1000,\"percent\":50}",
        R"(ollama-pull-progress {"model":"qwen2.5:1.5b","status":"verifying","completed":1500,"total":1000,"percent":100})",
        R"(ollama-pull-progress {"model":"qwen2.5:1.5b","status":"x","completed":0,"total":0,"percent":0})",
        R"(ollama-pull-done "qwen2.5:1.5b")",
    };
    EXPECT_EQ(events(), expected);
}

// Each row is a pull that must fail with a readable message. Errors arrive in two ways: as the
// HTTP status of the reply, or as an "error" line inside a stream that began with 200.
TEST_F(LocalServerTest, PullFailures) {
    const std::string registry_404 =
        "Le registre Ollama (ollama.com) est temporairement indisponible (HTTP 404). Ce n'est pas un problème chez "
        "toi — réessaie dans 1-2 minutes, ou essaie un autre modèle dans la liste.";
    struct Case {
        test::HttpAnswer answer;
        std::string expected;
        bool progress_before;  // one progress event comes first
    };
    // An HTML body or a 500 is blamed on the registry, even when the text says "manifest not
    // found". Errors found inside the stream are worded with status 0, hence "HTTP 0". In the row
    // with three lines the first gives a progress event, the error ends the pull, and the "late"
    // line after it is not relayed.
    const Case cases[] = {
        {{404, "  <!DOCTYPE html><p>x</p>"}, registry_404, false},
        {{404, R"({"error":"pull model manifest: file does not exist"})"},
         R"(Téléchargement de « m:1 » impossible : {"error":"pull model manifest: file does not exist"})",
         false},
        {{500, "manifest not found"},
         "Le registre Ollama (ollama.com) est temporairement indisponible (HTTP 500). Ce n'est pas un problème chez "
         "toi — réessaie dans 1-2 minutes, ou essaie un autre modèle dans la liste.",
         false},
        {{200, "{\"status\":\"pulling\"}\n{\"error\":\"manifest for m:1 not found\"}\n{\"status\":\"late\"}\n"},
         "Le modèle « m:1 » n'existe pas dans le registre Ollama. Vérifie son nom (ex : qwen2.5:1.5b) ou choisis-en "
         "un autre dans la liste.",
         true},
        {{200, "{\"error\":\"<html>gateway</html>\"}\n"},
         "Le registre Ollama (ollama.com) est temporairement indisponible (HTTP 0). Ce n'est pas un problème chez toi "
         "— réessaie dans 1-2 minutes, ou essaie un autre modèle dans la liste.",
         false},
        {{200, "{\"error\":\"write: no space left on device\"}\n"},
         "Espace disque insuffisant pour télécharger « m:1 ». Libère de l'espace et réessaie.",
         false},
        {{200, "{\"error\":\"dial tcp: connection refused\"}\n"},
         "Connexion réseau perdue pendant le téléchargement de « m:1 ». Vérifie ta connexion et réessaie.",
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.answer.body);
        route("/api/pull", c.answer);
        {
            // The listener writes to the same list, so clearing it takes the lock too. Without the
            // clearing, events from earlier rows would be counted here.
            std::lock_guard guard(events_mutex_);
            events_.clear();
        }
        EXPECT_EQ(err("ollama_pull_model", {{"name", "m:1"}}), c.expected);
        const auto seen = events();
        EXPECT_EQ(seen.size(), c.progress_before ? 1U : 0U);
        for (const auto& e : seen) EXPECT_TRUE(e.starts_with("ollama-pull-progress ")) << e;
    }
}

// Tells apart a transfer that breaks, a name that is refused, and a server that cannot be reached;
// each has its own kind of message.
TEST_F(LocalServerTest, PullBrokenOffAndRefusedNames) {
    // A body announced longer than it is: the transfer breaks off mid-stream.
    test::HttpAnswer cut{200, "{\"status\":\"pulling\"}\n{\"status\":\"half"};
    cut.announced_length = 4096;
    route("/api/pull", cut);
    const auto broken = err("ollama_pull_model", {{"name", "m"}});
    EXPECT_FALSE(broken.empty());
    // "Ollama inaccessible" is kept for a server that could not be contacted. Here the connection
    // worked and broke later, so that wording would mislead.
    EXPECT_FALSE(broken.starts_with("Ollama inaccessible")) << broken;
    // The complete first line was relayed as progress, while the half line at the break gave no
    // event.
    EXPECT_EQ(events().size(), 1U);
    // Remembers the number of requests so far, to show that a name left empty after trimming is
    // refused without contacting the server.
    const int before = requests();
    EXPECT_EQ(err("ollama_pull_model", {{"name", " \t "}}), "Nom de modèle vide.");
    EXPECT_EQ(err("ollama_delete_model", {{"name", ""}}), "Nom de modèle vide.");
    EXPECT_EQ(requests(), before);
    EXPECT_FALSE(call("ollama_pull_model", {{"name", 3}}).ok);
    server_gone();
    EXPECT_TRUE(err("ollama_pull_model", {{"name", "m"}}).starts_with("Ollama inaccessible : "));
    EXPECT_TRUE(err("ollama_delete_model", {{"name", "m"}}).starts_with("Ollama inaccessible : "));
}

// Covers the trimmed name, the DELETE method with a JSON body, and the wording of a refusal.
TEST_F(LocalServerTest, Delete) {
    route("/api/delete", {200, ""});
    EXPECT_TRUE(ok("ollama_delete_model", {{"name", " llama3:8b "}}).is_null());
    EXPECT_EQ(last_body(), R"({"name":"llama3:8b"})");
    const auto head = last_head();
    EXPECT_TRUE(head.starts_with("DELETE /api/delete ")) << head;
    EXPECT_NE(head.find("Content-Type: application/json"), std::string::npos);
    route("/api/delete", {404, R"({"error":"model 'llama3:8b' not found"})"});
    // Unlike the pull, the deletion does not interpret the server's reply: the body is quoted as
    // it came, behind a fixed prefix.
    EXPECT_EQ(err("ollama_delete_model", {{"name", "llama3:8b"}}),
              R"(Erreur Ollama delete : {"error":"model 'llama3:8b' not found"})");
}

TEST_F(LocalServerTest, InstallRunningServerStartsNothing) {
    test::StandInPrograms programs(test::StandInPrograms::Place::Only);
    const auto marker = programs.folder() / "started";
    programs.add("ollama", ": > '" + marker.string() + "'");
    route("/api/version", {200, R"({"version":"0.5.7"})"});
    EXPECT_EQ(ok("ollama_install"), "Ollama est déjà installé et lancé.");
    // A program started by mistake would need a moment to create its file; checking at once could
    // miss it.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_FALSE(fs::exists(marker));
}

// No "ollama" program is added and no server answers, so the command can neither use nor start
// one, and has to explain what to do.
TEST_F(LocalServerTest, InstallWithoutTheProgramTellsWhereToGetIt) {
    test::StandInPrograms programs(test::StandInPrograms::Place::Only);
    server_gone();
    EXPECT_EQ(err("ollama_install"),
              "Ollama n'est pas installé : installe-le depuis son site (absent des paquets Debian), puis réessaie.");
}

TEST_F(LocalServerTest, InstallStartsAnInstalledServer) {
    // The stand-in `ollama serve` brings the stand-in API up on the address
    // the client probes; nothing listens there before.
    test::StandInPrograms programs(test::StandInPrograms::Place::Only);
    const auto marker = programs.folder() / "serving";
    // The marker is created just when the first argument is "serve", so starting the program in
    // another way would not bring the server up.
    programs.add("ollama", "[ \"$1\" = serve ] && : > '" + marker.string() + "'");
    const int port = test::free_tcp_port();
    // The client is given the address before anything listens there; the thread below opens that
    // same port once the marker appears.
    use_ollama_at("http://127.0.0.1:" + std::to_string(port));
    std::unique_ptr<test::RouteHttpServer> server;
    // Lets the waiting thread finish when the program was never started. Without it, join() would
    // wait forever for a marker that does not come.
    std::atomic<bool> stop{false};
    std::thread starter([&] {
        while (!stop && !fs::exists(marker)) std::this_thread::sleep_for(std::chrono::milliseconds(20));
        if (stop) return;
        // Built on the helper thread, but read by the test after join(), so the pointer needs no
        // lock.
        server = std::make_unique<test::RouteHttpServer>(
            [](const std::string&) {
                return test::HttpAnswer{200, R"({"version":"0.5.7"})"};
            },
            "127.0.0.1", port);
    });
    // EXPECT is needed here and not ASSERT: returning early would destroy a thread that has not
    // been joined, which ends the whole test program.
    EXPECT_EQ(ok("ollama_install"),
              "Ollama était déjà installé — je l'ai démarré. Télécharge un modèle léger (~1 Go).");
    // The flag must be set before join(), otherwise a thread still waiting for the marker would
    // never return.
    stop = true;
    starter.join();
    ASSERT_TRUE(server);
    // A single request is expected: attempts made before the server listened never reached it, and
    // the first answer ends the probing.
    EXPECT_EQ(server->requests(), 1);
}

// The program is present and exits without an error, but no server comes up. The user gets the
// same message as when nothing is installed.
TEST_F(LocalServerTest, InstallStartedServerThatNeverAnswers) {
    test::StandInPrograms programs(test::StandInPrograms::Place::Only);
    programs.add("ollama", "exit 0");
    server_gone();
    EXPECT_EQ(err("ollama_install"),
              "Ollama n'est pas installé : installe-le depuis son site (absent des paquets Debian), puis réessaie.");
}

// Checks the choice of message on its own, from a status and a text, without a server.
TEST(PullWording, Rules) {
    // Each "é" takes 2 bytes, so this text tells a limit in characters from one in bytes.
    const std::string long_text = test::repeat_text("é", 300);
    struct Case {
        std::uint16_t status;
        std::string text;
        std::string expected;
    };
    // Keywords are found whatever their case, as in "DISK" and "Timed Out". The word manifest
    // alone does not mean a missing model: "file does not exist" keeps the general message. That
    // message quotes at most 200 characters, so the text of 300 loses its last 100 and no
    // character is cut in half.
    const Case cases[] = {
        {0, "pull model manifest: file does not exist",
         "Téléchargement de « m » impossible : pull model manifest: file does not exist"},
        {404, "Manifest 404",
         "Le modèle « m » n'existe pas dans le registre Ollama. Vérifie son nom (ex : "
         "qwen2.5:1.5b) ou choisis-en un autre dans la liste."},
        {0, "DISK quota", "Espace disque insuffisant pour télécharger « m ». Libère de l'espace et réessaie."},
        {0, "i/o Timed Out",
         "Connexion réseau perdue pendant le téléchargement de « m ». Vérifie ta connexion et "
         "réessaie."},
        {0, long_text, "Téléchargement de « m » impossible : " + test::repeat_text("é", 200)},
    };
    for (const auto& c : cases) EXPECT_EQ(describe_pull_error(c.status, c.text, "m"), c.expected);
}

TEST(PullWording, Percent) {
    // The largest 64-bit value tests the multiplication by 100, which cannot fit in the type.
    constexpr auto kMax = std::numeric_limits<std::uint64_t>::max();
    // The result is rounded down, so 999 of 1000 gives 99 and not 100. With both values at the
    // maximum the expected 1 matches a product held at the maximum and then divided by it; a
    // product that wrapped around would give 0. Half the maximum over 10 is huge and ends at the
    // cap of 100.
    const std::tuple<std::uint64_t, std::uint64_t, std::uint32_t> cases[] = {
        {500, 1000, 50}, {1500, 1000, 100}, {7, 0, 0}, {999, 1000, 99}, {kMax, kMax, 1}, {kMax / 2, 10, 100},
    };
    for (const auto& [completed, total, percent] : cases) EXPECT_EQ(pull_percent(completed, total), percent);
}

}  // namespace
}  // namespace qzn
