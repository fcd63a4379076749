/*
 * Checks the subtitle commands in two halves: live cues, which are pushed, paged, translated and
 * corrected, and archived tracks, which are saved, fetched and listed. Each half has its own
 * table, which the fixture creates and empties before a test, so the tests can count rows and
 * insert some directly where a command would not leave the state they need. A second user shows
 * that a change by somebody other than the one who stored the row is refused, while that user may
 * still read the archive.
 */
#include <gtest/gtest.h>

#include <string>

#include "community_support.hpp"
#include "streaming/stream_subs.hpp"

namespace qzn {
namespace {

// Expected both for correcting a cue and for saving over a track, so the two refusals must keep
// the same wording.
constexpr const char* kAuthorOnly = "Seul l'auteur peut modifier ces sous-titres.";

class StreamSubsTest : public test::CommunityTest {
protected:
    void SetUp() override {
        CommunityTest::SetUp();
        auto ctx = test::routine_ctx(*backend_);
        ensure_stream_subs_tables(ctx);
        // A table name cannot be bound as a parameter, so it is joined into the statement.
        for (const char* table : {"stream_subtitle_cues", "stream_subtitle_tracks"})
            sql(std::string("DELETE FROM ") + table);
        author = user("auteur");
        other = user("autre");
    }
    test::CallResult push(std::int32_t who, const std::string& text, std::int64_t start, std::int64_t end,
                          const std::string& lang = "fr", std::int64_t stream_id = 42) {
        // Uses call and hands back the whole result, so a test can expect either the new id or an
        // error.
        return call("stream_subs_push_cue", args(who, {{"streamId", stream_id},
                                                       {"sourceLang", lang},
                                                       {"text", text},
                                                       {"tsStartMs", start},
                                                       {"tsEndMs", end}}));
    }
    // `since` is exclusive: a cue that starts exactly then is left out. A null limit asks for the
    // default page size.
    json recent(std::int64_t since, json limit = nullptr, const std::string& target = "") {
        return ok("stream_subs_live_recent",
                  args(author, {{"streamId", 42}, {"targetLang", target}, {"sinceTsMs", since}, {"limit", limit}}));
    }
    // The start times of a page's cues.
    static std::vector<std::int64_t> starts(const json& page) {
        std::vector<std::int64_t> out;
        for (const auto& c : page["cues"]) out.push_back(c["cue"]["ts_start_ms"].get<std::int64_t>());
        return out;
    }
    test::CallResult save(std::int32_t who, json input) {
        return call("stream_subs_archive_save", args(who, {{"input", std::move(input)}}));
    }
    json track(const std::string& lang, const std::string& format, const std::string& payload, bool source = false,
               std::int64_t stream_id = 42) {
        // The record's fields are in snake_case, unlike the camelCase arguments of the commands;
        // the forms test below shows that `streamId` is not accepted here.
        return {
            {"stream_id", stream_id}, {"lang", lang}, {"format", format}, {"payload", payload}, {"is_source", source}};
    }
    std::int32_t author = 0;
    std::int32_t other = 0;
};

TEST_F(StreamSubsTest, PushedCuesAreCheckedAndKeepTheirPusher) {
    struct Case {
        const char* name;
        std::string text;
        std::int64_t start;
        std::int64_t end;
        const char* error;  // "" stored
    };
    // The length is counted in characters after trimming. "é" takes two bytes in UTF-8, so the
    // accepted text is 3000 bytes long, and its three outer blanks do not count. Times may be
    // negative, but the end must be strictly later than the start.
    const Case cases[] = {
        {"blank", " \t\n", 0, 10, "Texte de cue vide."},
        {"1501 characters", repeat("é", 1501), 0, 10, "Cue trop longue (max 1500 caractères)."},
        {"equal times", "x", 10, 10, "ts_end_ms doit être > ts_start_ms."},
        {"1500 accented characters, trimmed", "  " + repeat("é", 1500) + " ", 0, 10, ""},
        {"one millisecond, negative start", "x", -5, -4, ""},
    };
    std::int64_t last_id = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The language is sent with blanks around it, and the query below finds it as 'fr', so it
        // is trimmed before it is stored.
        const auto r = push(author, c.text, c.start, c.end, " fr ");
        if (*c.error) {
            EXPECT_EQ(r.error(), c.error);
            continue;
        }
        ASSERT_TRUE(r.ok) << r.error();
        // The answer is the new row's id. Starting from 0, this also requires the first id to be
        // positive.
        EXPECT_GT(r.value.get<std::int64_t>(), last_id);
        last_id = r.value.get<std::int64_t>();
    }
    // Only the two accepted cues are there: a refused push leaves no row behind.
    EXPECT_EQ(count("SELECT COUNT(*) FROM stream_subtitle_cues"), 2);
    // CHAR_LENGTH counts characters, not bytes. Lengths 1 and 1500 belong to "x" and the accented
    // text, so the trimmed form is what was stored.
    EXPECT_EQ(count("SELECT COUNT(*) FROM stream_subtitle_cues WHERE pushed_by = ? AND source_lang = 'fr' AND "
                    "CHAR_LENGTH(text) IN (1, 1500)",
                    author),
              2);
    EXPECT_EQ(err("stream_subs_push_cue", {{"token", "nope"},
                                           {"streamId", 42},
                                           {"sourceLang", "fr"},
                                           {"text", "x"},
                                           {"tsStartMs", 0},
                                           {"tsEndMs", 1}}),
              "Session expirée, reconnecte-toi");
}

// A page grows past its limit when its last cue shares a start time with later ones. With a limit
// of 2 it would stop at 100, 200; the other two cues at 200 are added, because the next request,
// from 200 on, would skip them.
TEST_F(StreamSubsTest, PagesExtendToSharedStartTimes) {
    for (std::int64_t ts : {100, 200, 200, 200, 300}) ASSERT_TRUE(push(author, "c", ts, ts + 50).ok);
    // Its start time lies within the page's range, so only the stream id keeps this cue out.
    ASSERT_TRUE(push(author, "elsewhere", 150, 160, "fr", 43).ok);
    auto page = recent(0, 2);
    EXPECT_EQ(starts(page), (std::vector<std::int64_t>{100, 200, 200, 200}));
    EXPECT_EQ(page["latest_ts_start_ms"], 200);
    // Passes the previous page's latest_ts_start_ms back, as a client does to continue: nothing is
    // repeated and nothing is lost.
    page = recent(200, 2);
    EXPECT_EQ(starts(page), (std::vector<std::int64_t>{300}));
    page = recent(300);
    EXPECT_EQ(page["cues"], json::array());
    // With no cue to take it from, the marker stays at the time asked for, so a polling client
    // keeps its place.
    EXPECT_EQ(page["latest_ts_start_ms"], 300);
    EXPECT_EQ(test::keys_of(recent(0)),
              (std::vector<std::string>{"stream_id", "target_lang", "cues", "latest_ts_start_ms"}));
    // Comparing dumps holds the entry to its exact JSON text. The id is read from the answer
    // itself, since it cannot be known beforehand.
    EXPECT_EQ(recent(0)["cues"][0].dump(), json({{"cue",
                                                  {{"id", recent(0)["cues"][0]["cue"]["id"]},
                                                   {"stream_id", 42},
                                                   {"source_lang", "fr"},
                                                   {"text", "c"},
                                                   {"ts_start_ms", 100},
                                                   {"ts_end_ms", 150}}},
                                                 {"translation", nullptr}})
                                               .dump());

    // Page sizes, on distinct start times.
    sql("DELETE FROM stream_subtitle_cues");
    // Start times 1 to 70 are distinct, so no page is extended, and 70 rows are more than the
    // largest page can hold.
    for (int i = 1; i <= 70; ++i)
        exec(
            "INSERT INTO stream_subtitle_cues (stream_id, source_lang, text, ts_start_ms, ts_end_ms) VALUES (42, "
            "'fr', 'c', ?, ?)",
            i, i + 1);
    struct Case {
        json limit;
        std::size_t size;
    };
    // Null gives the default of 20; 0 and -5 are raised to 1; 1000 is lowered to 60; 7 is in range
    // and kept.
    const Case cases[] = {{nullptr, 20}, {0, 1}, {-5, 1}, {1000, 60}, {7, 7}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.limit.dump());
        EXPECT_EQ(recent(0, c.limit)["cues"].size(), c.size);
    }
}

