/*
 * Runs the commands that create, edit, repost and delete posts against a real database, and
 * compares the exact refusal sentences and the rows left behind. Most tests call a command with a
 * user's token, then query the tables directly to see what was written or that nothing was. Rate
 * limits count a user's earlier actions, so the tests reset the log wherever previous posts would
 * disturb the next check. Some tests alter the schema, hold a row lock from a second connection or
 * race several clients, in order to reach failures that plain calls do not produce.
 */
#include <gtest/gtest.h>

#include "posts_support.hpp"
#include "social/notifications.hpp"
#include "support/race.hpp"

namespace qzn {
namespace {

using test::PostsTest;

// Takes a string as its unit because "é" is two bytes in UTF-8: 500 of them make 1000 bytes but
// 500 characters, which shows that the length limit counts characters.
std::string repeat(const std::string& unit, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) out += unit;
    return out;
}

// The number at the end of each address keeps the entries distinct and lets a test check that
// their order survived.
json gallery_of(int count) {
    json out = json::array();
    for (int i = 0; i < count; ++i) out.push_back({{"url", "https://x.test/" + std::to_string(i)}, {"kind", "image"}});
    return out;
}

class PostsCreateTest : public PostsTest {};

// Every creation form and refusal, each on a fresh rate allowance.
TEST_F(PostsCreateTest, KindsLimitsAndChecks) {
    const auto author = user("author");
    // GROUPS is a reserved word in MySQL, hence the backquotes around the table name.
    exec("INSERT INTO `groups` (id, name) VALUES ('g1', 'G')");
    exec("INSERT INTO group_members (group_id, user_id, role) VALUES ('g1', ?, 'member')", author);
    // Channel 7 lies in the author's group and channel 8 in a group he has not joined, so the two
    // differ in membership alone.
    exec("INSERT INTO group_text_channels (id, group_id, name) VALUES (7, 'g1', 'général'), (8, 'other', 'x')");
    struct Case {
        const char* name;
        json args;
        std::string error;  // empty: the post is created
    };
    const Case cases[] = {
        {"plain", {{"content", "  Bonjour  "}, {"scope", "CITY"}}, ""},
        {"blank plain", {{"content", "   "}, {"scope", "city"}}, "Le post est vide"},
        {"500 accented", {{"content", repeat("é", 500)}, {"scope", "world"}}, ""},
        {"501", {{"content", repeat("é", 501)}, {"scope", "world"}}, "Post trop long (max 500 caractères)"},
        {"image without text",
         {{"content", ""}, {"scope", "world"}, {"mediaType", " IMAGE "}, {"mediaUrl", "https://i.test/a.png"}},
         ""},
        {"image without url",
         {{"content", "x"}, {"scope", "world"}, {"mediaType", "image"}},
         "media_url manquant pour image/video"},
        {"image other scheme",
         {{"content", "x"}, {"scope", "world"}, {"mediaType", "image"}, {"mediaUrl", "javascript:alert(1)"}},
         "media_url invalide (http ou https)"},
        {"link kind", {{"content", "x"}, {"scope", "world"}, {"mediaType", "link"}}, "media_type invalide"},
        {"poll",
         {{"content", ""},
          {"scope", "world"},
          {"mediaType", "poll"},
          {"pollQuestion", "Q ?"},
          {"pollOptions", {"a", " ", "b"}}},
         ""},
        {"poll 5 options",
         {{"content", ""},
          {"scope", "world"},
          {"mediaType", "poll"},
          {"pollQuestion", "Q"},
          {"pollOptions", {"a", "b", "c", "d", "e"}}},
         "Sondage : entre 2 et 4 options requises"},
        {"poll long option",
         {{"content", ""},
          {"scope", "world"},
          {"mediaType", "poll"},
          {"pollQuestion", "Q"},
          {"pollOptions", {"a", repeat("o", 81)}}},
         "Option trop longue (max 80)"},
        {"poll 48h",
         {{"content", ""},
          {"scope", "world"},
          {"mediaType", "poll"},
          {"pollQuestion", "Q"},
          {"pollOptions", {"a", "b"}},
          {"pollDurationHours", 48}},
         "Durée invalide (24, 72, 168 ou 720 heures)"},
        {"poll no question",
         {{"content", ""}, {"scope", "world"}, {"mediaType", "poll"}, {"pollOptions", {"a", "b"}}},
         "poll_question requis pour media_type=poll"},
        {"article no title", {{"content", ""}, {"scope", "world"}, {"mediaType", "article"}}, "Titre d'article requis"},
        {"article no body",
         {{"content", ""}, {"scope", "world"}, {"mediaType", "article"}, {"articleTitle", "T"}},
         "Un article doit avoir un corps"},
        {"article 16000",
         {{"content", repeat("a", 16000)},
          {"scope", "world"},
          {"mediaType", "article"},
          {"articleTitle", "T"},
          {"articleCoverUrl", "https://c.test/c.jpg"}},
         ""},
        {"article 16001",
         {{"content", repeat("a", 16001)}, {"scope", "world"}, {"mediaType", "article"}, {"articleTitle", "T"}},
         "Post trop long (max 16000 caractères)"},
        {"gallery 10",
         {{"content", ""}, {"scope", "world"}, {"mediaType", "gallery"}, {"gallery", gallery_of(10)}},
         ""},
        {"gallery 11",
         {{"content", ""}, {"scope", "world"}, {"mediaType", "gallery"}, {"gallery", gallery_of(11)}},
         "Galerie : 10 médias maximum"},
        {"gallery empty", {{"content", ""}, {"scope", "world"}, {"mediaType", "gallery"}}, "Galerie vide"},
        {"gallery kind",
         {{"content", ""},
          {"scope", "world"},
          {"mediaType", "gallery"},
          {"gallery", {{{"url", "https://a.test"}, {"kind", "gif"}}}}},
         "Type de média de galerie invalide"},
        {"gallery scheme",
         {{"content", ""},
          {"scope", "world"},
          {"mediaType", "gallery"},
          {"gallery", {{{"url", "file:///etc/passwd"}, {"kind", "link"}}}}},
         "URL de média de galerie invalide"},
        {"scope", {{"content", "x"}, {"scope", "galaxy"}}, "Scope invalide"},
        {"channel without id", {{"content", "x"}, {"scope", "channel"}}, "channel_id requis pour scope=channel"},
        {"id without channel",
         {{"content", "x"}, {"scope", "city"}, {"channelId", 7}},
         "channel_id ne peut être fourni qu'avec scope=channel"},
        {"channel", {{"content", "x"}, {"scope", "channel"}, {"channelId", 7}}, ""},
        {"missing channel", {{"content", "x"}, {"scope", "channel"}, {"channelId", 99}}, "Channel introuvable"},
        {"not a member",
         {{"content", "x"}, {"scope", "channel"}, {"channelId", 8}},
         "Tu dois être membre du groupe pour publier dans ce channel"},
        {"friends", {{"content", "x"}, {"scope", "city"}, {"visibility", " Friends "}}, ""},
        {"audience word",
         {{"content", "x"}, {"scope", "city"}, {"visibility", "everyone"}},
         "Visibilité invalide (public, friends ou followers)"},
        {"mentions", {{"content", "@a @b @c @d @e @f"}, {"scope", "city"}}, "Trop de @mentions (6/5 max par post)."},
        {"phishing",
         {{"content", "vois HTTPS://WWW.www.Free-Nitro-Gift.com./x"}, {"scope", "city"}},
         "Ce lien est marqué comme phishing par notre blocklist. Post refusé."},
    };
    for (const auto& c : cases) {
        // Eight rows create a post. Without the reset, the sixth within a minute would bring the
        // burst penalty, and later rows would fail on the rate limit instead of on their own
        // check.
        reset_rate(author);
        auto args = with_token(author, c.args);
        // Counted anew for each row, since the posts of earlier rows stay in the table.
        const auto before = count("SELECT COUNT(*) FROM posts");
        if (c.error.empty()) {
            ok("posts_create", args);
            EXPECT_EQ(count("SELECT COUNT(*) FROM posts"), before + 1) << c.name;
        } else {
            EXPECT_EQ(err("posts_create", args), c.error) << c.name;
            EXPECT_EQ(count("SELECT COUNT(*) FROM posts"), before) << c.name;
        }
    }
    // The lowest id belongs to the "plain" row, the first one accepted, whose text was sent with
    // blanks on both sides.
    EXPECT_EQ(text("SELECT content FROM posts ORDER BY id LIMIT 1"), "Bonjour");
    EXPECT_EQ(text("SELECT options FROM posts_polls"), R"(["a","b"])");
    // 72 hours from the creation, read a moment later: 71 whole hours or 72.
    const auto poll_hours = count("SELECT TIMESTAMPDIFF(HOUR, NOW(), expires_at) FROM posts_polls");
    // No duration was sent with this poll, so 72 hours is the default.
    EXPECT_TRUE(poll_hours == 71 || poll_hours == 72) << poll_hours;
    // Two accepted rows have the content "x", and one of them is in a channel; leaving channels
    // out selects the "friends" row alone.
    EXPECT_EQ(text("SELECT visibility FROM posts WHERE content = 'x' AND channel_id IS NULL"), "friends");
    EXPECT_EQ(count("SELECT channel_id FROM posts WHERE channel_id IS NOT NULL"), 7);
    EXPECT_EQ(text("SELECT media_type FROM posts WHERE media_url = 'https://i.test/a.png'"), "image");
    // The keys come back in alphabetical order although gallery_of() gives the url first, so the
    // expected text starts with "kind".
    EXPECT_TRUE(text("SELECT gallery_json FROM posts WHERE media_type = 'gallery'")
                    .starts_with(R"([{"kind":"image","url":"https://x.test/0"},{"kind)"));
}

// Sanctions, a sanction table that cannot be read, the new-account cap,
// banned words (body and title) and the daily allowance.
TEST_F(PostsCreateTest, ProtectiveChecks) {
    const auto author = user("author");
    const json post = {{"content", "salut"}, {"scope", "city"}};
    exec("INSERT INTO user_sanctions (target_user_id, scope, reason, created_by) VALUES (?, 'post', 'spam', 1)",
         author);
    const std::string banned = "Tu es temporairement interdit de publier. Consulte tes avertissements.";
    EXPECT_EQ(err("posts_create", with_token(author, post)), banned);
    sql("DELETE FROM user_sanctions");
    // A sanction that cannot be read refuses without telling the author he is barred.
    sql("ALTER TABLE user_sanctions CHANGE scope scope_renamed VARCHAR(16) NOT NULL");
    EXPECT_EQ(err("posts_create", with_token(author, post)),
              "Vérification des sanctions impossible pour le moment, réessaie dans un instant.");
    // The old name has to be back before the next post, which would otherwise stop at the
    // sanctions again.
    sql("ALTER TABLE user_sanctions CHANGE scope_renamed scope VARCHAR(16) NOT NULL");

    exec("UPDATE users SET quarantine_until = NOW() + INTERVAL 1 DAY, quarantine_lifted_at = NULL WHERE id = ?",
         author);
    // Seeded posts write no action log, so this refusal shows that the welcome cap counts rows in
    // posts. They are dated less than three hours back.
    for (int i = 0; i < 3; ++i) seed_post(author, "old");
    EXPECT_EQ(err("posts_create", with_token(author, post)),
              "Nouveau compte : tu peux poster 3 fois par jour pendant ta période d'accueil (48h).");
    // The period ended a second ago and nothing else has lifted it: the next accepted post fills
    // in quarantine_lifted_at itself.
    exec("UPDATE users SET quarantine_until = NOW() - INTERVAL 1 SECOND WHERE id = ?", author);
    ok("posts_create", with_token(author, post));
    EXPECT_FALSE(is_null("SELECT quarantine_lifted_at FROM users WHERE id = " + std::to_string(author)));

    sql("INSERT INTO banned_words (word, lang, active) VALUES ('arnaque', 'fr', 1)");
    // The back end is started again once the word is in the table, so that it runs with this word
    // from the start.
    restart(Settings::from_environment());
    const std::string refusal = "Ce message contient un mot interdit par la politique de modération : « arnaque ».";
    EXPECT_EQ(err("posts_create", with_token(author, {{"content", "une arnaque"}, {"scope", "city"}})), refusal);
    // The title is screened even though no article type is given. It says "Arnaque" with a
    // capital, and the refusal quotes the word as the list spells it.
    EXPECT_EQ(
        err("posts_create", with_token(author, {{"content", "ok"}, {"scope", "city"}, {"articleTitle", "Arnaque"}})),
        refusal);
    // One record for the body and one for the title: refused posts leave a trace here although
    // they create no post.
    EXPECT_EQ(count("SELECT COUNT(*) FROM moderation_violations WHERE source_type IN ('post_body', 'post_title')"), 2);

    // Six posts within a minute halve the daily allowance of nine.
    reset_rate(author);
    // Half of nine is rounded down to four. The six posts all pass, because the penalty starts
    // after the sixth, and the seventh is measured against four.
    for (int i = 0; i < 6; ++i) ok("posts_create", with_token(author, post));
    EXPECT_EQ(err("posts_create", with_token(author, post)), "Limite atteinte : 4 posts par jour. Réessaie plus tard.");
}

// A published post drops one mention into the inbox of each user it names
// (any letter case, the author and unknown names aside); a refused post and
// a comment notify nobody.
// The daily cap counts the posts that exist: a post refused after the cap's
// screen (for its scope, or a channel its author may not write in) or whose
// transaction fails (here on a row of its feed heads that another client
// holds past the lock wait) leaves no log line, so that the day's posts go on.
TEST_F(PostsCreateTest, PostsRefusedAfterTheCapAreNotCounted) {
    const auto author = user("author");
    exec("INSERT INTO `groups` (id, name) VALUES ('g2', 'G')");
    // The author is not added to group g2, so posting to channel 9 fails on membership and not on
    // a missing channel.
    exec("INSERT INTO group_text_channels (id, group_id, name) VALUES (9, 'g2', 'x')");
    const json post = {{"content", "salut"}, {"scope", "city"}};
    const auto id = std::to_string(author);
    // Reads the log afresh at each call, so the same check can be repeated after every stage.
    const auto logged = [&] {
        return count("SELECT COUNT(*) FROM user_action_log WHERE action_type = 'post_create' AND user_id = " + id);
    };
    // This post also creates the author's row in feed_author_heads, which the second connection
    // locks further down.
    ok("posts_create", with_token(author, post));
    ASSERT_EQ(logged(), 1);
    struct Case {
        const char* what;
        json args;
        std::string expected;
    };
    const Case cases[] = {
        {"a scope", {{"content", "x"}, {"scope", "galaxy"}}, "Scope invalide"},
        {"a channel of another group",
         {{"content", "x"}, {"scope", "channel"}, {"channelId", 9}},
         "Tu dois être membre du groupe pour publier dans ce channel"},
    };
    // Six refusals follow the one accepted post. If they were logged, the log would hold seven
    // lines, enough to bring the burst penalty on the posts at the end.
    for (int round = 0; round < 3; ++round) {
        for (const auto& c : cases) EXPECT_EQ(err("posts_create", with_token(author, c.args)), c.expected) << c.what;
    }
    // Without this row the FOR UPDATE below would not hold the author's head, and the post would
    // not fail in the intended way.
    ASSERT_EQ(count("SELECT COUNT(*) FROM feed_author_heads WHERE user_id = " + id), 1);
    // A connection of its own is needed: a lock does not block the transaction that holds it.
    auto holder = database().connect();
    holder->exec_text("BEGIN");
    holder->exec("SELECT user_id FROM feed_author_heads WHERE user_id = ? FOR UPDATE", author);
    // The call runs on this thread while the lock is held, so it can end only when its wait for
    // the lock runs out. The rollback comes after it and frees the row for the posts that follow.
    const auto held = call("posts_create", with_token(author, post));
    holder->exec_text("ROLLBACK");
    EXPECT_EQ(held.error(), db::kDbConflict);
    EXPECT_EQ(logged(), 1);
    // The post's own row is undone with the failed transaction, so the first post remains the only
    // one.
    EXPECT_EQ(count("SELECT COUNT(*) FROM posts WHERE user_id = " + id), 1);
    // Five more posts within the minute: the sixth of the minute brings the
    // burst penalty, for the posts after it.
    for (int i = 0; i < 5; ++i) ok("posts_create", with_token(author, post));
    EXPECT_EQ(logged(), 6);
    EXPECT_EQ(err("posts_create", with_token(author, post)), "Limite atteinte : 4 posts par jour. Réessaie plus tard.");
}

// A database whose visibility column is still the older list (its
// widening is the operator's step): a post for the followers is refused with
// a sentence that names the database, not the value, and leaves nothing.
TEST_F(PostsCreateTest, AVisibilityTheDatabaseLacksNamesTheOperatorsStep) {
    const auto author = user("author");
    // Narrows the column once set-up is done, which leaves "followers" as a value the command
    // knows and the column does not.
    exec("ALTER TABLE posts MODIFY COLUMN visibility ENUM('public','friends') NOT NULL DEFAULT 'public'");
    EXPECT_EQ(
        err("posts_create", with_token(author, {{"content", "x"}, {"scope", "city"}, {"visibility", "followers"}})),
        "Cette base de données n'accepte pas encore la visibilité « followers » : son opérateur doit élargir la "
        "colonne posts.visibility (voir docs/operating.md).");
    EXPECT_EQ(count("SELECT COUNT(*) FROM posts"), 0);
    // The refusal must not use up the daily allowance either, so the log is checked along with the
    // posts.
    EXPECT_EQ(count("SELECT COUNT(*) FROM user_action_log WHERE action_type = 'post_create'"), 0);
    // Values the narrower column still has keep working, so the refusal concerns the one value and
    // not every post.
    ok("posts_create", with_token(author, {{"content", "x"}, {"scope", "city"}, {"visibility", "friends"}}));
    EXPECT_EQ(count("SELECT COUNT(*) FROM posts"), 1);
}

// New accounts' posts sent at once from six clients, round after round: the
// daily cap of the welcome period holds, and each refusal is one of the
// limits' sentences.
TEST_F(PostsCreateTest, RacingPostsOfANewAccountKeepItsDailyCap) {
    constexpr int kClients = 6;
    std::vector<std::unique_ptr<Backend>> clients;
    for (int i = 0; i < kClients; ++i) clients.push_back(test::client_of(database()));
    for (int round = 0; round < 12; ++round) {
        // Each round has a new author, so the cap starts from zero and a result does not depend on
        // the rounds before it.
        const auto name = "author" + std::to_string(round);
        const auto author = user(name);
        exec("UPDATE users SET quarantine_until = NOW() + INTERVAL 1 DAY, quarantine_lifted_at = NULL WHERE id = ?",
             author);
        std::vector<std::string> tokens;
        // Every client signs the author in for itself, and each call below pairs a client with the
        // token that client got.
        for (auto& client : clients) tokens.push_back(test::sign_in(*client, author, name));
        std::vector<std::function<test::CallResult()>> posts;
        for (int i = 0; i < 8; ++i) {
            // The index is captured by value because the loop has moved on by the time the race
            // runs the calls. The references stay valid, since the race ends inside this round.
            posts.push_back([&, i] {
                return test::call(
                    *clients[i % 4], "posts_create",
                    {{"token", tokens[i % 4]}, {"content", "salut " + std::to_string(i)}, {"scope", "city"}});
            });
        }
        int stored = 0;
        for (const auto& r : test::race(posts)) {
            if (r.ok) {
                ++stored;
                continue;
            }
            // Which limit a losing post meets first depends on timing, so either sentence is
            // accepted. Any other error, such as a database conflict reaching the user, fails the
            // test.
            EXPECT_TRUE(r.error() ==
                            "Nouveau compte : tu peux poster 3 fois par jour pendant ta période d'accueil (48h)." ||
                        r.error().starts_with("Limite atteinte : "))
                << r.error();
        }
        // Exactly three of the eight must pass. More would mean that two posts read the count
        // before either was stored, and fewer that a post was refused while room was left.
        EXPECT_EQ(stored, 3) << "round " << round;
        // The table is counted too, so that a post stored behind a refused answer would show up.
        EXPECT_EQ(count("SELECT COUNT(*) FROM posts WHERE user_id = " + std::to_string(author)), 3)
            << "round " << round;
    }
}

TEST_F(PostsCreateTest, MentionsNotify) {
    const auto author = user("author");
    const auto bob = user("bob");
    const auto cleo = user("cleo");
    auto ctx = test::routine_ctx(*backend_);
    ensure_notifications_tables(ctx);  // made at start-up in the client
    // Counts mentions alone, so other kinds of notification for the same user do not disturb the
    // numbers.
    const auto mentions = [&](std::int32_t who) {
        return count("SELECT COUNT(*) FROM notifications WHERE kind = 'mention' AND user_id = " + std::to_string(who));
    };
    // The text names bob but the media type is refused, so no notification may be written before
    // the post has passed its checks.
    EXPECT_EQ(err("posts_create", with_token(author, {{"content", "@bob"}, {"scope", "world"}, {"mediaType", "link"}})),
              "media_type invalide");
    EXPECT_EQ(mentions(bob), 0);

    // Five mentions are written, which stays within the limit of five. Bob is named twice and gets
    // one notification, "@CLEO" finds cleo, and the author and the unknown name get none.
    const auto post =
        ok("posts_create", with_token(author, {{"content", "  Salut @bob, @CLEO, @bob, @author et @personne  "},
                                               {"scope", "world"}}))["id"];
    EXPECT_EQ(mentions(bob), 1);
    EXPECT_EQ(mentions(cleo), 1);
    EXPECT_EQ(mentions(author), 0);
    auto row = conn->query_one("SELECT title, body, payload_json FROM notifications WHERE user_id = ?", cleo);
    EXPECT_EQ(row->str(0), "author t'a mentionné");
    // The body quotes the text as stored, without the blanks it was sent with.
    EXPECT_EQ(row->str(1), "Dans un post : Salut @bob, @CLEO, @bob, @author et @personne");
    // The post's id appears in the payload as a number without quotes, which is also what dump()
    // gives for the answered id.
    EXPECT_EQ(row->str(2), "{\"post_id\":" + post.dump() + "}");

    // Bob's count stays at one, left over from the post, although the comment names him.
    ok("posts_comment_create", with_token(cleo, {{"postId", post}, {"content", "merci @bob"}}));
    EXPECT_EQ(mentions(bob), 1);
}

TEST_F(PostsCreateTest, EditsReposts) {
    const auto author = user("author");
    const auto other = user("other");
    const auto post = seed_post(author, "avant");
    // Returns the result as it is, so the same helper serves accepted and refused edits.
    const auto update = [&](std::int32_t who, json content) {
        return call("posts_update", with_token(who, {{"postId", post}, {"content", content}}));
    };
    EXPECT_TRUE(update(author, "  après  ").ok);
    EXPECT_EQ(text("SELECT content FROM posts WHERE id = " + std::to_string(post)), "après");
    // Saving the same text again must succeed. MySQL by default reports zero affected rows for
    // such an update, so that number alone cannot mean that the post is missing.
    EXPECT_TRUE(update(author, "après").ok);
    // Someone else's post and a missing one share this sentence.
    EXPECT_EQ(update(other, "x").error(), "Post introuvable ou non autorisé");
    EXPECT_EQ(update(author, "   ").error(), "Le contenu ne peut pas être vide");
    EXPECT_EQ(update(author, repeat("a", 501)).error(), "Post trop long (max 500 caractères)");
    EXPECT_EQ(err("posts_update", with_token(author, {{"postId", 0}, {"content", "x"}})), "post_id invalide");

    const auto repost = ok("posts_repost", with_token(other, {{"originalPostId", post}, {"content", "  vu  "}}))["id"];
    // Reposting a repost links to the first post, so chains stay one level deep: the new row holds
    // the id of post, not of repost.
    const auto again = ok("posts_repost", with_token(author, {{"originalPostId", repost}}))["id"];
    EXPECT_EQ(count("SELECT original_post_id FROM posts WHERE id = " + again.dump()), post);
    EXPECT_EQ(text("SELECT content FROM posts WHERE id = " + repost.dump()), "vu");
    // The two users are not friends, and the refusal is the one for a missing post, so the answer
    // does not reveal that a hidden post exists.
    const auto hidden = seed_post(author, "amis", "friends");
    EXPECT_EQ(err("posts_repost", with_token(other, {{"originalPostId", hidden}})), "Post original introuvable");
    EXPECT_EQ(err("posts_repost", with_token(other, {{"originalPostId", 0}})), "original_post_id invalide");
    EXPECT_EQ(err("posts_repost", with_token(other, {{"originalPostId", post}, {"content", repeat("é", 501)}})),
              "Citation trop longue (max 500 caractères)");
    // Deletes the original by SQL, without the delete command. Its repost can then no longer serve
    // as a source, because there is no first post left to link to.
    exec("DELETE FROM posts WHERE id = ?", post);
    EXPECT_EQ(err("posts_repost", with_token(other, {{"originalPostId", repost}})), "Post original introuvable");
}

// Who may delete: the author, any staff member, a moderator of the channel's
// group; everybody else is refused. Side rows go with the post.
TEST_F(PostsCreateTest, DeletionRights) {
    const auto author = user("author");
    const auto staff = user("staff");
    const auto moderator = user("moderator");
    const auto member = user("member");
    const auto stranger = user("stranger");
    // The staff role reappears in brackets in the audit action expected below.
    exec("UPDATE users SET staff_role = 'moderation' WHERE id = ?", staff);
    exec("INSERT INTO group_text_channels (id, group_id, name) VALUES (5, 'g1', 'c')");
    // The stranger belongs to the group with the role "Admin", capital included. His refusal below
    // shows that this spelling gives no right to delete.
    exec(
        "INSERT INTO group_members (group_id, user_id, role) VALUES ('g1', ?, 'moderator'), ('g1', ?, 'member'), "
        "('g1', ?, 'Admin')",
        moderator, member, stranger);
    struct Case {
        std::int32_t caller;
        bool channel;
        bool allowed;
        std::string action;
    };
    // The moderator appears twice: refused on a post outside any channel, allowed on one in
    // channel 5. An author deleting his own post has no audit action to check.
    const Case cases[] = {
        {author, false, true, ""},     {staff, false, true, "staff_delete_post(moderation)"},
        {moderator, false, false, ""}, {moderator, true, true, "channel_mod_delete_post"},
        {member, true, false, ""},     {stranger, true, false, ""},
    };
    for (const auto& c : cases) {
        // Each row gets a post of its own, since an allowed deletion removes it.
        const auto post = seed_post(author, "à supprimer");
        if (c.channel) exec("UPDATE posts SET channel_id = 5 WHERE id = ?", post);
        // The like is the side row that has to vanish together with the post.
        exec("INSERT INTO post_likes (user_id, post_id) VALUES (?, ?)", member, post);
        auto r = call("posts_delete", with_token(c.caller, {{"postId", post}}));
        const auto left = count("SELECT COUNT(*) FROM posts WHERE id = " + std::to_string(post));
        if (c.allowed) {
            EXPECT_TRUE(r.ok) << r.error();
            EXPECT_EQ(left, 0);
            EXPECT_EQ(count("SELECT COUNT(*) FROM post_likes WHERE post_id = " + std::to_string(post)), 0);
        } else {
            EXPECT_EQ(r.error(), "Non autorisé (auteur, staff ou modération channel uniquement)");
            EXPECT_EQ(left, 1);
        }
        if (!c.action.empty()) {
            // The audit line is found through before_value, which holds the deleted post's id as
            // text. As the post itself is gone, this is what still links the action to it.
            EXPECT_EQ(text("SELECT action FROM admin_audit_log WHERE before_value = '" + std::to_string(post) + "'"),
                      c.action);
        }
    }
    // For a channel moderator the note records the channel, which can no longer be read from the
    // deleted post.
    EXPECT_EQ(text("SELECT note FROM admin_audit_log WHERE action = 'channel_mod_delete_post'"), "channel_id=5");
    // An id without a post is answered as missing, before any question of rights.
    EXPECT_EQ(err("posts_delete", with_token(author, {{"postId", 999999}})), "Post introuvable");
}

}  // namespace
}  // namespace qzn
