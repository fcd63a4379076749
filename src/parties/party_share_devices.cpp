#include "parties/party_share_devices.hpp"

#include <optional>
#include <string>
#include <vector>

#include "core/binding.hpp"
#include "core/db_steps.hpp"
#include "core/sql_text.hpp"
#include "core/text.hpp"
#include "parties/party_access.hpp"
#include "parties/party_records.hpp"
#include "parties/party_roles.hpp"
#include "parties/party_share_audit.hpp"

namespace qzn {

namespace {

constexpr std::size_t kMaxLocalIdChars = 128;
constexpr std::size_t kMaxLabelChars = 120;
constexpr std::int32_t kFirstSlot = 1;
constexpr std::int32_t kLastSlot = 8;

constexpr std::string_view kDeviceKinds[] = {"keyboard", "mouse", "gamepad"};
constexpr std::string_view kDeviceStatuses[] = {"pending", "allowed", "blocked"};

constexpr const char* kShareHostOnly = "Réservé au host de la partie.";
constexpr const char* kNotSharing = "Le remote input n'est dispo que pour les parties Partage écran.";

constexpr std::string_view kCreateShareDevicesTable =
    "CREATE TABLE IF NOT EXISTS `party_share_devices` ("
    "`id` BIGINT NOT NULL AUTO_INCREMENT, "
    "`party_id` BIGINT NOT NULL, "
    "`user_id` INT(11) NOT NULL, "
    "`device_kind` VARCHAR(16) NOT NULL, "
    "`device_local_id` VARCHAR(128) NOT NULL, "
    "`device_label` VARCHAR(120) NOT NULL, "
    "`status` VARCHAR(16) NOT NULL DEFAULT 'pending', "
    "`player_slot` TINYINT NULL, "
    "`merged_with` INT(11) NULL, "
    "`created_at` TIMESTAMP NOT NULL DEFAULT CURRENT_TIMESTAMP, "
    "`updated_at` TIMESTAMP NOT NULL DEFAULT CURRENT_TIMESTAMP ON UPDATE CURRENT_TIMESTAMP, "
    "PRIMARY KEY (`id`), "
    "UNIQUE KEY `uk_party_user_device` (`party_id`, `user_id`, `device_kind`, `device_local_id`), "
    "INDEX `idx_party_status` (`party_id`, `status`), "
    "INDEX `idx_party_user` (`party_id`, `user_id`)"
    ") ENGINE=InnoDB DEFAULT CHARSET=utf8mb4";

constexpr std::string_view kSelectPartyType = "SELECT party_type FROM group_parties WHERE id = ? LIMIT 1";
constexpr std::string_view kSelectDeviceParty = "SELECT party_id FROM party_share_devices WHERE id = ? LIMIT 1";

// Every record: the device with its owner's name (a device whose owner has no
// account row is never listed).
constexpr std::string_view kSelectRecords =
    "SELECT d.id, d.party_id, d.user_id, u.username AS user_pseudo, d.device_kind, d.device_local_id, "
    "d.device_label, d.status, d.player_slot, d.merged_with, DATE_FORMAT(d.updated_at, '%Y-%m-%dT%H:%i:%sZ') AS ts "
    "FROM party_share_devices d JOIN users u ON u.id = d.user_id";
constexpr std::string_view kByAnnouncement =
    " WHERE d.party_id = ? AND d.user_id = ? AND d.device_kind = ? AND d.device_local_id = ? LIMIT 1";
constexpr std::string_view kById = " WHERE d.id = ? LIMIT 1";
constexpr std::string_view kOfParty = " WHERE d.party_id = ? ORDER BY u.username ASC, d.device_kind ASC, d.id ASC";
constexpr std::string_view kOfMember = " WHERE d.party_id = ? AND d.user_id = ? ORDER BY d.device_kind ASC, d.id ASC";
constexpr std::string_view kSelectAnnounced = sql_join<kSelectRecords, kByAnnouncement>;
constexpr std::string_view kSelectOne = sql_join<kSelectRecords, kById>;
constexpr std::string_view kSelectOfParty = sql_join<kSelectRecords, kOfParty>;
constexpr std::string_view kSelectOfMember = sql_join<kSelectRecords, kOfMember>;

// A device announced again keeps its row, its status, slot and merge; only
// its label follows the new announcement.
constexpr std::string_view kUpsertDevice =
    "INSERT INTO party_share_devices (party_id, user_id, device_kind, device_local_id, device_label) VALUES (?, ?, ?, "
    "?, ?) ON DUPLICATE KEY UPDATE device_label = VALUES(device_label)";
constexpr std::string_view kUpdateStatus = "UPDATE party_share_devices SET status = ? WHERE id = ?";
constexpr std::string_view kUpdateSlot = "UPDATE party_share_devices SET player_slot = ?, merged_with = ? WHERE id = ?";

struct ShareDevice {
    std::int64_t id = 0;
    std::int64_t party_id = 0;
    std::int32_t user_id = 0;
    std::string user_pseudo;
    std::string device_kind;
    std::string device_local_id;
    std::string device_label;
    std::string status;
    std::optional<std::int32_t> player_slot;
    std::optional<std::int32_t> merged_with;
    std::string updated_at;
};
constexpr std::string_view record_name(const ShareDevice*) {
    return "ShareDevice";
}
template <typename V, typename R>
requires same_record<R, ShareDevice>
void visit(V& v, R& r) {
    v.field("id", r.id);
    v.field("party_id", r.party_id);
    v.field("user_id", r.user_id);
    v.field("user_pseudo", r.user_pseudo);
    v.field("device_kind", r.device_kind);
    v.field("device_local_id", r.device_local_id);
    v.field("device_label", r.device_label);
    v.field("status", r.status);
    v.field("player_slot", r.player_slot);
    v.field("merged_with", r.merged_with);
    v.field("updated_at", r.updated_at);
}

ShareDevice device_of(const db::Row& row) {
    return ShareDevice{i64_or(row, "id"),
                       i64_or(row, "party_id"),
                       i32_or(row, "user_id"),
                       str_or(row, "user_pseudo"),
                       str_or(row, "device_kind"),
                       str_or(row, "device_local_id"),
                       str_or(row, "device_label"),
                       str_or(row, "status", "pending"),
                       opt_i32_or_none(row, "player_slot"),
                       opt_i32_or_none(row, "merged_with"),
                       str_or(row, "ts")};
}

std::vector<ShareDevice> devices_of(const db::Rows& rows) {
    std::vector<ShareDevice> out;
    out.reserve(rows.size());
    for (const auto& row : rows) out.push_back(device_of(row));
    return out;
}

struct DeviceAnnounceArgs {
    SessionToken token;
    std::int64_t party_id = 0;
    std::string device_kind;
    std::string device_local_id;
    std::string device_label;
};
constexpr std::string_view record_name(const DeviceAnnounceArgs*) {
    return "DeviceAnnounceArgs";
}
template <typename V, typename R>
requires same_record<R, DeviceAnnounceArgs>
void visit(V& v, R& r) {
    v.field("token", r.token);
    v.field("partyId", r.party_id);
    v.field("deviceKind", r.device_kind);
    v.field("deviceLocalId", r.device_local_id);
    v.field("deviceLabel", r.device_label);
}

struct DeviceStatusArgs {
    SessionToken token;
    std::int64_t device_id = 0;
    std::string status;
};
constexpr std::string_view record_name(const DeviceStatusArgs*) {
    return "DeviceStatusArgs";
}
template <typename V, typename R>
requires same_record<R, DeviceStatusArgs>
void visit(V& v, R& r) {
    v.field("token", r.token);
    v.field("deviceId", r.device_id);
    v.field("status", r.status);
}

struct DeviceSlotArgs {
    SessionToken token;
    std::int64_t device_id = 0;
    std::optional<std::int32_t> player_slot;
    std::optional<std::int32_t> merged_with;
};
constexpr std::string_view record_name(const DeviceSlotArgs*) {
    return "DeviceSlotArgs";
}
template <typename V, typename R>
requires same_record<R, DeviceSlotArgs>
void visit(V& v, R& r) {
    v.field("token", r.token);
    v.field("deviceId", r.device_id);
    v.field("playerSlot", r.player_slot);
    v.field("mergedWith", r.merged_with);
}

template <std::size_t N>
bool is_one_of(std::string_view value, const std::string_view (&list)[N]) {
    for (const auto item : list)
        if (item == value) return true;
    return false;
}

// "Some(2)" for a value, "None" without one, as the audit details read.
std::string some_or_none(const std::optional<std::int32_t>& value) {
    return value ? fmt::format("Some({})", *value) : std::string("None");
}

std::int32_t prepare_devices_call(Ctx& ctx, const Caller& me) {
    const auto caller = me.user_id;
    ctx.require_db();
    ensure_party_share_devices_table(ctx);
    return caller;
}

void require_share_party(Ctx& ctx, std::int64_t party_id) {
    auto row = db_step("SELECT party_type", [&] { return ctx.db().query_one(kSelectPartyType, party_id); });
    const auto type = row ? opt_str_or_none(*row, "party_type") : std::nullopt;
    if (!type) fail("Partie introuvable.");
    if (*type != "share") fail(kNotSharing);
}

// What the commands on a party's devices check once the session is: the
// table, and a party that shares its screen.
std::int32_t prepare_share_party_call(Ctx& ctx, const Caller& me, std::int64_t party_id) {
    const auto caller = prepare_devices_call(ctx, me);
    require_share_party(ctx, party_id);
    return caller;
}

// The party of a device.
std::int64_t device_party(Ctx& ctx, std::int64_t device_id) {
    auto row = db_step("SELECT party", [&] { return ctx.db().query_one(kSelectDeviceParty, device_id); });
    if (!row) fail("Device introuvable.");
    return i64_or(*row, "party_id");
}

void require_party_host(Ctx& ctx, std::int64_t party_id, std::int32_t caller) {
    if (!is_party_host_or_admin(ctx, party_id, caller)) fail(kShareHostOnly);
}

ShareDevice load_party_share_device(Ctx& ctx, std::int64_t device_id) {
    auto row = db_step("SELECT one", [&] { return ctx.db().query_one(kSelectOne, device_id); });
    if (!row) fail("SELECT one: Device introuvable.");
    return device_of(*row);
}

struct Announcement {
    std::string kind;
    std::string local_id;
    std::string label;
};

// The device as stored: the kind trimmed and lower-cased, the local id
// trimmed, the label trimmed and cut (the kind when it is blank).
Announcement normalise_announcement(const Announcement& sent) {
    Announcement out;
    out.kind = to_lower_unicode(trim_ws(sent.kind));
    if (!is_one_of(out.kind, kDeviceKinds)) fail("Type de device invalide : {}", out.kind);
    const auto local_id = trim_ws(sent.local_id);
    const auto chars = utf8_length(local_id);
    if (chars == 0 || chars > kMaxLocalIdChars) fail("device_local_id invalide.");
    out.local_id = std::string(local_id);
    out.label = std::string(utf8_prefix(trim_ws(sent.label), kMaxLabelChars));
    if (out.label.empty()) out.label = out.kind;
    return out;
}

// The device row, its read-back and its audit entry are kept together: a
// read-back that fails leaves no half-announced device.
ShareDevice party_share_device_announce(Ctx& ctx, const Caller& me, const DeviceAnnounceArgs& r) {
    const auto party_id = r.party_id;
    const Announcement sent{r.device_kind, r.device_local_id, r.device_label};
    const auto caller = prepare_share_party_call(ctx, me, party_id);
    require_party_member(ctx, party_id, caller);
    const auto device = normalise_announcement(sent);
    return db_transaction_step("INSERT device", [&] {
        auto tx = ctx.db().begin();
        tx->exec(kUpsertDevice, party_id, caller, device.kind, device.local_id, device.label);
        auto row = db_step("SELECT device", [&] {
            return tx->query_one(kSelectAnnounced, party_id, caller, device.kind, device.local_id);
        });
        if (!row) fail("SELECT device: Device introuvable.");
        write_party_share_audit(*tx, party_id, caller, "device_announce", device.kind, device.label);
        tx.commit();
        return device_of(*row);
    });
}

std::vector<ShareDevice> party_share_devices_list(Ctx& ctx, const Caller& me, const PartyIdArgs& r) {
    const auto party_id = r.party_id;
    const auto caller = prepare_share_party_call(ctx, me, party_id);
    require_party_host(ctx, party_id, caller);
    return devices_of(db_step("SELECT list", [&] { return ctx.db().query(kSelectOfParty, party_id); }));
}

std::vector<ShareDevice> party_share_my_devices(Ctx& ctx, const Caller& me, const PartyIdArgs& r) {
    const auto party_id = r.party_id;
    const auto caller = prepare_share_party_call(ctx, me, party_id);
    require_party_member(ctx, party_id, caller);
    return devices_of(db_step("SELECT mine", [&] { return ctx.db().query(kSelectOfMember, party_id, caller); }));
}

ShareDevice party_share_device_set_status(Ctx& ctx, const Caller& me, const DeviceStatusArgs& r) {
    const auto device_id = r.device_id;
    const auto status = to_lower_unicode(trim_ws(r.status));
    const auto caller = prepare_devices_call(ctx, me);
    if (!is_one_of(status, kDeviceStatuses)) fail("Status invalide : {}", status);
    const auto party_id = device_party(ctx, device_id);
    require_party_host(ctx, party_id, caller);
    db_transaction_step("UPDATE status", [&] {
        auto tx = ctx.db().begin();
        tx->exec(kUpdateStatus, status, device_id);
        write_party_share_audit(*tx, party_id, caller, "device_set_status", status,
                                fmt::format("device_id={}", device_id));
        tx.commit();
    });
    return load_party_share_device(ctx, device_id);
}

ShareDevice party_share_device_set_slot(Ctx& ctx, const Caller& me, const DeviceSlotArgs& r) {
    const auto device_id = r.device_id;
    const auto& slot = r.player_slot;
    const auto& merged_with = r.merged_with;
    const auto caller = prepare_devices_call(ctx, me);
    if (slot && (*slot < kFirstSlot || *slot > kLastSlot)) fail("Slot hors plage (1-8).");
    const auto party_id = device_party(ctx, device_id);
    require_party_host(ctx, party_id, caller);
    if (merged_with && !has_party_membership(ctx, party_id, *merged_with))
        fail("Le joueur cible de la fusion n'est pas dans la partie.");
    db_transaction_step("UPDATE slot", [&] {
        auto tx = ctx.db().begin();
        tx->exec(kUpdateSlot, slot, merged_with, device_id);
        write_party_share_audit(*tx, party_id, caller, "device_set_slot", std::nullopt,
                                fmt::format("device_id={} slot={} merged_with={}", device_id, some_or_none(slot),
                                            some_or_none(merged_with)));
        tx.commit();
    });
    return load_party_share_device(ctx, device_id);
}

}  // namespace

void ensure_party_share_devices_table(Ctx& ctx) {
    ensure_once(ctx, "party_share_devices", [&] {
        db_step("party_share_devices create",
                [&] { exec_schema_change(*ctx.db().acquire(), kCreateShareDevicesTable); });
    });
}

const ModuleDescriptor& party_share_devices_module() {
    static constexpr CommandBinding kCommands[] = {
        {.name = "party_share_device_announce", .fn = bind<party_share_device_announce>(), .needs = Needs::Session},
        {.name = "party_share_devices_list", .fn = bind<party_share_devices_list>(), .needs = Needs::Session},
        {.name = "party_share_my_devices", .fn = bind<party_share_my_devices>(), .needs = Needs::Session},
        {.name = "party_share_device_set_status", .fn = bind<party_share_device_set_status>(), .needs = Needs::Session},
        {.name = "party_share_device_set_slot", .fn = bind<party_share_device_set_slot>(), .needs = Needs::Session},
    };
    static constexpr SchemaStepBinding kSteps[] = {
        {"ensure_party_share_devices_table", ensure_party_share_devices_table}};
    static constexpr ModuleDescriptor kModule{"party_share_devices", kCommands, kSteps};
    return kModule;
}

}  // namespace qzn
