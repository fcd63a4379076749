// The tool-call command through the dispatch: the native roads' bodies and
// replies, the prompted road (Gemini sees the tools as its first user turn),
// the plain chat with no tools, and the refunds.
#include <gtest/gtest.h>

#include "ai/ai_tools.hpp"
#include "ai_backend_support.hpp"

namespace qzn {
namespace {

using test::AiBackendTest;
using test::FakeRequest;
using test::HttpAnswer;

// Gives two tools in the two accepted spellings: an object with named fields, and an array read by
// position as name, description, parameters. The second has null parameters, which must travel to
// the provider as null.
json tools() {
    return json::array({json{{"name", "open_page"},
                             {"description", "Ouvre une page"},
                             {"parameters", {{"type", "object"}, {"properties", {{"page", {{"type", "string"}}}}}}}},
                        json::array({"post", "Publie un post", nullptr})});
}

// Puts a system turn before the user turn, because the roads treat it differently: openai keeps it
// among the messages, anthropic moves it to a field of its own, and Gemini loses it. The
// temperature is the integer 0 here and appears as 0.0 in the request bodies.
json call_args(const std::optional<std::string>& token, const std::string& provider, json tool_list) {
    json args{{"provider", provider},
              {"model", "m-1"},
              {"messages", json::array({json{{"role", "system"}, {"content", "S"}},
                                        json{{"role", "user"}, {"content", "Ouvre les posts"}}})},
              {"tools", std::move(tool_list)},
              {"temperature", 0},
              {"maxTokens", 100}};
    // A call without a token has no such key at all; the local server accepts that, while Gemini's
    // road answers with the session error.
    if (token) args["token"] = *token;
    return args;
}

class AiToolsTest : public AiBackendTest {};

// Checks both directions of the native roads: first how each provider's reply is turned into the
// common form, then the exact body each one was sent.
TEST_F(AiToolsTest, NativeRoadsReadTheModelsCalls) {
    test::StoredAiKeys keys({{"openai", "sk-o"}, {"anthropic", "sk-a"}});
    struct Case {
        const char* name;
        std::string provider;
        std::string reply;
        // The whole reply of the command. Content is null when the model gave no text, whereas
        // tool_calls is an array even when it is empty.
        json expected;
    };
    // In the openai row an empty content becomes null, arguments given as a string pass unchanged,
    // and arguments given as an object become "{}". A missing id becomes "tool-0" whatever the
    // position, so the first and third calls share it. For anthropic the texts are not joined:
    // after "A", "" and "B" the reply holds "B". Its input object is written out with sorted keys,
    // and a missing input gives "null".
    const std::vector<Case> cases = {
        {"openai: empty content, calls without ids, object arguments", "openai",
         R"({"choices":[{"message":{"content":"","tool_calls":[
            {"type":"function","function":{"name":"open_page","arguments":"{\"page\":\"posts\"}"}},
            {"id":"c2","function":{"name":"post","arguments":{"a":1}}},
            {"function":{}}]}}]})",
         json{{"content", nullptr},
              {"tool_calls",
               json::array({json{{"id", "tool-0"}, {"name", "open_page"}, {"arguments", R"({"page":"posts"})"}},
                            json{{"id", "c2"}, {"name", "post"}, {"arguments", "{}"}},
                            json{{"id", "tool-0"}, {"name", ""}, {"arguments", "{}"}}})}}},
        {"openai: prose only", "openai", R"({"choices":[{"message":{"content":"Voilà"}}]})",
         json{{"content", "Voilà"}, {"tool_calls", json::array()}}},
        {"openai: no choices", "openai", R"({"choices":[]})",
         json{{"content", nullptr}, {"tool_calls", json::array()}}},
        {"anthropic: text, tool_use, text", "anthropic",
         R"({"content":[{"type":"text","text":"A"},
            {"type":"tool_use","id":"tu1","name":"open_page","input":{"z":1,"page":"posts"}},
            {"type":"text","text":""},{"type":"text","text":"B"},{"type":"tool_use","name":"post"}]})",
         json{{"content", "B"},
              {"tool_calls",
               json::array({json{{"id", "tu1"}, {"name", "open_page"}, {"arguments", R"({"page":"posts","z":1})"}},
                            json{{"id", "tool-0"}, {"name", "post"}, {"arguments", "null"}}})}}},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // One call costs 10, so the balance must be exactly 0 afterwards, also for the reply with
        // no choices, which counts as a success.
        const auto [uid, token] = account("tools" + std::to_string(n++), 10);
        fake_->answer(HttpAnswer{200, c.reply});
        EXPECT_EQ(ok("ai_function_call", call_args(token, c.provider, tools())), c.expected);
        EXPECT_EQ(balance(uid), 0);
    }
    // The table starts with an openai case and ends with the anthropic one, which is what front()
    // and back() rely on below.
    const auto requests = fake_->requests();
    // Both spellings of a tool end in the same wrapped "function" form, the null parameters
    // included, and the system turn stays first among the messages.
    EXPECT_EQ(requests.front().body,
              R"({"max_tokens":100,"messages":[{"content":"S","role":"system"},{"content":"Ouvre les posts",)"
              R"("role":"user"}],"model":"m-1","temperature":0.0,"tool_choice":"auto","tools":[{"function":)"
              R"({"description":"Ouvre une page","name":"open_page","parameters":{"properties":{"page":)"
              R"({"type":"string"}},"type":"object"}},"type":"function"},{"function":{"description":)"
              R"("Publie un post","name":"post","parameters":null},"type":"function"}]})");
    // Here the system turn has left the messages for "system", "parameters" has become
    // "input_schema", and the tool choice is an object instead of a plain word.
    EXPECT_EQ(requests.back().body,
              R"({"max_tokens":100,"messages":[{"content":"Ouvre les posts","role":"user"}],"model":"m-1",)"
              R"("system":"S","temperature":0.0,"tool_choice":{"type":"auto"},"tools":[{"description":)"
              R"("Ouvre une page","input_schema":{"properties":{"page":{"type":"string"}},"type":"object"},)"
              R"("name":"open_page"},{"description":"Publie un post","input_schema":null,"name":"post"}]})");
}

