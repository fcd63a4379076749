// Party input devices: the announcement and what it stores, the host's and the
// member's lists, status and slot changes with their audit entries, refusals
// that write nothing, and the polled list read by an index.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <functional>
#include <set>

#include "parties/party_share_devices.hpp"
#include "party_share_support.hpp"

namespace qzn::test {
namespace {

constexpr const char* kDevicesHostOnly = "Réservé au host de la partie.";
constexpr const char* kNotMember = "Tu n'es pas membre de cette partie.";
constexpr const char* kNotSharing = "Le remote input n'est dispo que pour les parties Partage écran.";

std::string repeat(const std::string& text, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) out += text;
    return out;
}

class ShareDevices : public ShareTest {
protected:
    void SetUp() override {
        ShareTest::SetUp();
        host = user("hote");
        alice = user("alice");
        bob = user("bob");
        outsider = user("dehors");
        group("G", host);
        party_id = share_party(host);
        join(party_id, alice);
        join(party_id, bob);
    }
    json announcement(std::int32_t who, const std::string& kind, const std::string& local_id, const std::string& label,
                      std::int64_t party = 0) const {
        return args(who, {{"partyId", party ? party : party_id},
                          {"deviceKind", kind},
                          {"deviceLocalId", local_id},
                          {"deviceLabel", label}});
    }
    json announce(std::int32_t who, const std::string& kind, const std::string& local_id,
                  const std::string& label = "") {
        return ok("party_share_device_announce", announcement(who, kind, local_id, label));
    }
    std::int64_t device(std::int32_t who, const std::string& kind, const std::string& local_id = "system") {
        return announce(who, kind, local_id)["id"].get<std::int64_t>();
    }
    test::CallResult set_status(std::int32_t who, std::int64_t device_id, const std::string& status) {
        return call("party_share_device_set_status", args(who, {{"deviceId", device_id}, {"status", status}}));
    }
    test::CallResult set_slot(std::int32_t who, std::int64_t device_id, json slot, json merged) {
        return call("party_share_device_set_slot",
                    args(who, {{"deviceId", device_id}, {"playerSlot", slot}, {"mergedWith", merged}}));
    }
    // The newest audit entry of the party: action, payload kind and details.
    std::string last_audit() {
        auto row = conn->query_one(
            "SELECT CONCAT_WS('|', action, COALESCE(payload_kind, 'NULL'), COALESCE(details, 'NULL'), user_id) FROM "
            "party_share_audit WHERE party_id = ? ORDER BY id DESC LIMIT 1",
            party_id);
        return row ? row->str(0) : std::string();
    }
    std::int64_t device_rows() { return count("SELECT COUNT(*) FROM party_share_devices"); }
    std::int32_t host = 0, alice = 0, bob = 0, outsider = 0;
    std::int64_t party_id = 0;
};

// What an announcement stores, and the refusals that store nothing.
TEST_F(ShareDevices, AnnounceNormalisesWhatItStores) {
    const auto community = share_party(host, "community");
    struct Refusal {
        const char* name;
        json arguments;
        std::string error;
    };
    const Refusal refusals[] = {
        {"joystick", announcement(alice, "joystick", "js0", "Manette"), "Type de device invalide : joystick"},
        {" JoyStick ", announcement(alice, " JoyStick ", "js0", "Manette"), "Type de device invalide : joystick"},
        {"empty local id", announcement(alice, "gamepad", "", "Manette"), "device_local_id invalide."},
        {"blank local id", announcement(alice, "gamepad", " \t ", "Manette"), "device_local_id invalide."},
        {"local id of 129 characters", announcement(alice, "gamepad", repeat("é", 129), "Manette"),
         "device_local_id invalide."},
        {"not a member", announcement(outsider, "mouse", "system", "Souris"), kNotMember},
        {"not a member, bad kind", announcement(outsider, "joystick", "", ""), kNotMember},
        {"community party", announcement(host, "mouse", "system", "Souris", community), kNotSharing},
        {"no such party", announcement(host, "joystick", "", "", 987654321), "Partie introuvable."},
        {"no sign-in",
         {{"token", "nope"},
          {"partyId", party_id},
          {"deviceKind", "mouse"},
          {"deviceLocalId", "s"},
          {"deviceLabel", ""}},
         "Session expirée, reconnecte-toi"},
    };
    for (const auto& c : refusals) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(err("party_share_device_announce", c.arguments), c.error);
    }
    EXPECT_EQ(device_rows(), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM party_share_audit"), 0);

    const auto pad = announce(alice, " GamePad ", "  Xbox 360 Controller (STANDARD GAMEPAD)  ", "   ");
    EXPECT_EQ(keys_of(pad),
              (std::vector<std::string>{"id", "party_id", "user_id", "user_pseudo", "device_kind", "device_local_id",
                                        "device_label", "status", "player_slot", "merged_with", "updated_at"}));
    EXPECT_EQ(pad["party_id"], party_id);
    EXPECT_EQ(pad["user_id"], alice);
    EXPECT_EQ(pad["user_pseudo"], "alice");
    EXPECT_EQ(pad["device_kind"], "gamepad");
    EXPECT_EQ(pad["device_local_id"], "Xbox 360 Controller (STANDARD GAMEPAD)");
    EXPECT_EQ(pad["device_label"], "gamepad");
    EXPECT_EQ(pad["status"], "pending");
    EXPECT_TRUE(pad["player_slot"].is_null());
    EXPECT_TRUE(pad["merged_with"].is_null());
    EXPECT_EQ(last_audit(), fmt::format("device_announce|gamepad|gamepad|{}", alice));
    // 128 characters of two bytes each pass; a long label keeps 120.
    const auto long_label = repeat("ü", 200);
    const auto wide = announce(alice, "keyboard", repeat("é", 128), long_label);
    EXPECT_EQ(wide["device_local_id"], repeat("é", 128));
    EXPECT_EQ(wide["device_label"], repeat("ü", 120));
    // One local id under two kinds is two devices.
    const auto keyboard = announce(bob, "keyboard", "system", "Clavier");
    const auto mouse = announce(bob, "mouse", "system", "Souris");
    EXPECT_NE(keyboard["id"], mouse["id"]);
    EXPECT_EQ(device_rows(), 4);
}

// A device announced again keeps its row, status, slot and merge; only the
// label follows, and the announcement is logged again.
TEST_F(ShareDevices, AnnouncingAgainRefreshesTheLabel) {
    const auto id = device(alice, "gamepad", "pad-1");
    ASSERT_TRUE(set_status(host, id, "allowed").ok);
    ASSERT_TRUE(set_slot(host, id, 3, bob).ok);
    const auto audits = audit_rows(party_id);
    const auto again = announce(alice, "gamepad", "pad-1", "Manette bleue");
    EXPECT_EQ(again["id"], id);
    EXPECT_EQ(again["device_label"], "Manette bleue");
    EXPECT_EQ(again["status"], "allowed");
    EXPECT_EQ(again["player_slot"], 3);
    EXPECT_EQ(again["merged_with"], bob);
    EXPECT_EQ(audit_rows(party_id), audits + 1);
    EXPECT_EQ(last_audit(), fmt::format("device_announce|gamepad|Manette bleue|{}", alice));
    EXPECT_EQ(device_rows(), 1);
}

TEST_F(ShareDevices, ListsByCaller) {
    const auto admin = user("admin_partie");
    const auto group_admin = user("admin_groupe");
    join(party_id, admin);
    member("G", group_admin, "admin");
    exec("UPDATE group_parties SET admin_user_ids = ? WHERE id = ?", std::to_string(admin), party_id);
    const auto community = share_party(host, "community");
    const auto on = [&](std::int32_t who, std::int64_t party) { return args(who, {{"partyId", party}}); };
    EXPECT_EQ(ok("party_share_devices_list", on(host, party_id)), json::array());
    EXPECT_EQ(ok("party_share_my_devices", on(alice, party_id)), json::array());

    device(bob, "mouse");
    device(bob, "keyboard");
    device(alice, "mouse");
    device(alice, "gamepad", "pad-2");
    device(alice, "gamepad", "pad-1");
    // A member who has left still shows in the host's list.
    exec("DELETE FROM group_party_members WHERE party_id = ? AND user_id = ?", party_id, bob);
    const auto order = [](const json& list) {
        std::vector<std::string> out;
        for (const auto& d : list)
            out.push_back(fmt::format("{}/{}/{}", d["user_pseudo"].get<std::string>(),
                                      d["device_kind"].get<std::string>(), d["device_local_id"].get<std::string>()));
        return out;
    };
    const std::vector<std::string> everything{"alice/gamepad/pad-2", "alice/gamepad/pad-1", "alice/mouse/system",
                                              "bob/keyboard/system", "bob/mouse/system"};
    for (const auto who : {host, admin, group_admin}) {
        SCOPED_TRACE(who);
        EXPECT_EQ(order(ok("party_share_devices_list", on(who, party_id))), everything);
    }
    EXPECT_EQ(order(ok("party_share_my_devices", on(alice, party_id))),
              (std::vector<std::string>{"alice/gamepad/pad-2", "alice/gamepad/pad-1", "alice/mouse/system"}));

    struct Refusal {
        const char* name;
        const char* command;
        json arguments;
        const char* error;
    };
    const Refusal refusals[] = {
        {"list by a member", "party_share_devices_list", on(alice, party_id), kDevicesHostOnly},
        {"list of a community party", "party_share_devices_list", on(host, community), kNotSharing},
        {"list of no party", "party_share_devices_list", on(host, 987654321), "Partie introuvable."},
        {"own list, gone from the party", "party_share_my_devices", on(bob, party_id), kNotMember},
        {"own list, outsider", "party_share_my_devices", on(outsider, party_id), kNotMember},
        {"own list, community party", "party_share_my_devices", on(alice, community), kNotSharing},
    };
    for (const auto& c : refusals) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(err(c.command, c.arguments), c.error);
    }
}