TEST_F(StreamSubsTest, TranslationsOnlyWhereTheLanguageDiffers) {
    ASSERT_TRUE(push(author, "bonjour", 1, 2, "fr").ok);
    ASSERT_TRUE(push(author, "hello", 3, 4, "en").ok);
    ASSERT_TRUE(push(author, "panne", 5, 6, "FR").ok);
    const auto translations = [&](const std::string& target) {
        std::vector<json> out;
        // The page has its own variable so that it outlives the loop, which walks over a part of
        // it.
        const auto page = recent(0, nullptr, target);
        for (const auto& c : page["cues"]) out.push_back(c["translation"]);
        return out;
    };
    // No translator yet: every translation is null.
    EXPECT_EQ(translations("de"), (std::vector<json>{nullptr, nullptr, nullptr}));

    // Installed only now, so the same cues are first read without a translator. The result spells
    // out both languages and the text, which lets the expected strings show exactly what was
    // passed in.
    backend_->runtime.upkeep.translate_text = [](Ctx&, std::string_view text, std::string_view from,
                                                 std::string_view to) -> std::string {
        // A failure must cost only this cue's translation: the page still arrives, with null in
        // that place.
        if (text == "panne") throw CommandError("Traduction indisponible.");
        return std::string(from) + ">" + std::string(to) + ":" + std::string(text);
    };
    struct Case {
        std::string target;
        std::vector<json> expected;
    };
    // An empty target or "auto" asks for no translation. In the "en" row the two nulls differ in
    // cause: "hello" is already English, while "panne" is sent to the translator and fails.
    const Case cases[] = {
        {"", {nullptr, nullptr, nullptr}},
        {"auto", {nullptr, nullptr, nullptr}},
        {" fr ", {nullptr, "en>fr:hello", nullptr}},  // "FR" differs in case: translated, and that one fails
        {"en", {"fr>en:bonjour", nullptr, nullptr}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.target);
        EXPECT_EQ(translations(c.target), c.expected);
    }
    // The answer names the trimmed target, not the text that was sent.
    EXPECT_EQ(recent(0, nullptr, " fr ")["target_lang"], "fr");
}

