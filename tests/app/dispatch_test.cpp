/*
 * Drives the command dispatcher from a call's arrival to its reply, with most tests binding small
 * handlers to real registry names. A call whose name is listed is taken and gets its reply through
 * the callback it carries; a call with an unlisted name is handed back unanswered. Handlers are
 * plain functions in constexpr tables, so what a test wants from them travels through file-level
 * globals set before the dispatch. The tests that own a dispatcher shut it down before their
 * locals go, because callbacks running on its workers write into those locals. The last test skips
 * the queue and runs bound commands directly.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "app/modules.hpp"
#include "core/binding.hpp"
#include "core/db_steps.hpp"
#include "core/texts.hpp"
#include "support/call.hpp"
#include "support/slow_factor.hpp"

namespace qzn {
namespace {

// A back end that never reaches a database.
std::unique_ptr<Backend> offline_backend() {
    // The URL points at port 1 of the loopback address, so a command that did try the database
    // would fail instead of reaching a real server.
    return std::make_unique<Backend>([] { return std::string("mysql://nobody@127.0.0.1:1/none"); }, 2);
}

TEST(Dispatch, GreetAnswersBeforeDispatchReturns) {
    auto backend = offline_backend();
    bool answered = false;
    Reply reply;
    // The callback writes plain locals without a lock. That holds only because `greet` is answered
    // on the calling thread before `invoke_handler` returns, which is what this test pins.
    CommandCall c{"greet", Payload::from_json({{"name", "Ana"}}), [&](Reply r) {
                      answered = true;
                      reply = std::move(r);
                  }};
    // The returned `true` says only that the name was taken; whether the command succeeded is told
    // by `reply.ok`.
    EXPECT_TRUE(backend->dispatcher.invoke_handler(std::move(c)));
    EXPECT_TRUE(answered);
    EXPECT_TRUE(reply.ok);
    // The body is JSON text, so a string answer arrives with its quotes and has to be parsed
    // before it is compared.
    EXPECT_EQ(json::parse(reply.body), "Hello, Ana! Welcome to Qu3nzo.");
}

TEST(Dispatch, ArgumentErrorsOfGreet) {
    auto backend = offline_backend();
    // A missing key and null arguments give the same sentence, while a key that is present but
    // null gets another. An empty name is a valid string and is greeted as it stands.
    struct Case {
        json args;
        bool ok;
        std::string text;
    } cases[] = {
        {json::object(), false, "invalid args `name` for command `greet`: command greet missing required key name"},
        {{{"name", 5}}, false, "invalid args `name` for command `greet`: invalid type: integer `5`, expected a string"},
        {{{"name", nullptr}}, false, "invalid args `name` for command `greet`: invalid type: null, expected a value"},
        {nullptr, false, "invalid args `name` for command `greet`: command greet missing required key name"},
        {{{"name", ""}}, true, "Hello, ! Welcome to Qu3nzo."},
    };
    for (const auto& c : cases) {
        auto r = test::call(*backend, "greet", c.args);
        // `found` and `ok` are separate: a call with bad arguments still counts as found, and its
        // failure comes as an ordinary reply.
        EXPECT_TRUE(r.found);
        EXPECT_EQ(r.ok, c.ok) << c.args.dump();
        EXPECT_EQ(r.value, c.text) << c.args.dump();
    }
}

TEST(Dispatch, ByteBodyFailsEveryJsonArgument) {
    auto backend = offline_backend();
    std::promise<Reply> p;
    CommandCall c{"greet", Payload::from_bytes({1, 2, 3}), [&](Reply r) { p.set_value(std::move(r)); }};
    // A byte body does not stop the call from being taken. The failure appears once `greet` asks
    // for `name`, and its text tells the byte body apart from a key that is merely absent.
    ASSERT_TRUE(backend->dispatcher.invoke_handler(std::move(c)));
    Reply r = p.get_future().get();
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(json::parse(r.body),
              "invalid args `name` for command `greet`: command greet expected a value for key name but the call "
              "carried a byte body");
}

TEST(Dispatch, UnknownNamesAreReleasedUnanswered) {
    auto backend = offline_backend();
    // Near misses of `greet` (a capital, a trailing space, one letter less, one more) show that
    // names are matched whole, with no trimming or case folding. The empty name, a long one and a
    // plugin-style one are refused in the same way.
    for (std::string name : std::initializer_list<std::string>{"Greet", "greet ", "gree", "greets", "",
                                                               std::string(40, 'x'), "plugin:app|version"}) {
        bool answered = false;
        CommandCall c{name, Payload::from_json(json::object()), [&](Reply) { answered = true; }};
        // After `false` the callback has not run, so whoever made the call still has to deal with
        // it.
        EXPECT_FALSE(backend->dispatcher.invoke_handler(std::move(c))) << name;
        EXPECT_FALSE(answered) << name;
    }
}

TEST(Dispatch, ListedCommandWithoutHandlerNamesItself) {
    // A dispatcher given no module: every listed name is known but unbound.
    Runtime runtime([] { return std::string(); });
    // The name is in the registry though no module binds it, so the call is taken and answered
    // with an error; an unlisted name would have been handed back.
    Dispatcher dispatcher(runtime, bind_commands({}), 2);
    std::promise<Reply> answer;
    EXPECT_TRUE(dispatcher.invoke_handler({"palworld_player_inventory", Payload::from_json(json::object()),
                                           [&](Reply r) { answer.set_value(std::move(r)); }}));
    Reply r = answer.get_future().get();
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(json::parse(r.body), not_built_text("palworld_player_inventory"));
    dispatcher.shutdown();
}

// Test handlers bound to real registry names.
std::promise<void>* g_release = nullptr;
// Holds its worker until the test fulfils the promise behind `g_release`. That promise must be set
// up before the dispatch and must outlive the wait.
json blocking_status(Ctx&, const Args&) {
    // A promise gives its future once, so each call of this handler needs a fresh promise; a
    // second `get_future` on the same one throws.
    g_release->get_future().wait();
    return "done";
}
// Throws an exception that is not a command error. The reply must then be the generic internal
// sentence with the command's name, without the word "boom".
json throwing_send(Ctx&, const Args&) {
    throw std::runtime_error("boom");
}
// The counterpart of `throwing_send`: a sentence given to `fail` is meant for the user and reaches
// the reply unchanged.
json failing_connect(Ctx&, const Args&) {
    fail("Texte d'erreur.");
}
json echo_disconnect(Ctx& ctx, const Args& a) {
    return ctx.command();
}
// The type is local to this function, so no runtime can hold a state of it and the lookup has to
// fail. The return after it only satisfies the signature.
json missing_state(Ctx& ctx, const Args&) {
    struct NeverRegistered {};
    ctx.state<NeverRegistered>();
    return nullptr;
}

TEST(Dispatch, AsynchronousCommandRunsAfterDispatchReturns) {
    Runtime runtime([] { return std::string(); });
    // Static storage is needed here: a constexpr descriptor can refer to another object only if
    // that object's address is a constant, which the address of an automatic array is not.
    static constexpr CommandBinding kTable[] = {{"ws_status", blocking_status}};
    static constexpr ModuleDescriptor kModule{"test", kTable};
    const ModuleDescriptor* const modules[] = {&kModule};
    Dispatcher dispatcher(runtime, bind_commands(modules), 2);
    std::promise<void> release;
    // Set before the call is dispatched, since a worker may enter `blocking_status` at once and
    // dereference the pointer.
    g_release = &release;
    std::promise<Reply> answer;
    CommandCall c{"ws_status", Payload::from_json(json::object()), [&](Reply r) { answer.set_value(std::move(r)); }};
    EXPECT_TRUE(dispatcher.invoke_handler(std::move(c)));
    auto future = answer.get_future();
    // The handler is still blocked, so the wait has to time out. Had the command run inside
    // `invoke_handler`, the test would never get here, because the release comes only afterwards.
    EXPECT_EQ(future.wait_for(std::chrono::milliseconds(50)), std::future_status::timeout);
    release.set_value();
    EXPECT_EQ(json::parse(future.get().body), "done");
    // `answer` is declared after the dispatcher and so is destroyed before it. Shutting down here
    // ends the workers' use of the callback while the promise still exists.
    dispatcher.shutdown();
}

TEST(Dispatch, FailuresStayWithTheirCall) {
    Runtime runtime([] { return std::string(); });
    // Binding refuses unlisted names, so the test borrows real ones; the handlers have nothing to
    // do with what those commands do in the application.
    static constexpr CommandBinding kTable[] = {{"ws_send", throwing_send},
                                                {"ws_connect", failing_connect},
                                                {"ws_disconnect", echo_disconnect},
                                                {"app_quit", missing_state}};
    static constexpr ModuleDescriptor kModule{"test", kTable};
    const ModuleDescriptor* const modules[] = {&kModule};
    Dispatcher dispatcher(runtime, bind_commands(modules), 2);
    // Sends one call and blocks until its reply. The wait also keeps the local promise in place
    // until the callback has set it, so calls made through this helper never overlap.
    auto send = [&](std::string name) {
        std::promise<Reply> p;
        auto f = p.get_future();
        dispatcher.invoke_handler(
            {name, Payload::from_json(json::object()), [&](Reply r) { p.set_value(std::move(r)); }});
        return f.get();
    };
    Reply thrown = send("ws_send");
    EXPECT_FALSE(thrown.ok);
    EXPECT_EQ(json::parse(thrown.body), "Erreur interne de la commande ws_send");
    Reply failed = send("ws_connect");
    EXPECT_FALSE(failed.ok);
    EXPECT_EQ(json::parse(failed.body), "Texte d'erreur.");
    Reply state = send("app_quit");
    EXPECT_FALSE(state.ok);
    // Only the part that names the command is compared; the rest of the sentence is left free.
    EXPECT_NE(json::parse(state.body).get<std::string>().find("on command `app_quit`"), std::string::npos);
    // Three failed calls have gone through the same dispatcher by now. A normal answer here shows
    // that an exception does not cost the pool a worker or leak into the next call.
    Reply fine = send("ws_disconnect");
    EXPECT_TRUE(fine.ok);
    EXPECT_EQ(json::parse(fine.body), "ws_disconnect");
    dispatcher.shutdown();
}

// A failure a command let through with the server's own words: as the
// database's error, or inside the step's sentence.
struct ServerWords {
    // Chooses the route: true throws a `DbError` with `text` and `code`, false passes `text` to
    // `fail`, in which case `code` is not used.
    bool as_db_error = true;
    std::string text;
    unsigned code = 0;
};
// Written by the test thread and read by a worker without a lock. The test waits for each reply
// before the next write, so the two never meet.
ServerWords g_server_words;
json failing_with_server_words(Ctx&, const Args&) {
    if (g_server_words.as_db_error) throw db::DbError(g_server_words.text, g_server_words.code);
    fail(g_server_words.text);
}

// The server's refusals that reach the dispatcher answer a French sentence
// naming the argument where the refusal tells it: a value outside a column's
// list, a text the server could not read as a number or a date, and a write
// that met a unique key, named from the key or from the value it quotes.
TEST(Dispatch, ServerRefusalsAnswerInFrenchNamingTheArgument) {
    Runtime runtime([] { return std::string(); });
    static constexpr CommandBinding kTable[] = {{"ws_connect", failing_with_server_words}};
    static constexpr ModuleDescriptor kModule{"test", kTable};
    const ModuleDescriptor* const modules[] = {&kModule};
    Dispatcher dispatcher(runtime, bind_commands(modules), 2);
    struct Case {
        json args;
        ServerWords thrown;
        const char* expected;
    };
    // The slug sits one level down, inside `input`, so the search for the argument has to look
    // into nested objects. The title differs from it only by its capital and must not be named in
    // its place.
    const json slug_input = {{"token", "t"}, {"input", {{"title", "Guide"}, {"slug", "guide"}}}};
    // Column `profile_visibility` has to be matched with the argument `profileVisibility`. For
    // '7x' no argument holds the value, so the sentence names no field. 'G1-Modo' is made of two
    // arguments and the reply names `name`; in '7-5' the 5 equals `postId`, but 7 belongs to no
    // argument, and the reply stays general.
    const Case cases[] = {
        {{{"token", "t"}, {"status", "ouvert"}},
         {true, "Data truncated for column 'status' at row 1", 1265},
         "Le champ « status » a une valeur non reconnue."},
        {{{"token", "t"}, {"profileVisibility", "tous"}},
         {false, "UPDATE privacy: Data truncated for column 'profile_visibility' at row 1"},
         "Le champ « profileVisibility » a une valeur non reconnue."},
        {{{"token", "t"}, {"partyId", "douze"}},
         {true, "Truncated incorrect DOUBLE value: 'douze'", 1292},
         "Le champ « partyId » n'est pas un nombre valide."},
        {{{"token", "t"}, {"startAt", "demain"}},
         {false, "SELECT events: Truncated incorrect datetime value: 'demain'"},
         "Le champ « startAt » n'est pas une date valide."},
        {{{"token", "t"}},
         {true, "Truncated incorrect INTEGER value: '7x'", 1292},
         "Une des valeurs envoyées n'est pas un nombre valide."},
        {slug_input,
         {true, "Duplicate entry 'guide' for key 'uk_slug'", 1062},
         "La valeur du champ « slug » existe déjà."},
        {{{"token", "t"}, {"groupId", "G1"}, {"name", "Modo"}},
         {false, "Erreur création rôle : Duplicate entry 'G1-Modo' for key 'uniq_gcr_group_name'"},
         "La valeur du champ « name » existe déjà."},
        {{{"token", "t"}, {"code", "ABCDEF1234"}},
         {true, "Duplicate entry 'ABCDEF1234' for key 'PRIMARY'", 1062},
         "La valeur du champ « code » existe déjà."},
        {{{"token", "t"}, {"postId", 5}},
         {true, "Duplicate entry '7-5' for key 'PRIMARY'", 1062},
         "Cette entrée existe déjà."},
    };
    for (const auto& c : cases) {
        g_server_words = c.thrown;
        // A promise can be set once, so each case has its own; `get` below waits for the callback
        // before the promise leaves scope.
        std::promise<Reply> answer;
        dispatcher.invoke_handler(
            {"ws_connect", Payload::from_json(c.args), [&](Reply r) { answer.set_value(std::move(r)); }});
        const auto reply = answer.get_future().get();
        EXPECT_FALSE(reply.ok) << c.thrown.text;
        EXPECT_EQ(json::parse(reply.body), c.expected) << c.thrown.text;
    }
    dispatcher.shutdown();
}

// A failure names the text it was written from, so that the front end reads
// that entry of its tables rather than guessing it from the sentence; a
// sentence written whole is its own key and the reply adds nothing.
int g_failure = 0;
// Fails in the way `g_failure` selects. Every branch throws, so no case falls through into the
// next one.
json failing_in_many_ways(Ctx&, const Args&) {
    switch (g_failure) {
        case 0: fail("Lobby plein.");
        // The inserted text is itself a full sentence. The key must come from the template with
        // its placeholder, not from the sentence put into it.
        case 1: fail("Le slug « {} » est déjà utilisé.", "Accès refusé : staff Qu3nzo requis.");
        // The step's text ends with a space and the error is joined after a colon, giving "Erreur
        // lecture groupe : boom" and the key of "Erreur lecture groupe : {}".
        case 2: return db_step("Erreur lecture groupe ", []() -> json { throw db::DbError("boom"); });
        // A `DbError` that no step wrapped gets the general database sentence from the dispatcher,
        // and with it that sentence's key.
        case 3: throw db::DbError("boom");
        default: throw CommandError(std::string("Texte ") + "composé.");
    }
}

TEST(Dispatch, FailuresCarryTheKeyOfTheTextTheyWereWrittenFrom) {
    Runtime runtime([] { return std::string(); });
    static constexpr CommandBinding kTable[] = {{"ws_connect", failing_in_many_ways}};
    static constexpr ModuleDescriptor kModule{"test", kTable};
    const ModuleDescriptor* const modules[] = {&kModule};
    Dispatcher dispatcher(runtime, bind_commands(modules), 2);
    struct Case {
        const char* sentence;
        // Empty when the sentence was written whole, since such a sentence serves as its own key.
        std::string key;
    };
    const Case cases[] = {
        {"Lobby plein.", ""},
        {"Le slug « Accès refusé : staff Qu3nzo requis. » est déjà utilisé.",
         refusal_key("Le slug « {} » est déjà utilisé.")},
        {"Erreur lecture groupe : boom", refusal_key("Erreur lecture groupe : {}")},
        {"Erreur base de données : boom", refusal_key("Erreur base de données : {}")},
        {"Texte composé.", ""},
    };
    // The index is both the row of `cases` and the branch taken in `failing_in_many_ways`, so rows
    // and branches must stay in the same order. Row 4 has no branch of its own and lands in the
    // default.
    for (int i = 0; i < static_cast<int>(std::size(cases)); ++i) {
        g_failure = i;
        std::promise<Reply> answer;
        dispatcher.invoke_handler(
            {"ws_connect", Payload::from_json(json{{"token", "t"}}), [&](Reply r) { answer.set_value(std::move(r)); }});
        const auto reply = answer.get_future().get();
        EXPECT_FALSE(reply.ok) << i;
        EXPECT_EQ(json::parse(reply.body), cases[i].sentence) << i;
        EXPECT_EQ(reply.key, cases[i].key) << i;
    }
    // Pins one literal key. The rows above compute the expected key with the same function as the
    // code under test, so they would still pass if the way keys are derived changed; this line
    // would not.
    EXPECT_EQ(refusal_key("Partie introuvable."), "r951bdd57");
    dispatcher.shutdown();
}

// Commands that answer after they returned: the late answer kept, one that
// fails before returning, and one dropped unanswered.
std::optional<LateAnswer> g_late;
// Taking the late answer moves the duty to reply out of the handler, so the value returned here is
// not sent.
json keeping_send(Ctx& ctx, const Args&) {
    g_late = ctx.answer_later();
    return "ignored";
}
// Takes the late answer and then fails. The failure becomes the reply, and the handle left in
// `g_late`, which replaces the earlier one, can no longer send anything.
json failing_after_handing_on(Ctx& ctx, const Args&) {
    g_late = ctx.answer_later();
    fail("Refusé avant l'attente.");
}
// The returned handle is a temporary destroyed at the end of its statement. Nobody is left to
// answer, and the caller gets the internal error sentence instead of waiting forever.
json dropping_disconnect(Ctx& ctx, const Args&) {
    ctx.answer_later();
    return nullptr;
}

TEST(Dispatch, LateAnswersComeOnceFromTheRestOfTheCommand) {
    Runtime runtime([] { return std::string(); });
    static constexpr CommandBinding kTable[] = {
        {"ws_send", keeping_send}, {"ws_connect", failing_after_handing_on}, {"ws_disconnect", dropping_disconnect}};
    static constexpr ModuleDescriptor kModule{"test", kTable};
    const ModuleDescriptor* const modules[] = {&kModule};
    Dispatcher dispatcher(runtime, bind_commands(modules), 2);
    // Guards `replies`, which the workers' callbacks fill while the test thread polls it.
    std::mutex mutex;
    std::vector<Reply> replies;
    auto send = [&](std::string name) {
        dispatcher.invoke_handler({name, Payload::from_json(json::object()), [&](Reply r) {
                                       std::lock_guard lock(mutex);
                                       replies.push_back(std::move(r));
                                   }});
    };
    // Polls until at least `n` replies have arrived and gives up after a scaled ten seconds, so a
    // lost answer fails the test instead of hanging it. The lock is released before each sleep, or
    // the callbacks could not append.
    const auto answered = [&](std::size_t n) {
        const auto until = std::chrono::steady_clock::now() + qzn::test::scaled(std::chrono::seconds(10));
        while (std::chrono::steady_clock::now() < until) {
            {
                std::lock_guard lock(mutex);
                if (replies.size() >= n) return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return false;
    };

    send("ws_send");
    // The command returned without answering: its worker is free again.
    send("ws_disconnect");
    ASSERT_TRUE(answered(1));
    {
        std::lock_guard lock(mutex);
        // Exactly one reply: `ws_send` was sent first but stays silent while its late answer is
        // held.
        ASSERT_EQ(replies.size(), 1u);
        EXPECT_FALSE(replies[0].ok);
        EXPECT_EQ(json::parse(replies[0].body), "Erreur interne de la commande ws_disconnect");
    }
    ASSERT_TRUE(g_late);
    // The continuation gets a context that still knows its command, hence "ws_send later" below.
    g_late->resume([](Ctx& ctx) -> json { return std::string(ctx.command()) + " later"; });
    // The first `resume` used up the answer, so this second one adds no reply.
    g_late->resume([](Ctx&) -> json { return "twice"; });
    ASSERT_TRUE(answered(2));
    send("ws_connect");
    ASSERT_TRUE(answered(3));
    // `g_late` now belongs to `ws_connect`, whose failure has already been sent; resuming it must
    // change nothing.
    g_late->resume([](Ctx&) -> json { return "after the failure"; });
    dispatcher.shutdown();
    // The global outlives this test's runtime and dispatcher, so the handle is dropped while both
    // still exist. Dropping it after the reply went out must not produce a fourth one.
    g_late.reset();
    // Read without the lock, since the dispatcher has been shut down and no worker appends any
    // more.
    ASSERT_EQ(replies.size(), 3u);
    EXPECT_TRUE(replies[1].ok);
    EXPECT_EQ(json::parse(replies[1].body), "ws_send later");
    EXPECT_FALSE(replies[2].ok);
    EXPECT_EQ(json::parse(replies[2].body), "Refusé avant l'attente.");
}

TEST(Dispatch, TwoQuickCallsAreIndependentTasks) {
    auto backend = offline_backend();
    std::vector<std::future<test::CallResult>> calls;
    for (int i = 0; i < 8; ++i) {
        // `launch::async` forces a real thread for each call. The futures wait in their
        // destructors and are declared after the back end, so an early exit still lets all calls
        // finish before it goes.
        calls.push_back(std::async(std::launch::async, [&] { return test::call(*backend, "ws_status"); }));
    }
    for (auto& f : calls) {
        auto r = f.get();
        EXPECT_TRUE(r.ok);
        // Each caller sees attempt 0: no call changed a count that another one reads.
        EXPECT_EQ(r.value["attempt"], 0);
    }
}

TEST(Dispatch, HandlerTablesAreChecked) {
    static constexpr CommandBinding kUnlisted[] = {{"not_a_command", throwing_send}};
    static constexpr ModuleDescriptor kBad{"bad", kUnlisted};
    const ModuleDescriptor* const bad[] = {&kBad};
    // A wrong name is caught when the table is bound, not when someone first calls it.
    EXPECT_THROW(bind_commands(bad), std::logic_error);
    // The two entries are identical, handler included, and are refused all the same: what counts
    // is that a name appears twice.
    static constexpr CommandBinding kTwice[] = {{"ws_send", throwing_send}, {"ws_send", throwing_send}};
    static constexpr ModuleDescriptor kDoubled{"doubled", kTwice};
    const ModuleDescriptor* const twice[] = {&kDoubled};
    EXPECT_THROW(bind_commands(twice), std::logic_error);
    // The real descriptors bind only listed names, each once.
    EXPECT_NO_THROW(bind_modules(all_modules(), wiring_order()));
}

TEST(Dispatch, AppQuitAnswersNullAndRequestsExitZero) {
    auto backend = offline_backend();
    // Starts at a value no successful quit would give, so an exit request that never came is not
    // mistaken for exit code 0.
    int code = -1;
    // Replaced before the call, so that the command records its request here instead of ending the
    // test process.
    backend->runtime.exit = [&](int c) { code = c; };
    auto r = test::call(*backend, "app_quit");
    EXPECT_TRUE(r.ok);
    EXPECT_TRUE(r.value.is_null());
    EXPECT_EQ(code, 0);
}

}  // namespace
}  // namespace qzn

namespace qzn {
namespace {

// Records the order in which the calls of each party ran; the first call of
// party 1 takes a while, so that a pool running calls as separate tasks
// would let later ones overtake it.
std::mutex g_order_mutex;
// Sequence numbers by party, in the order the handler ran. Workers write it under `g_order_mutex`;
// the test reads it only after the shutdown.
std::map<std::int64_t, std::vector<int>> g_order;
json recording_inject(Ctx&, const Args& a) {
    const auto party = a.i64("partyId");
    const auto seq = a.i32("seq");
    // The sleep comes before the lock. Taken the other way round, the mutex would hold back every
    // other call and hide any overtaking.
    if (party == 1 && seq == 0) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    std::lock_guard lock(g_order_mutex);
    g_order[party].push_back(seq);
    return nullptr;
}

TEST(Dispatch, InjectedInputOfOnePartyRunsInArrivalOrder) {
    Runtime runtime([] { return std::string(); });
    static constexpr CommandBinding kTable[] = {{"party_share_inject", recording_inject}};
    static constexpr ModuleDescriptor kModule{"test", kTable};
    const ModuleDescriptor* const modules[] = {&kModule};
    Dispatcher dispatcher(runtime, bind_commands(modules), 4);
    std::atomic<int> answered{0};
    constexpr int kCalls = 200;
    for (int seq = 0; seq < kCalls; ++seq) {
        // The two parties' calls alternate, so the slow first call of party 1 is followed at once
        // by calls of both.
        for (std::int64_t party : {1, 2}) {
            dispatcher.invoke_handler({"party_share_inject", Payload::from_json({{"partyId", party}, {"seq", seq}}),
                                       [&](Reply) { ++answered; }});
        }
    }
    // Shutdown lets the queued calls finish, so all 400 answers are in without a separate wait.
    dispatcher.shutdown();
    EXPECT_EQ(answered.load(), 2 * kCalls);
    std::vector<int> expected(kCalls);
    for (int i = 0; i < kCalls; ++i) expected[i] = i;
    // If a party never ran, the index operator creates an empty list and the comparison fails with
    // a readable difference.
    EXPECT_EQ(g_order[1], expected);
    EXPECT_EQ(g_order[2], expected);
}

// Commands bound with records: one whose token is read first (no token
// field) and one whose token sits between its other arguments.
struct CountArgs {
    std::string group_id;
    std::int32_t count = 0;
};
constexpr std::string_view record_name(const CountArgs*) {
    return "CountArgs";
}
template <typename V, typename R>
requires same_record<R, CountArgs>
void visit(V& v, R& r) {
    // Fields are read in the order they are visited, which decides the key an error names: with
    // both missing, the reply speaks of `groupId`.
    v.field("groupId", r.group_id);
    v.field("count", r.count);
}

struct CountWithTokenArgs {
    std::string group_id;
    SessionToken token;
    std::int32_t count = 0;
};
constexpr std::string_view record_name(const CountWithTokenArgs*) {
    return "CountWithTokenArgs";
}
template <typename V, typename R>
requires same_record<R, CountWithTokenArgs>
void visit(V& v, R& r) {
    v.field("groupId", r.group_id);
    // The token is read in its place among the other fields, but it is checked against the
    // sessions only once the whole record has been read.
    v.field("token", r.token);
    v.field("count", r.count);
}

struct Counted {
    std::int32_t user_id = 0;
    std::string group_id;
    std::int32_t count = 0;
};
constexpr std::string_view record_name(const Counted*) {
    return "Counted";
}
template <typename V, typename R>
requires same_record<R, Counted>
void visit(V& v, R& r) {
    v.field("userId", r.user_id);
    v.field("groupId", r.group_id);
    v.field("count", r.count);
}

// One handler body serves both argument records, as it uses only `group_id` and `count`. The
// caller is resolved before it runs, so its own rule on negative counts comes after every argument
// and session error.
template <typename A>
Counted counted(Ctx&, const Caller& me, const A& r) {
    if (r.count < 0) fail("Compte négatif.");
    return Counted{me.user_id, r.group_id, r.count};
}

TEST(Dispatch, RecordsAreReadAndTheSessionCheckedInTheCommandsOrder) {
    auto backend = offline_backend();
    // Places a session for user 7 straight into the in-memory state, so the lookups of "tok" need
    // no database.
    insert_session(*backend->runtime.states.find<SessionState>(), "tok", 7, "kai");
    const BoundCommand token_first(bind<counted<CountArgs>>(), Needs::Session);
    const BoundCommand token_between(bind<counted<CountWithTokenArgs>>(), Needs::Session);
    const BoundCommand no_session(bind<counted<CountArgs>>());
    const std::string expired(texts::kSessionExpired);
    // The command name is fixed in the text because every case below runs under the name
    // `ws_send`.
    const auto missing = [](std::string_view key) {
        return fmt::format("invalid args `{0}` for command `ws_send`: command ws_send missing required key {0}", key);
    };
    struct Case {
        const BoundCommand* command;
        json args;
        bool ok;
        // Holds either the error sentence or the returned record, since both are compared as JSON
        // text. Tokens written " tok " and "tok " get past the session check, so surrounding
        // spaces are trimmed; "nope" gives the expired sentence.
        json answer;
    } cases[] = {
        // The token is read and checked before the other arguments.
        {&token_first, json::object(), false, missing("token")},
        {&token_first, {{"token", "nope"}, {"groupId", 5}}, false, expired},
        {&token_first, {{"token", " tok "}}, false, missing("groupId")},
        {&token_first,
         {{"token", "tok"}, {"groupId", "g"}, {"count", 2}},
         true,
         {{"userId", 7}, {"groupId", "g"}, {"count", 2}}},
        // The whole record is read, then the session checked, then the
        // handler's own rules.
        {&token_between, {{"token", "nope"}}, false, missing("groupId")},
        {&token_between, {{"groupId", "g"}, {"token", "nope"}}, false, missing("count")},
        {&token_between, {{"groupId", "g"}, {"count", 1}}, false, missing("token")},
        {&token_between, {{"groupId", "g"}, {"token", "nope"}, {"count", -1}}, false, expired},
        {&token_between, {{"groupId", "g"}, {"token", "tok"}, {"count", -1}}, false, "Compte négatif."},
        {&token_between,
         {{"groupId", "g"}, {"token", "tok "}, {"count", 1}},
         true,
         {{"userId", 7}, {"groupId", "g"}, {"count", 1}}},
        // Without Needs::Session no token is read and the caller is nobody.
        {&no_session, {{"groupId", "g"}, {"count", 1}}, true, {{"userId", 0}, {"groupId", "g"}, {"count", 1}}},
    };
    for (const auto& c : cases) {
        // Calls the bound command on this thread and gets the reply back directly, so no name
        // lookup or worker is involved.
        const Reply r = run_handler(backend->runtime, "ws_send", *c.command, Payload::from_json(c.args));
        EXPECT_EQ(r.ok, c.ok) << c.args.dump();
        EXPECT_EQ(r.body, c.answer.dump()) << c.args.dump();
    }
}

}  // namespace
}  // namespace qzn