TEST_F(ShareDevices, StatusChangesByCallerAndValue) {
    const auto id = device(alice, "keyboard");
    const auto community = share_party(host, "community");
    exec(
        "INSERT INTO party_share_devices (party_id, user_id, device_kind, device_local_id, device_label) VALUES (?, "
        "?, 'mouse', 'system', 'Souris')",
        community, alice);
    const auto in_community = static_cast<std::int64_t>(conn->query_one("SELECT LAST_INSERT_ID()")->i64(0));
    struct Case {
        const char* name;
        std::int32_t who;
        std::int64_t device_id;
        const char* status;
        std::string error;  // empty: changed, to `stored`
        const char* stored;
    };
    const Case cases[] = {
        {"accepted", host, id, "accepted", "Status invalide : accepted", "pending"},
        {"accepted, no such device, not the host", alice, 987654321, " Accepted ", "Status invalide : accepted",
         "pending"},
        {"no such device", host, 987654321, "allowed", "Device introuvable.", "pending"},
        {"by the device's owner", alice, id, "allowed", kDevicesHostOnly, "pending"},
        {"by an outsider", outsider, id, "blocked", kDevicesHostOnly, "pending"},
        {" Allowed ", host, id, " Allowed ", "", "allowed"},
        {"allowed again", host, id, "allowed", "", "allowed"},
        {"blocked", host, id, "BLOCKED", "", "blocked"},
        {"back to pending", host, id, "pending", "", "pending"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto audits = audit_rows(party_id);
        const auto result = set_status(c.who, c.device_id, c.status);
        if (c.error.empty()) {
            ASSERT_TRUE(result.ok) << result.error();
            EXPECT_EQ(result.value["id"], id);
            EXPECT_EQ(result.value["status"], c.stored);
            EXPECT_EQ(audit_rows(party_id), audits + 1);
            EXPECT_EQ(last_audit(), fmt::format("device_set_status|{}|device_id={}|{}", c.stored, id, host));
        } else {
            EXPECT_EQ(result.error(), c.error);
            EXPECT_EQ(audit_rows(party_id), audits);
        }
        EXPECT_EQ(text("SELECT status FROM party_share_devices WHERE id = ?", id), c.stored);
    }
    // A device of a party of another kind still takes its host's changes.
    const auto changed = set_status(host, in_community, "allowed");
    ASSERT_TRUE(changed.ok) << changed.error();
    EXPECT_EQ(changed.value["status"], "allowed");
}

TEST_F(ShareDevices, SlotChangesAndTheirAuditDetails) {
    const auto id = device(alice, "gamepad", "pad-1");
    struct Case {
        const char* name;
        std::int32_t who;
        std::int64_t device_id;
        json slot;
        json merged;
        std::string error;  // empty: stored as `slot_after` and `merged_after`
        std::string details;
        json slot_after;
        json merged_after;
    };
    const auto none = json(nullptr);
    const Case cases[] = {
        {"slot 0", host, id, 0, none, "Slot hors plage (1-8).", "", none, none},
        {"slot 9, not the host", outsider, id, 9, none, "Slot hors plage (1-8).", "", none, none},
        {"slot -1, no such device", host, 987654321, -1, none, "Slot hors plage (1-8).", "", none, none},
        {"no such device", host, 987654321, 2, none, "Device introuvable.", "", none, none},
        {"by the owner", alice, id, 2, none, kDevicesHostOnly, "", none, none},
        {"merge with a non-member", host, id, 2, outsider, "Le joueur cible de la fusion n'est pas dans la partie.", "",
         none, none},
        {"slot 2 merged with bob", host, id, 2, bob, "",
         fmt::format("device_id={} slot=Some(2) merged_with=Some({})", id, bob), 2, bob},
        {"slot 8 alone drops the merge", host, id, 8, none, "",
         fmt::format("device_id={} slot=Some(8) merged_with=None", id), 8, none},
        {"merge without a slot", host, id, none, bob, "",
         fmt::format("device_id={} slot=None merged_with=Some({})", id, bob), none, bob},
        {"merge with the owner", host, id, 1, alice, "",
         fmt::format("device_id={} slot=Some(1) merged_with=Some({})", id, alice), 1, alice},
        {"both absent", host, id, none, none, "", fmt::format("device_id={} slot=None merged_with=None", id), none,
         none},
    };
    json slot_now = nullptr, merged_now = nullptr;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto audits = audit_rows(party_id);
        const auto result = set_slot(c.who, c.device_id, c.slot, c.merged);
        if (c.error.empty()) {
            ASSERT_TRUE(result.ok) << result.error();
            EXPECT_EQ(result.value["player_slot"], c.slot_after);
            EXPECT_EQ(result.value["merged_with"], c.merged_after);
            EXPECT_EQ(last_audit(), fmt::format("device_set_slot|NULL|{}|{}", c.details, host));
            slot_now = c.slot_after;
            merged_now = c.merged_after;
        } else {
            EXPECT_EQ(result.error(), c.error);
            EXPECT_EQ(audit_rows(party_id), audits);
        }
        const auto row = conn->query_one("SELECT player_slot, merged_with FROM party_share_devices WHERE id = ?", id);
        EXPECT_EQ(row->to_json(0), slot_now);
        EXPECT_EQ(row->to_json(1), merged_now);
    }
    // Absent keys mean no value, as null does.
    ASSERT_TRUE(set_slot(host, id, 4, bob).ok);
    const auto cleared = ok("party_share_device_set_slot", args(host, {{"deviceId", id}}));
    EXPECT_TRUE(cleared["player_slot"].is_null());
    EXPECT_TRUE(cleared["merged_with"].is_null());
}