TEST_F(StreamSubsTest, OnlyThePusherCorrectsACue) {
    const auto id = push(author, "premier", 0, 10).value.get<std::int64_t>();
    // Leaves out pushed_by, which a push fills in, so nobody can be recognised as this cue's
    // pusher.
    exec(
        "INSERT INTO stream_subtitle_cues (stream_id, source_lang, text, ts_start_ms, ts_end_ms) VALUES (42, 'fr', "
        "'ancien', 0, 1)");
    const auto legacy = count("SELECT MAX(id) FROM stream_subtitle_cues");
    struct Case {
        const char* name;
        std::int32_t who;
        std::int64_t cue;
        std::string text;
        const char* error;  // "" corrected
    };
    // Blank and overlong texts share one message here, whereas a push has one for each. The two
    // accepted rows come last and change the same cue, so a correction can itself be corrected.
    const Case cases[] = {
        {"blank", author, id, " \n\t ", "Texte de cue invalide."},
        {"1501 characters", author, id, repeat("é", 1501), "Texte de cue invalide."},
        {"no such cue", author, 987654321, "x", "Cue introuvable."},
        {"someone else", other, id, "volé", kAuthorOnly},
        {"a cue without a known pusher", author, legacy, "x", kAuthorOnly},
        {"1500 accented characters", author, id, " " + repeat("é", 1500) + " ", ""},
        {"corrected again", author, id, "second", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto r = call("stream_subs_edit_cue", args(c.who, {{"cueId", c.cue}, {"newText", c.text}}));
        if (*c.error) {
            EXPECT_EQ(r.error(), c.error);
        } else {
            ASSERT_TRUE(r.ok) << r.error();
            EXPECT_EQ(r.value, nullptr);
        }
    }
    EXPECT_EQ(text("SELECT text FROM stream_subtitle_cues WHERE id = ?", id), "second");
    // Here count reads a single number, the editor's id; the row is found only if the time of the
    // edit was set too.
    EXPECT_EQ(count("SELECT edited_by FROM stream_subtitle_cues WHERE id = ? AND edited_at IS NOT NULL", id), author);
    EXPECT_EQ(text("SELECT text FROM stream_subtitle_cues WHERE id = ?", legacy), "ancien");
}

TEST_F(StreamSubsTest, ArchiveSaveNormalisesAndKeepsItsSaver) {
    // Exactly the largest payload allowed, 2,097,152 bytes; one more "a" goes over it.
    const std::string limit(2 * 1024 * 1024, 'a');
    struct Case {
        const char* name;
        json input;
        std::string error;  // empty: saved
    };
    // The first row is wrong in format, language and size at once, which fixes that the format is
    // reported first. The accented payload has 1,048,577 characters but 2,097,154 bytes, so the
    // limit counts bytes, unlike the limit on cues.
    const Case cases[] = {
        {"unknown format first", track(" ", "ass", limit + "a"), "Format inconnu : ass (srt|vtt)."},
        {"2 MiB and one byte", track("fr", "srt", limit + "a"), "Payload trop volumineux (max 2 Mo)."},
        {"2 MiB counted in bytes", track("fr", "srt", repeat("é", 1024 * 1024 + 1)),
         "Payload trop volumineux (max 2 Mo)."},
        {"blank language", track(" \t", "srt", "x"), "Langue requise."},
        {"exactly 2 MiB", track("fr", "srt", limit), ""},
        {"format in capitals with blanks", track(" fr ", " VTT ", "  WEBVTT\n\n  ", true), ""},
        {"empty payload", track("en", "srt", ""), ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto r = save(author, c.input);
        if (!c.error.empty()) {
            EXPECT_EQ(r.error(), c.error);
        } else {
            EXPECT_TRUE(r.ok) << r.error();
        }
    }
    // The accepted rows are fr/srt, fr/vtt and en/srt: three different pairs, so three tracks, and
    // an empty payload still makes one.
    EXPECT_EQ(count("SELECT COUNT(*) FROM stream_subtitle_tracks"), 3);
    const auto get = [&](const std::string& lang, const std::string& format) {
        return call("stream_subs_archive_get", args(other, {{"streamId", 42}, {"lang", lang}, {"format", format}}));
    };
    // The payload comes back with its blanks and line breaks, although the language and format
    // saved with it were normalised.
    EXPECT_EQ(get("fr", "vtt").value, "  WEBVTT\n\n  ");
    EXPECT_EQ(get(" fr ", "VTT").value, "  WEBVTT\n\n  ");
    // Only the format ignores case; a language in capitals is a different one. An unknown format
    // is reported as a missing track here, not as an unknown format as when saving.
    EXPECT_EQ(get("FR", "vtt").error(), "Piste de sous-titres introuvable.");
    EXPECT_EQ(get("fr", "ass").error(), "Piste de sous-titres introuvable.");

    // Saving again replaces in place; another user cannot.
    const auto first = save(author, track("fr", "vtt", "v1", true)).value;
    const auto created = text("SELECT created_at FROM stream_subtitle_tracks WHERE id = ?", first.get<std::int64_t>());
    // The same id shows that the row is updated in place, not deleted and inserted again;
    // created_at, read before this save, must survive it too.
    EXPECT_EQ(save(author, track("fr", "vtt", "v2", false)).value, first);
    EXPECT_EQ(save(other, track("fr", "vtt", "volé", true)).error(), kAuthorOnly);
    EXPECT_EQ(get("fr", "vtt").value, "v2");
    // The flag follows the author's last save, which turned it off; the refused save by the other
    // user asked for true and changed nothing.
    EXPECT_EQ(count("SELECT is_source FROM stream_subtitle_tracks WHERE id = ?", first.get<std::int64_t>()), 0);
    EXPECT_EQ(text("SELECT created_at FROM stream_subtitle_tracks WHERE id = ?", first.get<std::int64_t>()), created);

    // The record's own forms.
    struct Form {
        const char* name;
        json input;
        const char* error_part;  // "" saved
    };
    // Field names and types are strict, but an extra member is ignored. The array form gives the
    // values by position: stream_id, lang, format, payload, is_source.
    const Form forms[] = {
        {"camelCase stream id",
         {{"streamId", 42}, {"lang", "de"}, {"format", "srt"}, {"payload", "x"}, {"is_source", false}},
         "missing field `stream_id`"},
        {"flag as a number",
         {{"stream_id", 42}, {"lang", "de"}, {"format", "srt"}, {"payload", "x"}, {"is_source", 1}},
         "invalid type"},
        {"extra member",
         {{"stream_id", 42}, {"lang", "de"}, {"format", "srt"}, {"payload", "x"}, {"is_source", false}, {"more", 1}},
         ""},
        {"array form", {42, "it", "srt", "x", false}, ""},
    };
    for (const auto& f : forms) {
        SCOPED_TRACE(f.name);
        const auto r = save(author, f.input);
        if (*f.error_part) {
            EXPECT_NE(r.error().find(f.error_part), std::string::npos) << r.error();
        } else {
            EXPECT_TRUE(r.ok) << r.error();
        }
    }
}

TEST_F(StreamSubsTest, ArchiveListOrderAndCap) {
    // A stream without tracks gives an empty list, not an error.
    EXPECT_EQ(ok("stream_subs_archive_list", args(other, {{"streamId", 42}})), json::array());
    for (const auto& [lang, format, source] : std::vector<std::tuple<std::string, std::string, bool>>{
             {"en", "vtt", false}, {"de", "srt", false}, {"fr", "vtt", true}, {"en", "srt", false}})
        ASSERT_TRUE(save(author, track(lang, format, "x", source)).ok);
    const auto listed = ok("stream_subs_archive_list", args(other, {{"streamId", 42}}));
    std::vector<std::string> order;
    for (const auto& t : listed) order.push_back(t["lang"].get<std::string>() + "." + t["format"].get<std::string>());
    // The source track comes first, then language and format decide: "fr" precedes "de" only
    // because it is the source, and en.srt precedes en.vtt although it was saved later.
    EXPECT_EQ(order, (std::vector<std::string>{"fr.vtt", "de.srt", "en.srt", "en.vtt"}));
    // Saved as a boolean but listed as a number; the dumped text tells 1 from true.
    EXPECT_EQ(listed[0]["is_source"].dump(), "1");
    EXPECT_EQ(listed[1]["is_source"].dump(), "0");
    // The payload is left out of the list and has to be fetched track by track.
    EXPECT_EQ(test::keys_of(listed[0]),
              (std::vector<std::string>{"id", "stream_id", "lang", "format", "is_source", "created_at"}));
    // Languages l0 to l69 keep the 70 rows distinct, and 70 is above the 64 that a list returns at
    // most.
    for (int i = 0; i < 70; ++i)
        exec("INSERT INTO stream_subtitle_tracks (stream_id, lang, format, payload) VALUES (77, ?, 'srt', 'x')",
             "l" + std::to_string(i));
    EXPECT_EQ(ok("stream_subs_archive_list", args(other, {{"streamId", 77}})).size(), 64u);
}

}  // namespace
}  // namespace qzn
