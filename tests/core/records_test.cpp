/*
 * Checks that one field list per record drives argument reading, reply writing and the generated
 * TypeScript alike. The records declared here name their fields in a visit function, and a visitor
 * passed to it meets them in that order, so the order decides which error comes first, where keys
 * land in a reply and what an array position means. Reading goes from JSON through Payload and
 * Args to read_args, and failures are compared as text by error_of. Replies go through
 * record_value and record_compact_text, which must agree wherever both are checked.
 * TypeScriptRecords gathers types as they are asked for, so its text is read after those calls.
 */
#include <gtest/gtest.h>

#include <functional>

#include "core/records.hpp"

namespace qzn::records_test {

// Nested in Request both as a required and as an optional field, and sent to it as an object or as
// an array such as [1,2].
struct Weights {
    std::int32_t first = 0;
    std::int32_t second = 0;
};
// The pointer is a tag that picks the overload by type and is never read, so the name is available
// at compile time without a record at hand.
constexpr std::string_view record_name(const Weights*) {
    return "Weights";
}
constexpr bool positional_form(const Weights*) {
    return true;
}
// R stays a template parameter so that one visit can serve a record being filled and one being
// written. The constraint keeps this overload to Weights, or the unconstrained templates for the
// other records would be ambiguous with it.
template <typename V, typename R>
requires same_record<R, Weights>
void visit(V& v, R& r) {
    v.field("first", r.first);
    v.field("second", r.second);
}

// One field of every kind the handlers read, the token among them.
struct Request {
    std::string group_id;
    // Its type, not its key, makes it the session: ScannedCode below has a field with the same key
    // that is plain text.
    SessionToken token;
    std::int32_t count = 0;
    std::optional<std::string> note;
    std::uint16_t port = 0;
    std::int64_t party_id = 0;
    bool open = false;
    std::vector<std::string> tags;
    Weights weights;
    std::optional<Weights> spare;
};
constexpr std::string_view record_name(const Request*) {
    return "Request";
}
// This order is a contract with read_by_hand, which must ask for the same keys in the same order.
// A field added or moved here needs the same change there, or the two would report different first
// errors.
template <typename V, typename R>
requires same_record<R, Request>
void visit(V& v, R& r) {
    v.field("groupId", r.group_id);
    v.field("token", r.token);
    v.field("count", r.count);
    v.field("note", r.note);
    v.field("port", r.port);
    v.field("partyId", r.party_id);
    v.field("open", r.open);
    v.field("tags", r.tags);
    v.field("weights", r.weights);
    v.field("spare", r.spare);
}

// The same arguments read by hand, key after key, as handlers did.
void read_by_hand(const Args& a) {
    (void)a.str("groupId");
    (void)read_token(a);
    (void)a.i32("count");
    (void)a.opt_str("note");
    (void)a.value("port");
    (void)a.opt_u16("port");
    (void)a.i64("partyId");
    (void)a.boolean("open");
    (void)a.str_list("tags");
    // The names follow the order of the visit of Weights, because a value sent as [1,2] has
    // nothing but positions to tell first from second.
    const auto w = a.object("weights", "Weights", {"first", "second"});
    (void)w.i32("first");
    (void)w.i32("second");
    // The members are read just when the block was sent; a request without spare goes through with
    // no error.
    if (const auto spare = a.opt_object("spare", "Weights", {"first", "second"})) {
        (void)spare->i32("first");
        (void)spare->i32("second");
    }
}

// Turns the outcome of a read into text, so that a refusal and a success can be compared in one
// expectation. Any exception other than ArgumentError passes through and fails the test that
// called it.
std::string error_of(const std::function<void()>& fn) {
    try {
        fn();
    } catch (const ArgumentError& e) {
        return e.what();
    }
    // The tables below spell this text out for the cases that must succeed, and one test branches
    // on it, so it has to change in all these places together.
    return "(no error)";
}

// Arguments that hold a value for every required field, from which the cases are made by one
// change. The token has spaces around it to show the trimming, note is an explicit null, and spare
// is left out.
json complete() {
    return {{"groupId", "g"}, {"token", " tok "}, {"count", 3},         {"note", nullptr},  {"port", 28082},
            {"partyId", 9},   {"open", true},     {"tags", {"a", "b"}}, {"weights", {1, 2}}};
}

// Replaces the key or adds it: with("spare", 7) gives a key that complete() does not have.
json with(const char* key, json value) {
    json args = complete();
    args[key] = std::move(value);
    return args;
}

json without(const char* key) {
    json args = complete();
    args.erase(key);
    return args;
}

// No message is written out here: the hand-written reads are the reference, and read_args must end
// with the same text, or with no error where they have none.
TEST(RecordArgs, ErrorsAreThoseOfArgsInFieldOrder) {
    // The numbers sit just where a type gives way: 3000000000 is above the int32 limit of
    // 2147483647, 70000 is above the uint16 limit of 65535, and 1.5 is a number but no integer. An
    // absent port and a null port are separate cases, as they may be refused in different words.
    const json cases[] = {
        json::object(),
        nullptr,
        without("groupId"),
        without("token"),
        without("count"),
        without("port"),
        without("weights"),
        with("groupId", 5),
        with("token", nullptr),
        with("count", 3000000000LL),
        with("count", 1.5),
        with("count", "3"),
        with("note", 4),
        with("port", 70000),
        with("port", nullptr),
        with("partyId", "9"),
        with("open", 1),
        with("tags", "a"),
        with("tags", {"a", 2}),
        with("weights", {1, 2, 3}),
        with("weights", {{"first", 1}}),
        with("weights", {{"first", 1}, {"second", "x"}}),
        with("weights", "x"),
        with("spare", {1}),
        with("spare", 7),
        // Two faults: the first field in order is the one named.
        [] {
            // groupId is visited before count, so the message must be about the boolean and not
            // about the missing key.
            json a = without("count");
            a["groupId"] = false;
            return a;
        }(),
        complete(),
    };
    for (const auto& args : cases) {
        const Payload payload = Payload::from_json(args);
        const Args a("cmd", payload);
        EXPECT_EQ(error_of([&] { (void)read_args<Request>(a); }), error_of([&] { read_by_hand(a); })) << args.dump();
    }
    // A payload of raw bytes has no JSON keys to look up; both ways of reading must still end
    // alike.
    const Payload bytes = Payload::from_bytes({1, 2});
    const Args on_bytes("cmd", bytes);
    EXPECT_EQ(error_of([&] { (void)read_args<Request>(on_bytes); }), error_of([&] { read_by_hand(on_bytes); }));
}

TEST(RecordArgs, ValuesAreRead) {
    json args = complete();
    // Sent in reverse order and with a key Weights does not know: an object is matched by key, so
    // first is still 4 and second 5, and the extra key is ignored.
    args["spare"] = {{"second", 5}, {"first", 4}, {"other", true}};
    const Payload payload = Payload::from_json(args);
    const Args a("cmd", payload);
    // The reader is driven by hand, where the other tests call read_args, because its token member
    // is looked at after the visit.
    ArgsReader reader(a);
    Request r;
    visit(reader, r);
    EXPECT_EQ(r.group_id, "g");
    EXPECT_EQ(r.token.text, "tok");  // trimmed, as read_token reads it
    // The reader notes the session token while it visits the fields. The assertion ends the test
    // on null, before the next line follows the pointer.
    ASSERT_NE(reader.token, nullptr);
    EXPECT_EQ(reader.token->text, "tok");
    EXPECT_EQ(r.count, 3);
    EXPECT_EQ(r.note, std::nullopt);
    EXPECT_EQ(r.port, 28082);
    EXPECT_EQ(r.party_id, 9);
    EXPECT_TRUE(r.open);
    EXPECT_EQ(r.tags, (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(r.weights.first, 1);
    EXPECT_EQ(r.weights.second, 2);
    ASSERT_TRUE(r.spare);
    EXPECT_EQ(r.spare->first, 4);
    EXPECT_EQ(r.spare->second, 5);
}

struct Turn {
    std::string role;
    // Holds any JSON value, null included, but its key must be there: {"role":"user"} is refused
    // for the missing field, while "extra":null is accepted.
    json extra;
};
constexpr std::string_view record_name(const Turn*) {
    return "Turn";
}
template <typename V, typename R>
requires same_record<R, Turn>
void visit(V& v, R& r) {
    v.field("role", r.role);
    v.field("extra", r.extra);
}
// Puts records inside a list, where each element may be an object or an array of its fields.
struct Conversation {
    std::vector<Turn> turns;
};
constexpr std::string_view record_name(const Conversation*) {
    return "Conversation";
}
template <typename V, typename R>
requires same_record<R, Conversation>
void visit(V& v, R& r) {
    v.field("turns", r.turns);
}

TEST(RecordArgs, ListsOfRecords) {
    // The prefix names the argument, turns, even when the fault lies inside an element; the
    // position of that element is not part of the message.
    const auto prefix = std::string("invalid args `turns` for command `cmd`: ");
    const struct {
        json args;
        std::string error;
    } cases[] = {
        {json::object(), prefix + "command cmd missing required key turns"},
        {{{"turns", {{"role", "user"}}}}, prefix + "invalid type: map, expected a sequence"},
        {{{"turns", {5}}}, prefix + "invalid type: integer `5`, expected struct Turn"},
        {{{"turns", {{"user"}}}}, prefix + "invalid length 1, expected struct Turn with 2 elements"},
        {{{"turns", {{{"role", "user"}}}}}, prefix + "missing field `extra`"},
        {{{"turns", {{{"role", 1}, {"extra", nullptr}}}}}, prefix + "invalid type: integer `1`, expected a string"},
        {{{"turns", {{{"role", "user"}, {"extra", nullptr}}, {"system", {1}}}}}, "(no error)"},
    };
    for (const auto& c : cases) {
        const Payload payload = Payload::from_json(c.args);
        const Args a("cmd", payload);
        EXPECT_EQ(error_of([&] { (void)read_args<Conversation>(a); }), c.error) << c.args.dump();
    }
    // One element is an object with its keys in reverse order, the other an array. The mix also
    // matters to the braces: nlohmann reads a list made purely of string-led pairs as an object,
    // so {"b", true} alone in the list would become {"b":true} and not an array in an array.
    const Payload payload = Payload::from_json({{"turns", {{{"extra", {1}}, {"role", "a"}}, {"b", true}}}});
    const auto read = read_args<Conversation>(Args("cmd", payload));
    ASSERT_EQ(read.turns.size(), 2u);
    EXPECT_EQ(read.turns[0].role, "a");
    EXPECT_EQ(read.turns[0].extra, json({1}));
    EXPECT_EQ(read.turns[1].role, "b");
    EXPECT_EQ(read.turns[1].extra, true);
}

// An array form that must hold every field: a short array is refused like a
// long one, an object still reads by key.
struct Span {
    std::int32_t from = 0;
    // Optional in the object form, where {"from":5} leaves it empty. In the array form its place
    // must still be filled, with null if need be.
    std::optional<std::int32_t> to;
};
constexpr std::string_view record_name(const Span*) {
    return "Span";
}
// Makes the array length strict: [1] is refused although the field it lacks is optional, whereas
// [1,null] is accepted.
constexpr bool exact_positional_form(const Span*) {
    return true;
}
template <typename V, typename R>
requires same_record<R, Span>
void visit(V& v, R& r) {
    v.field("from", r.from);
    v.field("to", r.to);
}
// Uses Span as a required and as an optional field: a null spare is accepted, but a spare of [4]
// is held to the same exact length.
struct SpanRequest {
    Span span;
    std::optional<Span> spare;
};
constexpr std::string_view record_name(const SpanRequest*) {
    return "SpanRequest";
}
template <typename V, typename R>
requires same_record<R, SpanRequest>
void visit(V& v, R& r) {
    v.field("span", r.span);
    v.field("spare", r.spare);
}

TEST(RecordArgs, ExactArrayForms) {
    const auto span = std::string("invalid args `span` for command `cmd`: ");
    // The empty array is written as json::array() because bare braces in a nlohmann list would
    // give null, which is another case. The refused spare has its full message, since the prefix
    // above names span.
    const struct {
        json args;
        std::string error;
    } cases[] = {
        {json::object(), span + "command cmd missing required key span"},
        {{{"span", {1}}}, span + "invalid length 1, expected struct Span with 2 elements"},
        {{{"span", {1, 2, 3}}}, span + "invalid length 3, expected struct Span with 2 elements"},
        {{{"span", json::array()}}, span + "invalid length 0, expected struct Span with 2 elements"},
        {{{"span", {1, nullptr}}, {"spare", {4}}},
         "invalid args `spare` for command `cmd`: invalid length 1, expected struct Span with 2 elements"},
        {{{"span", {{"from", 1}}}}, "(no error)"},
        {{{"span", {1, 2}}, {"spare", nullptr}}, "(no error)"},
    };
    for (const auto& c : cases) {
        const Payload payload = Payload::from_json(c.args);
        const Args a("cmd", payload);
        EXPECT_EQ(error_of([&] { (void)read_args<SpanRequest>(a); }), c.error) << c.args.dump();
    }
    const Payload payload = Payload::from_json({{"span", {3, 4}}, {"spare", {{"from", 5}}}});
    const auto read = read_args<SpanRequest>(Args("cmd", payload));
    EXPECT_EQ(read.span.from, 3);
    EXPECT_EQ(read.span.to, 4);
    ASSERT_TRUE(read.spare);
    EXPECT_EQ(read.spare->from, 5);
    EXPECT_EQ(read.spare->to, std::nullopt);
}

// A field with a reader of its own: a number, or its decimal text.
struct LooseId {
    // Empty when the key was not sent, which keeps a missing id apart from an id of 0.
    std::optional<std::int64_t> id;
    using ts_form = std::optional<json>;
    // Called with the whole argument set and the key, so the type decides itself which JSON forms
    // it takes. An absent key gives an empty id, 7 is taken as it is, and "12" is converted to 12.
    static LooseId read_arg(const Args& a, std::string_view key) {
        const auto value = a.opt_value(key);
        if (!value) return {};
        if (value->is_number_integer()) return {value->get<std::int64_t>()};
        // Whatever is not an integer is asked for as text, so a value such as true gets the usual
        // message about an expected string, with the argument and the command named.
        return {std::stoll(a.str(key))};
    }
};
// The field with its own reader stands between two ordinary ones, so the cases can tell whether
// its error keeps its turn.
struct LooseRequest {
    std::string name;
    LooseId ref;
    std::int32_t count = 0;
};
constexpr std::string_view record_name(const LooseRequest*) {
    return "LooseRequest";
}
template <typename V, typename R>
requires same_record<R, LooseRequest>
void visit(V& v, R& r) {
    v.field("name", r.name);
    v.field("ref", r.ref);
    v.field("count", r.count);
}

// The case with a boolean ref lacks count too, and the last case lacks name as well: in each, the
// earliest field in the visit must be the one reported.
TEST(RecordArgs, FieldsWithTheirOwnReader) {
    const struct {
        json args;
        std::string error;
        std::optional<std::int64_t> ref;
    } cases[] = {
        {{{"name", "a"}, {"count", 1}}, "(no error)", std::nullopt},
        {{{"name", "a"}, {"ref", 7}, {"count", 1}}, "(no error)", 7},
        {{{"name", "a"}, {"ref", "12"}, {"count", 1}}, "(no error)", 12},
        // Its error comes in its place: after the name's, before the count's.
        {{{"name", "a"}, {"ref", true}},
         "invalid args `ref` for command `cmd`: invalid type: boolean `true`, expected a string",
         std::nullopt},
        {{{"ref", true}}, "invalid args `name` for command `cmd`: command cmd missing required key name", std::nullopt},
    };
    for (const auto& c : cases) {
        const Payload payload = Payload::from_json(c.args);
        const Args a("cmd", payload);
        EXPECT_EQ(error_of([&] { (void)read_args<LooseRequest>(a); }), c.error) << c.args.dump();
        // The value is read again just for the cases that succeed, since read_args would throw on
        // the others.
        if (c.error == "(no error)") {
            EXPECT_EQ(read_args<LooseRequest>(a).ref.id, c.ref) << c.args.dump();
        }
    }
    TypeScriptRecords ts;
    const auto types = command_types<LooseRequest, Nothing>(ts);
    EXPECT_EQ(types.args, "LooseRequest");
    // The written type follows the ts_form alias, an optional json, and not the integer kept in
    // id: the question mark comes with the optional and unknown with the free JSON value.
    EXPECT_NE(ts.text().find("  ref?: unknown | null;\n"), std::string::npos) << ts.text();
}

TEST(RecordReplies, KeysFollowTheVisitOrder) {
    Request r;
    r.group_id = "g";
    r.tags = {"x"};
    r.weights = {2, 1};
    // The token is an argument only; a reply record has none, so this one
    // writes it as the object it is.
    EXPECT_EQ(record_value(r.weights).dump(), R"({"first":2,"second":1})");
    EXPECT_EQ(record_value(std::vector<Weights>{{1, 2}}).dump(), R"([{"first":1,"second":2}])");
    // An empty optional is still written, as null; leaving a key out altogether takes OptionalKey,
    // tested below.
    EXPECT_EQ(record_value(std::optional<Weights>{}).dump(), "null");
    // JSON has no way to write infinity, so the reply holds null in its place.
    EXPECT_EQ(record_value(std::numeric_limits<double>::infinity()).dump(), "null");
}

// A reply whose flag block is there only when something was flagged.
struct Flagged {
    std::string name;
    // Unlike std::optional, an empty value here removes the key itself. It sits between two other
    // fields so that a comma left behind or doubled would show.
    OptionalKey<Weights> flags;
    bool done = false;
};
constexpr std::string_view record_name(const Flagged*) {
    return "Flagged";
}
template <typename V, typename R>
requires same_record<R, Flagged>
void visit(V& v, R& r) {
    v.field("name", r.name);
    v.field("flags", r.flags);
    v.field("done", r.done);
}

TEST(RecordReplies, AnOptionalKeyIsLeftOutWhileEmpty) {
    struct Case {
        std::optional<Weights> flags;
        std::string expected;
    };
    const Case cases[] = {
        {std::nullopt, R"({"name":"n","done":true})"},
        {Weights{1, 2}, R"({"name":"n","flags":{"first":1,"second":2},"done":true})"},
    };
    for (const auto& c : cases) {
        Flagged r;
        r.name = "n";
        // Assigned just when the case has a value, so that the empty case tests a field nobody
        // touched.
        if (c.flags) r.flags = *c.flags;
        r.done = true;
        EXPECT_EQ(record_value(r).dump(), c.expected);
        // The compact text writer keeps the commas right around the missing key.
        EXPECT_EQ(record_compact_text(r), c.expected);
    }
    // Inside a list, each element leaves its own key out or not.
    Flagged with_flags;
    with_flags.flags = Weights{3, 4};
    EXPECT_EQ(record_compact_text(std::vector<Flagged>{Flagged{}, with_flags}),
              R"([{"name":"","done":false},{"name":"","flags":{"first":3,"second":4},"done":false}])");

    TypeScriptRecords ts;
    // Asking for the decoder also registers Flagged and the Weights it holds; the text taken
    // afterwards contains both.
    EXPECT_EQ(ts.decoder_of<Flagged>(), "decodeFlagged");
    const auto text = ts.text();
    // The TypeScript field is declared as present and nullable, without a question mark, although
    // the key may be missing from the JSON.
    EXPECT_NE(text.find("  flags: Weights | null;\n"), std::string::npos) << text;
    EXPECT_NE(text.find("    flags: d.nullable(decodeWeights)(o.flags, `${at}.flags`),\n"), std::string::npos) << text;
}

// A reply that travels as the pair of its fields.
struct Standing {
    std::string tier;
    std::int32_t trust = 0;
};
constexpr std::string_view record_name(const Standing*) {
    return "Standing";
}
// Writes the values without their keys, so the visit order becomes the format itself: exchanging
// tier and trust would turn ["official",72] into [72,"official"] and break whoever reads it.
constexpr bool array_reply_form(const Standing*) {
    return true;
}
template <typename V, typename R>
requires same_record<R, Standing>
void visit(V& v, R& r) {
    v.field("tier", r.tier);
    v.field("trust", r.trust);
}

// Holds the array form directly and in a list, while Holder itself is still written as an object
// with keys.
struct Holder {
    Standing standing;
    std::vector<Standing> history;
};
constexpr std::string_view record_name(const Holder*) {
    return "Holder";
}
template <typename V, typename R>
requires same_record<R, Holder>
void visit(V& v, R& r) {
    v.field("standing", r.standing);
    v.field("history", r.history);
}

TEST(RecordReplies, AnArrayFormRecordIsWrittenByPosition) {
    const Holder h{{"official", 72}, {{"normal", 50}, {"contributor", 60}}};
    const std::string expected = R"({"standing":["official",72],"history":[["normal",50],["contributor",60]]})";
    EXPECT_EQ(record_value(h).dump(), expected);
    EXPECT_EQ(record_compact_text(h), expected);
    EXPECT_EQ(record_value(Standing{"normal", 50}).dump(), R"(["normal",50])");

    TypeScriptRecords ts;
    EXPECT_EQ(ts.decoder_of<Holder>(), "decodeHolder");
    const auto text = ts.text();
    // The tuple length of 2 and the indexes o[0] and o[1] come from the visit, so a field added to
    // Standing changes this expected text as well as the replies.
    EXPECT_NE(text.find("export type Standing = [tier: string, trust: number];\n"
                        "export function decodeStanding(v: unknown, at = 'Standing'): Standing {\n"
                        "  const o = d.tuple(v, 2, at);\n"
                        "  return [\n"
                        "    d.str(o[0], `${at}[0]`),\n"
                        "    d.int(o[1], `${at}[1]`),\n"
                        "  ];\n"
                        "}\n"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("    history: d.list(decodeStanding)(o.history, `${at}.history`),\n"), std::string::npos)
        << text;
}

TEST(RecordTypeScript, InterfacesAndStrictDecoders) {
    TypeScriptRecords ts;
    // Registers both sides of a command: the arguments give an interface, the reply gives an
    // interface and a decoder.
    const auto types = command_types<Request, std::vector<Weights>>(ts);
    EXPECT_EQ(types.args, "Request");
    EXPECT_EQ(types.reply, "Weights[]");
    EXPECT_EQ(types.decoder, "d.list(decodeWeights)");
    // Request holds a SessionToken, so the command is marked as taking one while the word token
    // stays out of the written text.
    EXPECT_TRUE(types.takes_token);
    const auto text = ts.text();
    // The token is added by the front end; an optional argument may be left out.
    EXPECT_EQ(text.find("token"), std::string::npos);
    EXPECT_NE(text.find("  note?: string | null;\n"), std::string::npos);
    EXPECT_NE(text.find("  spare?: Weights | null;\n"), std::string::npos);
    EXPECT_NE(text.find("export function decodeWeights(v: unknown, at = 'Weights'): Weights {\n"
                        "  const o = d.record(v, at);\n"
                        "  return {\n"
                        "    first: d.int(o.first, `${at}.first`),\n"),
              std::string::npos)
        << text;
    // Arguments get no decoder.
    EXPECT_EQ(text.find("decodeRequest"), std::string::npos);
    // Weights is reached twice, through the fields of Request and as the reply; the same shape
    // under the same name must not be listed as a conflict.
    EXPECT_TRUE(ts.conflicts().empty());
}

// A command whose own "token" argument is a code, not the caller's session.
struct ScannedCode {
    TokenNamedText token;
};
constexpr std::string_view record_name(const ScannedCode*) {
    return "ScannedCode";
}
template <typename V, typename R>
requires same_record<R, ScannedCode>
void visit(V& v, R& r) {
    v.field("token", r.token);
}

TEST(RecordTypeScript, TokenNamedTextIsAnArgumentOfItsOwn) {
    // The spaces tell the two kinds of token apart: a SessionToken would come out trimmed, as "
    // tok " does above, while this text must keep them.
    const Payload payload = Payload::from_json(json{{"token", "  ab12  "}});
    const Args a("cmd", payload);
    // Read as sent, and no session is looked for.
    EXPECT_EQ(read_args<ScannedCode>(a).token.value, "  ab12  ");
    // The check goes by the type of the field, so a key called token is not enough to make a
    // command ask for a session.
    EXPECT_FALSE(record_traits::has_token_field<ScannedCode>());
    const Payload missing = Payload::from_json(json::object());
    EXPECT_EQ(error_of([&] { (void)read_args<ScannedCode>(Args("cmd", missing)); }),
              "invalid args `token` for command `cmd`: command cmd missing required key token");
    TypeScriptRecords ts;
    const auto types = command_types<ScannedCode, Nothing>(ts);
    EXPECT_FALSE(types.takes_token);
    EXPECT_NE(ts.text().find("  token: string;\n"), std::string::npos) << ts.text();
}

// A stored layout that writes only the members it sets.
struct Sparse {
    // Left out of the output while it equals the default of its type, here 0, and for items the
    // empty list. The plain optional note is written even when empty, as null.
    UnlessDefault<std::int32_t> version;
    UnlessDefault<std::vector<std::string>> items;
    std::optional<std::string> note;
};
constexpr std::string_view record_name(const Sparse*) {
    return "Sparse";
}
template <typename V, typename R>
requires same_record<R, Sparse>
void visit(V& v, R& r) {
    v.field("version", r.version);
    v.field("items", r.items);
    v.field("note", r.note);
}

TEST(RecordReplies, DefaultValuesAreLeftOutWhereAsked) {
    // A list holding one empty string is not an empty list, so items is written as [""] in the
    // last case.
    const std::pair<Sparse, const char*> cases[] = {
        {Sparse{}, R"({"note":null})"},
        {Sparse{{2}, {}, std::nullopt}, R"({"version":2,"note":null})"},
        {Sparse{{}, {{"a", "b"}}, "n"}, R"({"items":["a","b"],"note":"n"})"},
        {Sparse{{1}, {{""}}, std::nullopt}, R"({"version":1,"items":[""],"note":null})"},
    };
    for (const auto& [record, text] : cases) {
        // The value writer and the compact writer leave out the same keys.
        EXPECT_EQ(record_value(record).dump(), text);
        EXPECT_EQ(record_compact_text(record), text);
    }
    TypeScriptRecords ts;
    const auto types = command_types<NoArgs, Sparse>(ts);
    const auto out = ts.text();
    // The question mark without null fits a key that may be missing but is never null; note has it
    // the other way round, always there and possibly null.
    EXPECT_NE(out.find("  version?: number;\n  items?: string[];\n  note: string | null;\n"), std::string::npos) << out;
    EXPECT_NE(out.find("    items: d.optional(d.list(d.str))(o.items, `${at}.items`),\n"), std::string::npos) << out;
    EXPECT_EQ(types.decoder, "decodeSparse");
}

}  // namespace qzn::records_test
