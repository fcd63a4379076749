// No statement of the client finds an account by comparing an address or a
// user name under the column's collation: that collation takes an accent,
// ß for ss, a full-width letter or a zero-width space for nothing, so two
// accounts would be one to it. The accounts' look-ups go through the
// identity's function (`account_by_identity`, whose statement narrows by
// the collation's index and then compares the keys); this scan of the
// sources' SQL fails on any other comparison of `email` or `username` by
// `=`, `<=>`, `IN` or `LIKE`, unless the statement compares the same column
// byte for byte too, or is listed below with its reason.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "support/source_paths.hpp"

namespace qzn::test {
namespace {

namespace fs = std::filesystem;

struct Statement {
    std::string file;  // relative to the checkout
    std::string text;  // adjacent literals joined
};

// The string literals of a C++ source, adjacent ones (only blanks or
// comments between them) joined as the compiler joins them.
std::vector<std::string> joined_literals(const std::string& code) {
    std::vector<std::string> out;
    std::string current;
    bool open = false;  // a literal was read and nothing but blanks since
    const auto close = [&] {
        if (open) out.push_back(current);
        current.clear();
        open = false;
    };
    for (std::size_t i = 0; i < code.size();) {
        const char c = code[i];
        if (c == '/' && i + 1 < code.size() && code[i + 1] == '/') {
            i = code.find('\n', i);
            if (i == std::string::npos) break;
            continue;
        }
        if (c == '/' && i + 1 < code.size() && code[i + 1] == '*') {
            const auto end = code.find("*/", i + 2);
            i = end == std::string::npos ? code.size() : end + 2;
            continue;
        }
        if (c == '\'') {
            // A character literal (or a digit separator): skipped whole.
            std::size_t j = i + 1;
            while (j < code.size() && code[j] != '\'' && code[j] != '\n') j += code[j] == '\\' ? 2 : 1;
            i = j + 1;
            close();
            continue;
        }
        if (c == 'R' && i + 1 < code.size() && code[i + 1] == '"') {
            const auto paren = code.find('(', i + 2);
            const std::string delimiter = ")" + code.substr(i + 2, paren - i - 2) + "\"";
            const auto end = code.find(delimiter, paren);
            current += code.substr(paren + 1, end - paren - 1);
            open = true;
            i = end + delimiter.size();
            continue;
        }
        if (c == '"') {
            std::size_t j = i + 1;
            while (j < code.size() && code[j] != '"') {
                if (code[j] == '\\') ++j;
                current += code[j];
                ++j;
            }
            open = true;
            i = j + 1;
            continue;
        }
        if (!std::isspace(static_cast<unsigned char>(c))) close();
        ++i;
    }
    close();
    return out;
}

std::vector<Statement> source_statements() {
    std::vector<Statement> out;
    const fs::path root = fs::path(source_dir()) / "src";
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        const auto extension = entry.path().extension();
        if (!entry.is_regular_file() || (extension != ".cpp" && extension != ".hpp")) continue;
        std::ifstream in(entry.path());
        std::stringstream code;
        code << in.rdbuf();
        const auto file = fs::relative(entry.path(), source_dir()).generic_string();
        for (auto& text : joined_literals(code.str())) out.push_back({file, std::move(text)});
    }
    return out;
}

// A comparison of an address or a name column: after a condition's keyword
// or an opening parenthesis, the column (qualified or not, quoted or not,
// or a placeholder of a statement built by fmt), then the operator; or the
// column as the right side of an equality.
const std::regex kComparison(
    R"((?:\b(?:WHERE|AND|OR|ON|NOT|WHEN)\s+|\()(?:\w+\.)?`?(email|username|\{\d*\})`?\s*(?:=|<=>|IN\s*\(|LIKE\b|NOT\s+IN\b|NOT\s+LIKE\b)|(?:[^<>!]=|<=>)\s*(?:\w+\.)?`?(email|username)`?(?![\w(`]))");

// The statement also compares the column byte for byte: the collation's
// comparison only lets the column's index narrow the rows.
bool also_byte_for_byte(const std::string& text, const std::string& column) {
    const std::regex exact("BINARY\\s+(?:\\w+\\.)?`?" + column + "`?\\s*(?:=|IN\\s*\\()");
    return std::regex_search(text, exact);
}

// A statement built by fmt compares a column its caller names; it is read
// as a look-up of the accounts when it names their table.
bool names_the_accounts(const std::string& text) {
    return std::regex_search(text, std::regex(R"(\b(?:FROM|JOIN|UPDATE)\s+`?users`?(?![\w`]))"));
}

struct Allowed {
    std::string file;
    std::string statement_part;
    std::string reason;
};
const Allowed kAllowed[] = {
    {"src/accounts/registration.cpp", "AS identity_text FROM users WHERE {1} = ? AND {1}_key IS NULL",
     "the identity's own look-up of the rows not keyed yet: the collation's index narrows, the keys compare"},
    {"src/accounts/staff_roles.cpp", "SELECT id, email FROM users WHERE email = ?",
     "every account the collation takes for the owner's address, on purpose: each is judged by its key, and a "
     "look-alike that older clients pinned as the owner gets its role taken back"},
    {"src/staff/admin_investigations.cpp", "WHERE u.username LIKE ?",
     "the staff's search of names by pattern: it lists accounts to a staff member and signs in, reaches or "
     "counts none"},
    {"src/accounts/signin_guards.cpp", "FROM password_reset_cooldowns WHERE email = ? AND device_fp = ?",
     "the reset cooldown of a device and a typed address (not an account): an address the collation equates "
     "shares the cooldown, which makes the device wait the same 24 hours"},
    // Any file: the lists that leave the seeded demonstration accounts out.
    {"", "u.email NOT LIKE '%@%.seed.%'",
     "a fixed pattern of the seeded accounts' domains, no identity anyone typed: it finds no account"},
    {"src/schema/migrations.cpp", "t.nickname = t.username", "an assignment of the nicknames' fill, no comparison"},
    {"src/social/directories.cpp", "FROM users u{} WHERE u.{} = ?",
     "the column its callers name is a place (the last city or country), never an address or a name"},
    {"src/social/profile_views.cpp", "WHERE v.{} = ?",
     "the column its callers name is the viewed post's or profile's id, of the views' table"},
};

TEST(IdentitySql, NoStatementComparesAnAddressOrANameUnderTheCollation) {
    const auto statements = source_statements();
    ASSERT_GT(statements.size(), 1000u);  // the sources were read
    std::set<const Allowed*> used;
    for (const auto& statement : statements) {
        for (auto it = std::sregex_iterator(statement.text.begin(), statement.text.end(), kComparison);
             it != std::sregex_iterator(); ++it) {
            const std::string column = (*it)[1].matched ? (*it)[1].str() : (*it)[2].str();
            if (column.front() == '{' ? !names_the_accounts(statement.text)
                                      : also_byte_for_byte(statement.text, column))
                continue;
            const Allowed* allowed = nullptr;
            for (const auto& entry : kAllowed) {
                if ((entry.file.empty() || entry.file == statement.file) &&
                    statement.text.find(entry.statement_part) != std::string::npos)
                    allowed = &entry;
            }
            if (allowed) {
                used.insert(allowed);
                continue;
            }
            ADD_FAILURE() << statement.file << ": `" << column << "` compared under the collation in\n  "
                          << statement.text
                          << "\nlook the account up through account_by_identity, compare BINARY, or list it here "
                             "with its reason";
        }
    }
    // A listed statement that is gone leaves its entry: the list stays true.
    for (const auto& entry : kAllowed)
        EXPECT_TRUE(used.count(&entry)) << "not found any more: " << entry.file << ": " << entry.statement_part;
}

// The scan sees the shapes a look-up by the collation takes, and lets a
// byte-for-byte comparison, an assignment and another column pass.
TEST(IdentitySql, TheScanSeesTheShapesOfALookUp) {
    const auto flagged = [](const std::string& text) {
        std::smatch match;
        if (!std::regex_search(text, match, kComparison)) return false;
        const std::string column = match[1].matched ? match[1].str() : match[2].str();
        return column.front() == '{' ? names_the_accounts(text) : !also_byte_for_byte(text, column);
    };
    for (const char* text :
         {"SELECT id FROM users WHERE email = ?", "LEFT JOIN users u ON u.email = ? LIMIT 1",
          "UPDATE users SET x = 1 WHERE `email` = ?", "SELECT 1 FROM users WHERE id = 1 AND username IN (?, ?)",
          "SELECT 1 FROM users WHERE username LIKE ?", "SELECT 1 FROM users u WHERE ? = u.email",
          "SELECT 1 FROM users WHERE {} = ?", "SELECT 1 FROM users WHERE (email <=> ?)",
          "SELECT 1 FROM t WHERE username IN (?, ?) AND BINARY steam_username IN (?, ?)"}) {
        EXPECT_TRUE(flagged(text)) << text;
    }
    for (const char* text : {"UPDATE users SET email = ?, email_key = ? WHERE id = ?",
                             "SELECT 1 FROM t WHERE username IN (?, ?) AND BINARY username IN (?, ?)",
                             "SELECT 1 FROM users WHERE steam_username = ?", "SELECT email FROM users WHERE id = ?",
                             "INSERT INTO t (email) VALUES (?) ON DUPLICATE KEY UPDATE email = VALUES(email)",
                             "SELECT 1 FROM users WHERE email_key = ?", "SELECT 1 WHERE CAST(email AS BINARY) = ?",
                             "SELECT 1 FROM `{}` WHERE `{}` = ?"}) {
        EXPECT_FALSE(flagged(text)) << text;
    }
}

}  // namespace
}  // namespace qzn::test