// The audit log is side work: a change whose entry cannot be written still
// happens and answers its record.
TEST_F(ShareDevices, AChangeGoesThroughWhenTheAuditCannotBeWritten) {
    const auto id = device(alice, "mouse");
    sql("ALTER TABLE party_share_audit RENAME TO party_share_audit_away");
    const auto changed = set_status(host, id, "allowed");
    const auto slotted = set_slot(host, id, 5, nullptr);
    const auto again = call("party_share_device_announce", announcement(alice, "mouse", "system", "Souris"));
    sql("ALTER TABLE party_share_audit_away RENAME TO party_share_audit");
    ASSERT_TRUE(changed.ok) << changed.error();
    EXPECT_EQ(changed.value["status"], "allowed");
    ASSERT_TRUE(slotted.ok) << slotted.error();
    EXPECT_EQ(slotted.value["player_slot"], 5);
    ASSERT_TRUE(again.ok) << again.error();
    EXPECT_EQ(again.value["device_label"], "Souris");
    EXPECT_EQ(
        text("SELECT CONCAT(status, '/', player_slot, '/', device_label) FROM party_share_devices WHERE id = ?", id),
        "allowed/5/Souris");
    EXPECT_EQ(audit_rows(party_id), 1);
}

// The host's screen polls the list every 4 s: at the size of a busy database
// it reads the party's rows by an index, never the whole table.
TEST_F(ShareDevices, ThePolledListReadsByTheParty) {
    sql("INSERT INTO party_share_devices (party_id, user_id, device_kind, device_local_id, device_label) SELECT 100000 "
        "+ seq DIV 24, 1 + seq MOD 8, ELT(1 + seq MOD 3, 'keyboard', 'mouse', 'gamepad'), CONCAT('d', seq), 'x' FROM "
        "seq_0_to_47999");
    device(alice, "mouse");
    sql("ANALYZE TABLE party_share_devices");
    const auto plans = conn->query(
        "EXPLAIN SELECT d.id, d.party_id, d.user_id, u.username AS user_pseudo, d.device_kind, d.device_local_id, "
        "d.device_label, d.status, d.player_slot, d.merged_with, DATE_FORMAT(d.updated_at, '%Y-%m-%dT%H:%i:%sZ') AS "
        "ts FROM party_share_devices d JOIN users u ON u.id = d.user_id WHERE d.party_id = ? ORDER BY u.username ASC, "
        "d.device_kind ASC, d.id ASC",
        party_id);
    // Every key of the table leads with the party; the owners are read by
    // their primary key (or scanned, while the test's accounts are few).
    const std::set<std::string> party_keys{"idx_party_status", "idx_party_user", "uk_party_user_device"};
    int device_plans = 0;
    for (const auto& plan : plans) {
        if (plan.opt_str("table").value_or("") != "d") continue;
        ++device_plans;
        EXPECT_NE(plan.opt_str("type").value_or(""), "ALL");
        EXPECT_TRUE(party_keys.count(plan.opt_str("key").value_or("-"))) << plan.opt_str("key").value_or("-");
    }
    EXPECT_EQ(device_plans, 1);
    EXPECT_EQ(ok("party_share_devices_list", args(host, {{"partyId", party_id}})).size(), 1u);
}

}  // namespace
}  // namespace qzn::test
