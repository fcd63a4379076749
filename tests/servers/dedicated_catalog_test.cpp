/*
 * Checks the catalogue of dedicated server templates through the two commands that serve it, one
 * listing the templates and one finding a template by its slug. The list test first fixes the
 * order of the slugs, then the rules each entry obeys, then a few entries in full by their
 * position. The lookup test separates three outcomes: a template, a null answer for an unknown
 * slug and an error for an empty one.
 */
#include <gtest/gtest.h>

#include "party_support.hpp"
#include "servers/dedicated_catalog.hpp"

namespace qzn {
namespace {

using CatalogTest = test::BackendTest;

TEST_F(CatalogTest, ListsTheNineTemplatesInOrderWithEveryKey) {
    // The order is part of the contract here: the checks by index at the end of this test rely on
    // it, with 2 for cs2, 3 for valheim and 7 for rust.
    const auto list = ok("dedicated_catalog_list");
    std::vector<std::string> slugs;
    for (const auto& entry : list) slugs.push_back(entry["slug"]);
    EXPECT_EQ(slugs, (std::vector<std::string>{"minecraft-java", "minecraft-bedrock", "cs2", "valheim", "palworld",
                                               "ark", "factorio", "rust", "runescape-dragonwilds"}));
    const std::vector<std::string> keys{
        "slug", "label", "image", "ports", "rcon", "rcon_port", "volume_mount", "env", "rcon_password_env", "notice"};
    for (const auto& entry : list) {
        EXPECT_EQ(test::keys_of(entry), keys) << entry["slug"];
        EXPECT_FALSE(entry["ports"].empty());
        // Holds in both directions: a template without a console has a null port, and one with a
        // console must give its port.
        EXPECT_EQ(entry["rcon"] == "none", entry["rcon_port"].is_null()) << entry["slug"];
        // A template that names no password variable passes at once; otherwise the loop must meet
        // that name among the template's own `env` fields.
        bool password_found = entry["rcon_password_env"].is_null();
        for (const auto& field : entry["env"]) {
            EXPECT_EQ(test::keys_of(field), (std::vector<std::string>{"name", "label", "default", "required"}));
            if (field["name"] == entry["rcon_password_env"]) password_found = true;
            const std::string name = field["name"];
            // A variable whose name marks it as a secret must come without a default, so that no
            // password or token is shipped in the catalogue.
            if (name.find("PASS") != std::string::npos || name.find("RCONPW") != std::string::npos ||
                name.find("TOKEN") != std::string::npos || name == "CS2_PW") {
                EXPECT_TRUE(field["default"].is_null()) << name;
            }
        }
        EXPECT_TRUE(password_found) << entry["slug"];
    }
    // A template without a console or notice keeps those keys, as null.
    EXPECT_EQ(list[3], json::parse(R"json({"slug":"valheim","label":"Valheim","image":"lloesche/valheim-server:latest",
        "ports":[{"container":2456,"proto":"udp","purpose":"game"},{"container":2457,"proto":"udp","purpose":"game"},
                 {"container":2458,"proto":"udp","purpose":"game"}],
        "rcon":"none","rcon_port":null,"volume_mount":"/config",
        "env":[{"name":"SERVER_NAME","label":"Nom du serveur","default":"Qu3nzo Valheim","required":true},
               {"name":"WORLD_NAME","label":"Nom du monde","default":"Dedicated","required":true},
               {"name":"SERVER_PASS","label":"Mot de passe (≥5 caractères)","default":null,"required":true}],
        "rcon_password_env":null,"notice":null})json"));
    // The same container port stands twice, once for each protocol, so a port number alone does
    // not identify an entry.
    EXPECT_EQ(list[2]["ports"], json::parse(R"([{"container":27015,"proto":"tcp","purpose":"game"},
                                                {"container":27015,"proto":"udp","purpose":"game"}])"));
    EXPECT_EQ(list[7]["rcon"], "rust");
    EXPECT_EQ(list[7]["rcon_port"], 28016);
}

TEST_F(CatalogTest, GetsOneTemplateBySlug) {
    const struct {
        json slug;
        std::string expected_slug;  // empty: null answer
        std::string error;
    } cases[] = {
        {" cs2 ", "cs2", ""},      {"\u00a0factorio\t", "factorio", ""}, {"CS2", "", ""}, {"minecraft", "", ""},
        {"", "", "slug is empty"}, {" \u3000 ", "", "slug is empty"},
    };
    // Slugs are trimmed, Unicode spaces such as U+00A0 and U+3000 included, then matched whole and
    // by case: "CS2" and "minecraft" give null, not an error.
    for (const auto& c : cases) {
        const auto result = call("dedicated_catalog_get", {{"slug", c.slug}});
        if (!c.error.empty()) {
            EXPECT_FALSE(result.ok) << c.slug;
            EXPECT_EQ(result.error(), c.error);
        } else if (c.expected_slug.empty()) {
            EXPECT_TRUE(result.ok && result.value.is_null()) << c.slug << " " << result.value.dump();
        } else {
            ASSERT_TRUE(result.ok) << result.error();
            EXPECT_EQ(result.value["slug"], c.expected_slug);
        }
    }
    // The command must answer exactly what the direct lookup serialises to.
    EXPECT_EQ(ok("dedicated_catalog_get", {{"slug", "cs2"}}), dedicated_template_json(*find_dedicated_template("cs2")));
    // A missing slug and a number in its place are both refused, unlike an unknown slug.
    EXPECT_FALSE(call("dedicated_catalog_get", json::object()).ok);
    EXPECT_FALSE(call("dedicated_catalog_get", {{"slug", 3}}).ok);
}

}  // namespace
}  // namespace qzn
