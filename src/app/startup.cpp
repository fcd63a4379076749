#include "app/startup.hpp"

#include "ai/ai_gems.hpp"
#include "app/modules.hpp"
#include "app/tasks.hpp"
#include "app/translation.hpp"
#include "core/client_releases.hpp"
#include "groups/channel_rules.hpp"
#include "platform/global_shortcuts.hpp"
#include "schema/bringup.hpp"
#include "social/steam_signin.hpp"
#include "staff/content_policy.hpp"
#include "staff/sanctions.hpp"

namespace qzn {

namespace {

// The states that command handlers reach by type, registered in this order.
// Every one guards its own contents. Managers of the later subsystems
// (remote play, VPN, streaming, RCON, logs, cameras, TURN relay, virtual
// gamepads) take their place here as those subsystems arrive.
constexpr std::string_view kStateOrder[] = {
    // Remote play's input comes first, both switched off at every start:
    // the viewer's remote input and the party injection with its kill switch.
    "ShareInputState",
    "PartyShareInjectState",
    "SessionState",
    // The tunnel's status, then the private network's directory and settings.
    "VpnManager",
    "VpnSettings",
    // The desktop recording and the single live stream.
    "StreamingManager",
    "RtmpManager",
    // The TV channel and the multistream, one encoder each.
    "TvManager",
    "MultistreamManager",
    "WsClient",
    "BannedWordsCache",
    "EnvironmentSchemas",
    // The hosts reached on the user's behalf: media host, SSH trust, previews.
    "NetworkSettings",
    // The bound of the staff storage report's exchange with the media host.
    "StorageReportLimit",
    // The user's outside accounts: provider hosts and browser, the OAuth
    // state values kept in memory, the Steam sign-in's wait.
    "AccountSettings",
    "OauthStates",
    "SteamSigninTimings",
    "SteamSigninWaits",
    // The clip-sharing service's public key, fetched once for the process.
    "MedalKeyCache",
    // The framework layer's own states: the page's local databases, the
    // files it may reach and its global shortcuts.
    "LocalDatabases",
    "FileScope",
    "GlobalShortcuts",
    // The screen-capture plug-in comes last among the plug-ins.
    "Screencap",
    // The open RCON console sessions by server id.
    "RconManager",
    // The followers of remote log files.
    "LogsManager",
    // The live Rust+ camera relays, and the Rust+ link's time limits.
    "CameraManager",
    "RustPlusSettings",
    // The local TURN relay (its place is after the camera manager, once
    // that one exists).
    "TurnServerManager",
    // The party guests' virtual gamepads (no bus link until the first one).
    "VigemBackend",
    // The bracket's hand-over of finished tournament team matches (a hook of
    // the finalisation, no state of its own).
    "TournamentHandOver",
    // The bomb maze's matches hosted by this client, and their clock.
    "BombixMatches",
    "BombixClock",
    // The shooter matches this client hosts, and the clock they advance by.
    "Tac2dHostedGames",
    "Tac2dClock",
    // The dice of the board game's turns.
    "KermesseDice",
    // The energy race's hosted matches and their clock.
    "RushMatches",
    "RushClock",
    // The kart races this client hosts, and their clock.
    "NitroRaces",
    "NitroClock",
    // The football manager's random source of squads and league codes.
    "KopaRandom",
    // One lock per config file of the local mods, held while it is written.
    "ModsConfigWriteLocks",
    // The mod catalogue's answers of the last 24 hours.
    "CfResponseCache",
    // The retries of AI gem refunds the shared database could not take.
    "AiRefundRetries",
    // This client's key in the table of running releases, and its heartbeat.
    "ClientReleases",
    // What an account being deleted founded or hosts passes on: its groups,
    // then its parties and listings (hooks of the deletion's job, no state
    // of their own).
    "GroupSuccession",
    "PartySuccession",
    // The search's writers that core's deletions of accounts and groups
    // reach its index through (hooks of the deletions).
    "DeletionSearchHooks",
    // The posts' counts per place that the search's writes of posts keep
    // (hooks of the search, no state of their own).
    "PostPlaceCounts",
    // The post-side tables that the feed heads make theirs beside (a hook
    // of the heads' bring-up, no state of its own).
    "FeedHeadsPostTables",
};

}  // namespace

std::span<const std::string_view> state_order() {
    return kStateOrder;
}

WiringOrder wiring_order() {
    return WiringOrder{schema_step_order(), background_loop_names(), kStateOrder};
}

Backend::Backend(db::PoolCell::UrlSource url_source, unsigned workers, Settings settings)
    : runtime(std::move(url_source), std::move(settings)),
      wiring(bind_modules(all_modules(), wiring_order())),
      dispatcher(runtime, wiring.handlers, workers),
      plugins(runtime) {
    for (auto install : wiring.states)
        if (install) install(runtime);
    runtime.schema_plan = wiring.schema;
    runtime.upkeep.ensure_schema = [](Ctx& ctx) { ensure_schema_all(ctx); };
    runtime.upkeep.run_later = [this](std::function<void()> job) { dispatcher.post(std::move(job)); };
    runtime.upkeep.active_sanction = has_active_sanction;
    runtime.upkeep.banned_words = check_banned_words;
    runtime.upkeep.channel_rules = [](Ctx& ctx, std::int64_t channel_id, std::int32_t user_id, ChannelUse use) {
        require_channel_rules(ctx, channel_id, user_id, use);
    };
    runtime.upkeep.channel_entry = enter_channel;
    // The live subtitles translate through the default (local) road.
    runtime.upkeep.translate_text = [](Ctx& ctx, std::string_view text, std::string_view source,
                                       std::string_view target) {
        return translate_text(ctx, text, source, target, std::nullopt, std::nullopt).translated_text;
    };
}

Backend::~Backend() {
    plugins.shutdown();
    // The shortcut thread publishes on the event bus: it ends first.
    if (auto held = runtime.states.find<GlobalShortcuts>()) held->shutdown();
    // The refund retries use the pool, which goes before the states.
    stop_ai_refund_retries(runtime);
    stop_client_heartbeat(runtime);
    // A sign-in still waiting for the browser is answered on the workers.
    stop_steam_signin_waits(runtime);
    dispatcher.shutdown();
}

}  // namespace qzn