// Providers on this road get the tools described in a prompt and answer with JSON in their text.
// The same model text must give the same result from Gemini and from the local server.
TEST_F(AiToolsTest, PromptedRoadReachesGeminiAndTheLocalServer) {
    test::StoredAiKeys keys({{"gemini", "GKEY"}});
    // The JSON stands inside a Markdown code fence, which the parser has to remove before it can
    // read the actions.
    const std::string actions =
        "```json\n{\"actions\":[{\"name\":\"open_page\",\"args\":{\"page\":\"x\"}}],"
        "\"message\":\"ok\"}\n```";
    // The fake builds its answer from the request it receives, because this one handler serves two
    // providers in turn.
    fake_->answer([&](const FakeRequest& r) { return test::text_reply_for(r, actions); });
    // The id is made up from the position in the list, since a prompted action brings none. The
    // args object comes back as JSON text.
    const json expected{
        {"content", "ok"},
        {"tool_calls",
         json::array({json{{"id", "fallback-0"}, {"name", "open_page"}, {"arguments", R"({"page":"x"})"}}})}};
    const auto [uid, token] = account("prompted", 10);
    EXPECT_EQ(ok("ai_function_call", call_args(token, "gemini", tools())), expected);
    EXPECT_EQ(balance(uid), 0);
    // Gemini drops system turns: the tool prompt opens the conversation as a
    // user turn, so the model does see the tools it is paid to use.
    const auto contents = fake_->last().json_body().at("contents");
    // The count of 2 is the tool prompt plus the user's question; the caller's own system turn "S"
    // is not there. ASSERT protects the indexing that follows.
    ASSERT_EQ(contents.size(), 2u);
    EXPECT_EQ(contents[0].at("role"), "user");
    const std::string prompt = contents[0].at("parts")[0].at("text");
    // Only this part of the prompt is pinned, with one "- name : description" line per tool in the
    // order given. The text around it can change without failing the test.
    EXPECT_NE(prompt.find("Actions disponibles :\n- open_page : Ouvre une page\n- post : Publie un post\nSinon, "
                          "réponds normalement en texte."),
              std::string::npos);
    EXPECT_EQ(contents[1].at("parts")[0].at("text"), "Ouvre les posts");
    // The local server: no token, nothing charged, the prompt as a system turn.
    EXPECT_EQ(ok("ai_function_call", call_args(std::nullopt, "ollama", tools())), expected);
    const auto body = fake_->last().json_body();
    EXPECT_EQ(body.at("messages")[0].at("role"), "system");
    // Compared with the prompt Gemini received, so the two roads must share one wording and differ
    // just in the role of the turn.
    EXPECT_EQ(body.at("messages")[0].at("content"), prompt);
    // The caller passes a limit of 100 tokens, but the local server's body does not carry it under
    // this name.
    EXPECT_FALSE(body.contains("max_tokens"));
}

TEST_F(AiToolsTest, PlainChatAndRefusedProvidersAreRefunded) {
    test::StoredAiKeys keys({{"openai", "sk-o"}});
    fake_->answer(test::openai_text_reply("Salut"));
    // A balance of 100 covers all the calls below, which share this one account so that their
    // ledger rows can be checked as a sequence.
    const auto [uid, token] = account("plain", 100);
    // An empty tool list turns the command into a plain chat: the text comes back as content, and
    // tool_calls is an empty array instead of null.
    EXPECT_EQ(ok("ai_function_call", call_args(token, "openai", json::array())),
              (json{{"content", "Salut"}, {"tool_calls", json::array()}}));
    // The wording for an unknown provider depends on the road: with tools it names function
    // calling, and with an empty list, as in the next call, it is the chat's own message.
    EXPECT_EQ(err("ai_function_call", call_args(token, "OpenAI", tools())),
              "Fournisseur 'OpenAI' non supporté pour le function calling.");
    EXPECT_EQ(err("ai_function_call", call_args(token, "x", json::array())), "Fournisseur inconnu : x");
    fake_->answer(HttpAnswer{401, "bad key"});
    EXPECT_EQ(err("ai_function_call", call_args(token, "openai", tools())), "Erreur API (401) : bad key");
    // Of the four charges of 10 the first is kept and the other three are given back: 100 - 40 +
    // 30 = 90.
    EXPECT_EQ(balance(uid), 90);
    // The rows are expected in call order: the kept charge, then three pairs of charge and refund.
    // The provider is recorded as the caller typed it, even when it is unknown; refund rows hold
    // NULL instead.
    EXPECT_EQ(ledger(uid), (std::vector<std::string>{"ai_function_call -10 openai", "ai_function_call -10 OpenAI",
                                                     "ai_function_call_refund 10 NULL", "ai_function_call -10 x",
                                                     "ai_function_call_refund 10 NULL", "ai_function_call -10 openai",
                                                     "ai_function_call_refund 10 NULL"}));
    // The prompted road asks for a token when the provider is paid, while the same call to the
    // local server succeeds without one.
    EXPECT_EQ(err("ai_function_call", call_args(std::nullopt, "gemini", tools())), "Session expirée, reconnecte-toi");
    // A null for the parameters is accepted in the array spelling above, but an object that lacks
    // the key is rejected while the arguments are read.
    auto bad_tools = call_args(token, "openai", json::array({json{{"name", "a"}, {"description", "b"}}}));
    EXPECT_EQ(err("ai_function_call", bad_tools),
              "invalid args `tools` for command `ai_function_call`: missing field `parameters`");
}

// Calls the parser directly, with no provider or account, to cover replies a model may write
// badly.
TEST(ToolPromptReply, ReadsActionsOrKeepsTheProse) {
    struct Case {
        const char* name;
        std::string reply;
        json expected;
    };
    // Text counts as actions only when it parses and the list has entries; otherwise the reply is
    // returned untouched, with its leading blanks or fences. A missing message gives null content,
    // while an empty one stays "". Each action gets the id of its position, a missing name becomes
    // "", and missing args become "null". Args keep any JSON type, such as [1,2], and object keys
    // come out sorted.
    const std::vector<Case> cases = {
        {"empty actions keep the whole reply", R"({"actions":[],"message":"m"})",
         json{{"content", R"({"actions":[],"message":"m"})"}, {"tool_calls", json::array()}}},
        {"actions without message", R"(  {"actions":[{"name":"a"},{"args":[1,2]}]} )",
         json{{"content", nullptr},
              {"tool_calls", json::array({json{{"id", "fallback-0"}, {"name", "a"}, {"arguments", "null"}},
                                          json{{"id", "fallback-1"}, {"name", ""}, {"arguments", "[1,2]"}}})}}},
        {"prose with leading blanks", "  Bonjour !", json{{"content", "  Bonjour !"}, {"tool_calls", json::array()}}},
        {"invalid JSON keeps the fences", "```json\n{\"actions\":[\n```",
         json{{"content", "```json\n{\"actions\":[\n```"}, {"tool_calls", json::array()}}},
        {"an empty message is a message", R"({"actions":[{"name":"a","args":{"b":2,"a":1}}],"message":""})",
         json{{"content", ""},
              {"tool_calls",
               json::array({json{{"id", "fallback-0"}, {"name", "a"}, {"arguments", R"({"a":1,"b":2})"}}})}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Compares the written JSON, so the parser and the writer are checked together, including
        // null against empty content.
        EXPECT_EQ(write_ai_function_call_reply(parse_tool_prompt_reply(c.reply)), c.expected);
    }
}

}  // namespace
}  // namespace qzn
