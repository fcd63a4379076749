#include "app/modules.hpp"

#include "core/account_deletion.hpp"
#include "core/account_upkeep.hpp"
#include "core/client_releases.hpp"
#include "core/group_deletion.hpp"
#include "core/group_member_counts.hpp"
#include "accounts/antibot.hpp"
#include "ai/ai_chat.hpp"
#include "ai/ai_gems.hpp"
#include "ai/ai_keys.hpp"
#include "ai/ai_models.hpp"
#include "ai/ai_stream.hpp"
#include "ai/ai_tools.hpp"
#include "ai/images.hpp"
#include "ai/local_server.hpp"
#include "ai/video.hpp"
#include "accounts/audit_trail.hpp"
#include "accounts/bot_reports.hpp"
#include "accounts/bot_status.hpp"
#include "accounts/credential_changes.hpp"
#include "accounts/identity_keys.hpp"
#include "accounts/login.hpp"
#include "accounts/recovery.hpp"
#include "accounts/registration.hpp"
#include "accounts/sessions.hpp"
#include "accounts/staff_roles.hpp"
#include "accounts/tier_admin.hpp"
#include "accounts/tiers.hpp"
#include "accounts/trust_view.hpp"
#include "accounts/two_factor.hpp"
#include "accounts/two_factor_login.hpp"
#include "accounts/two_factor_store.hpp"
#include "app/local_media.hpp"
#include "app/plugins.hpp"
#include "app/shell.hpp"
#include "app/snaps.hpp"
#include "app/speech.hpp"
#include "app/speech_to_text.hpp"
#include "app/translation.hpp"
#include "app/sync_handlers.hpp"
#include "app/ws.hpp"
#include "feed_heads/module.hpp"
#include "groups/activity_feed.hpp"
#include "groups/channel_categories.hpp"
#include "groups/channel_edits.hpp"
#include "groups/channel_list.hpp"
#include "groups/channel_chat.hpp"
#include "groups/channel_perms.hpp"
#include "groups/channel_presence.hpp"
#include "groups/channel_settings.hpp"
#include "groups/channel_subs.hpp"
#include "groups/channel_subscribe.hpp"
#include "groups/custom_roles.hpp"
#include "groups/custom_role_changes.hpp"
#include "groups/game_groups.hpp"
#include "groups/global_search.hpp"
#include "groups/group_banner.hpp"
#include "groups/group_banners.hpp"
#include "groups/group_details.hpp"
#include "groups/group_succession.hpp"
#include "groups/group_games.hpp"
#include "groups/group_kind.hpp"
#include "groups/group_lists.hpp"
#include "groups/group_place.hpp"
#include "groups/group_schema.hpp"
#include "groups/group_streams.hpp"
#include "groups/group_voice.hpp"
#include "groups/group_voice_signals.hpp"
#include "groups/groups.hpp"
#include "groups/home_layout.hpp"
#include "groups/invites.hpp"
#include "groups/join_requests.hpp"
#include "groups/joining.hpp"
#include "groups/members.hpp"
#include "groups/moderation.hpp"
#include "groups/official_status.hpp"
#include "groups/recruiting.hpp"
#include "groups/group_events.hpp"
#include "groups/event_calendar.hpp"
#include "groups/forum_store.hpp"
#include "groups/forum_categories.hpp"
#include "groups/forum_topics.hpp"
#include "groups/forum_posts.hpp"
#include "groups/theme.hpp"
#include "parties/party_creation.hpp"
#include "tools/palworld_saves.hpp"
#include "tools/palworld_stats.hpp"
#include "parties/party_kinds.hpp"
#include "parties/party_roles.hpp"
#include "market/ad_events.hpp"
#include "market/ad_offers.hpp"
#include "market/ad_metrics.hpp"
#include "market/ad_slots.hpp"
#include "market/gems.hpp"
#include "market/ad_advertisers.hpp"
#include "market/ad_campaigns.hpp"
#include "market/ad_catalog.hpp"
#include "market/ad_creatives.hpp"
#include "market/ad_reports.hpp"
#include "market/ad_revenue.hpp"
#include "parties/party_listings.hpp"
#include "parties/party_membership.hpp"
#include "parties/party_role_assignments.hpp"
#include "parties/party_settings.hpp"
#include "parties/party_cleanup.hpp"
#include "competition/mm_team_tables.hpp"
#include "competition/mm_team_opt_in.hpp"
#include "competition/mm_team_queue.hpp"
#include "competition/mm_team_pairing.hpp"
#include "competition/mm_team_views.hpp"
#include "parties/party_invitations.hpp"
#include "parties/party_tournaments.hpp"
#include "parties/party_transfers.hpp"
#include "parties/party_succession.hpp"
#include "parties/party_channel_perms.hpp"
#include "parties/party_role_management.hpp"
#include "parties/party_ranks.hpp"
#include "parties/party_stats.hpp"
#include "competition/mm_cs2_book.hpp"
#include "competition/mm_rl_book.hpp"
#include "competition/mm_host_election.hpp"
#include "competition/mm_spawn.hpp"
#include "competition/mm_vote_commands.hpp"
#include "competition/mm_vote_engine.hpp"
#include "competition/mm_report.hpp"
#include "competition/mm_finalize.hpp"
#include "competition/mm_cs2_weights.hpp"
#include "competition/scoreboard_ocr.hpp"
#include "competition/game_logs.hpp"
#include "parties/party_channels.hpp"
#include "parties/party_channel_maintenance.hpp"
#include "parties/party_categories.hpp"
#include "parties/party_messages.hpp"
#include "parties/party_voice.hpp"
#include "parties/party_voice_signals.hpp"
#include "parties/party_share_audit.hpp"
#include "parties/party_share_devices.hpp"
#include "parties/share_sessions.hpp"
#include "parties/share_signalling.hpp"
#include "parties/running_game.hpp"
#include "parties/screen_stills.hpp"
#include "parties/share_input.hpp"
#include "parties/party_share_gamepad.hpp"
#include "parties/party_share_inject.hpp"
#include "parties/party_share_kill_switch.hpp"
#include "parties/game_grades.hpp"
#include "parties/lfg_listings.hpp"
#include "parties/lfg_membership.hpp"
#include "groups/installed_game_groups.hpp"
#include "schema/admin_env.hpp"
#include "schema/bringup.hpp"
#include "search/module.hpp"
#include "social/activity.hpp"
#include "social/call_invites.hpp"
#include "social/call_voice.hpp"
#include "social/directories.hpp"
#include "social/dm_media.hpp"
#include "social/media_upload.hpp"
#include "social/profile_media.hpp"
#include "social/feeds.hpp"
#include "social/friend_lists.hpp"
#include "social/direct_messages.hpp"
#include "social/dm_groups.hpp"
#include "social/friendships.hpp"
#include "social/game_accounts.hpp"
#include "social/geocoding.hpp"
#include "social/link_previews.hpp"
#include "social/globe.hpp"
#include "social/notifications.hpp"
#include "social/nudges.hpp"
#include "social/places.hpp"
#include "social/post_comments.hpp"
#include "social/post_polls.hpp"
#include "social/post_place_counts.hpp"
#include "social/comment_reactions.hpp"
#include "social/post_reactions.hpp"
#include "social/qr_links.hpp"
#include "social/posts.hpp"
#include "social/presence.hpp"
#include "social/privacy.hpp"
#include "social/profile_views.hpp"
#include "social/profiles.hpp"
#include "social/personal_data.hpp"
#include "social/recommendations.hpp"
#include "social/relations.hpp"
#include "social/social_links.hpp"
#include "social/steam_signin.hpp"
#include "social/stories.hpp"
#include "social/universal_search.hpp"
#include "social/weather.hpp"
#include "staff/admin_media_list.hpp"
#include "staff/admin_media_scanner.hpp"
#include "staff/admin_groups.hpp"
#include "staff/admin_investigations.hpp"
#include "staff/admin_metrics.hpp"
#include "staff/admin_storage.hpp"
#include "staff/admin_user_audit.hpp"
#include "staff/admin_users.hpp"
#include "staff/admin_violations.hpp"
#include "staff/audit_log.hpp"
#include "staff/bugs.hpp"
#include "staff/bans.hpp"
#include "staff/content_policy.hpp"
#include "staff/reports.hpp"
#include "staff/safety.hpp"
#include "staff/support_tickets.hpp"
#include "staff/sanctions.hpp"
#include "staff/verifications.hpp"
#include "streaming/capture.hpp"
#include "streaming/clips.hpp"
#include "streaming/devices.hpp"
#include "streaming/highlights.hpp"
#include "streaming/media_highlight_reactions.hpp"
#include "streaming/media_highlights.hpp"
#include "streaming/live_alerts.hpp"
#include "streaming/medal.hpp"
#include "streaming/media_tv_channels.hpp"
#include "streaming/recordings.hpp"
#include "streaming/stream_chat.hpp"
#include "streaming/stream_polls.hpp"
#include "streaming/stream_same_server.hpp"
#include "streaming/stream_subs.hpp"
#include "streaming/gems_stream.hpp"
#include "streaming/stream_moderation.hpp"
#include "streaming/ffmpeg_install.hpp"
#include "streaming/multistream.hpp"
#include "streaming/tv_channel.hpp"
#include "streaming/media_storage.hpp"
#include "streaming/media_video_channels.hpp"
#include "social/journal_chapters.hpp"
#include "social/journals.hpp"
#include "streaming/media_watch_party.hpp"
#include "social/articles.hpp"
#include "social/post_media.hpp"
#include "social/image_fetch.hpp"
#include "social/journal_qr.hpp"
#include "social/buddy_finder.hpp"
#include "social/buddy_pairing.hpp"
#include "competition/mm_solo_queue.hpp"
#include "competition/mm_solo_pairing.hpp"
#include "competition/mm_solo_report.hpp"
#include "competition/mm_solo_views.hpp"
#include "competition/tournament_advance.hpp"
#include "competition/tournament_queries.hpp"
#include "competition/tournament_registration.hpp"
#include "competition/tournament_tick.hpp"
#include "competition/tournament_toolkit.hpp"
#include "competition/league_standings.hpp"
#include "competition/league_tournaments.hpp"
#include "competition/quests.hpp"
#include "competition/quest_slots.hpp"
#include "competition/quest_slot_holds.hpp"
#include "servers/local_exec.hpp"
#include "servers/log_follow.hpp"
#include "servers/mod_install.hpp"
#include "servers/party_rcon_config.hpp"
#include "servers/party_sftp_config.hpp"
#include "servers/local_ip.hpp"
#include "servers/rcon_sessions.hpp"
#include "servers/party_live_stats.hpp"
#include "servers/party_ssh.hpp"
#include "servers/party_sftp_browser.hpp"
#include "servers/docker_runner.hpp"
#include "servers/docker_listing.hpp"
#include "servers/docker_launch.hpp"
#include "servers/docker_lifecycle.hpp"
#include "servers/dedicated_catalog.hpp"
#include "servers/host_capacity.hpp"
#include "servers/server_maps.hpp"
#include "servers/dedicated_spawn.hpp"
#include "servers/docker_announce.hpp"
#include "servers/vpn_keys.hpp"
#include "servers/vpn_config.hpp"
#include "servers/vpn_tunnel.hpp"
#include "servers/vpn_directory.hpp"
#include "servers/vpn_presence.hpp"
#include "servers/wg_local.hpp"
#include "servers/turn_relay.hpp"
#include "games/minigame_admin.hpp"
#include "games/minigame_boards.hpp"
#include "games/minigame_playtime.hpp"
#include "games/games_scan.hpp"
#include "games/minigame_scores.hpp"
#include "games/minigame_store.hpp"
#include "games/quiz_lobby.hpp"
#include "games/relay_sessions.hpp"
#include "games/relay_joining.hpp"
#include "games/relay_payouts.hpp"
#include "games/editor_workspace.hpp"
#include "games/content_charter.hpp"
#include "games/bombix_match.hpp"
#include "games/tac2d_store.hpp"
#include "games/kermesse_store.hpp"
#include "games/zarezavadiv.hpp"
#include "games/gartic_store.hpp"
#include "games/mods_config.hpp"
#include "games/mods_curseforge.hpp"
#include "games/mods_install.hpp"
#include "games/mods_jar_metadata.hpp"
#include "games/rush_match.hpp"
#include "games/nitro_match.hpp"
#include "tools/rust_plus_cameras.hpp"
#include "tools/rust_plus_requests.hpp"
#include "tools/rust_plus_tokens.hpp"

namespace qzn {

std::span<const ModuleDescriptor* const> all_modules() {
    // One module per line keeps additions from different branches apart.
    // clang-format off
    static const ModuleDescriptor* const kModules[] = {
        &shell_module(),
        &plugins_module(),
        &screencap_plugin_module(),
        &ws_module(),
        &sync_handlers_module(),
        &snaps_module(),
        &screen_stills_module(),
        &running_game_module(),
        &local_media_module(),
        &speech_module(),
        &speech_to_text_module(),
        &translation_module(),
        &bringup_module(),
        &audit_trail_module(),
        &sessions_module(),
        &login_module(),
        &two_factor_login_module(),
        &registration_module(),
        &identity_keys_module(),
        &credential_changes_module(),
        &recovery_module(),
        &two_factor_module(),
        &two_factor_store_module(),
        &antibot_module(),
        &account_upkeep_module(),
        &client_releases_module(),
        &account_deletion_module(),
        &group_member_counts_module(),
        &group_deletion_module(),
        &tier_admin_module(),
        &trust_view_module(),
        &staff_roles_module(),
        &tiers_module(),
        &gems_module(),
        &ad_catalog_module(),
        &ad_advertisers_module(),
        &ad_campaigns_module(),
        &ad_creatives_module(),
        &ad_slots_module(),
        &ad_events_module(),
        &ad_metrics_module(),
        &ad_revenue_module(),
        &ad_reports_module(),
        &ad_offers_module(),
        &audit_log_module(),
        &admin_media_scanner_module(),
        &admin_media_list_module(),
        &admin_users_module(),
        &admin_groups_module(),
        &admin_investigations_module(),
        &reports_module(),
        &support_tickets_module(),
        &bugs_module(),
        &sanctions_module(),
        &bans_module(),
        &content_policy_module(),
        &admin_violations_module(),
        &admin_user_audit_module(),
        &admin_metrics_module(),
        &admin_storage_module(),
        &safety_module(),
        &bot_reports_module(),
        &bot_status_module(),
        &admin_env_module(),
        &profiles_module(),
        &game_accounts_module(),
        &profile_views_module(),
        &places_module(),
        &post_place_counts_module(),
        &directories_module(),
        &globe_module(),
        &geocoding_module(),
        &weather_module(),
        &link_previews_module(),
        &dm_media_module(),
        &media_upload_module(),
        &profile_media_module(),
        &presence_module(),
        &nudges_module(),
        &direct_messages_module(),
        &dm_groups_module(),
        &activity_module(),
        &universal_search_module(),
        &notifications_module(),
        &privacy_module(),
        &social_links_module(),
        &steam_signin_module(),
        &personal_data_module(),
        &verifications_module(),
        &friendships_module(),
        &call_invites_module(),
        &call_voice_module(),
        &relations_module(),
        &friend_lists_module(),
        &recommendations_module(),
        &posts_module(),
        &post_reactions_module(),
        &comment_reactions_module(),
        &qr_links_module(),
        &post_polls_module(),
        &post_comments_module(),
        &feed_heads_module(),
        &feeds_module(),
        &stories_module(),
        &live_alerts_module(),
        &capture_module(),
        &devices_module(),
        &recordings_module(),
        &highlights_module(),
        &media_highlights_module(),
        &media_highlight_reactions_module(),
        &clips_module(),
        &ffmpeg_install_module(),
        &tv_channel_module(),
        &stream_moderation_module(),
        &gems_stream_module(),
        &multistream_module(),
        &stream_chat_module(),
        &stream_polls_module(),
        &stream_subs_module(),
        &stream_same_server_module(),
        &media_video_channels_module(),
        &media_storage_module(),
        &media_journals_module(),
        &media_journal_chapters_module(),
        &media_watch_party_module(),
        &media_articles_module(),
        &post_media_module(),
        &image_fetch_module(),
        &journal_qr_module(),
        &media_tv_channels_module(),
        &medal_module(),
        &group_schema_module(),
        &home_layout_module(),
        &theme_module(),
        &activity_feed_module(),
        &global_search_module(),
        &search_index_module(),
        &groups_module(),
        &channel_edits_module(),
        &channel_categories_module(),
        &channel_settings_module(),
        &channel_subscribe_module(),
        &group_lists_module(),
        &group_details_module(),
        &group_succession_module(),
        &group_place_module(),
        &group_banner_module(),
        &group_banners_module(),
        &custom_roles_module(),
        &custom_role_changes_module(),
        &invites_module(),
        &joining_module(),
        &join_requests_module(),
        &members_module(),
        &moderation_module(),
        &group_channel_perms_module(),
        &channel_chat_module(),
        &channel_list_module(),
        &channel_presence_module(),
        &channel_subs_module(),
        &official_status_module(),
        &group_kind_module(),
        &group_games_module(),
        &game_groups_module(),
        &recruiting_module(),
        &group_events_module(),
        &event_calendar_module(),
        &forum_store_module(),
        &forum_categories_module(),
        &forum_topics_module(),
        &forum_posts_module(),
        &group_voice_module(),
        &group_voice_signals_module(),
        &group_streams_module(),
        &party_roles_module(),
        &party_kinds_module(),
        &party_creation_module(),
        &party_listings_module(),
        &party_membership_module(),
        &party_settings_module(),
        &party_role_assignments_module(),
        &party_invitations_module(),
        &party_transfers_module(),
        &party_tournaments_module(),
        &party_cleanup_module(),
        &mm_team_tables_module(),
        &mm_team_opt_in_module(),
        &mm_team_queue_module(),
        &mm_team_pairing_module(),
        &mm_team_views_module(),
        &party_channel_perms_module(),
        &party_role_management_module(),
        &party_ranks_module(),
        &party_stats_module(),
        &mm_cs2_book_module(),
        &mm_rl_book_module(),
        &mm_host_election_module(),
        &mm_spawn_module(),
        &mm_vote_engine_module(),
        &mm_vote_commands_module(),
        &mm_report_module(),
        &mm_finalize_module(),
        &mm_cs2_weights_module(),
        &scoreboard_ocr_module(),
        &game_logs_module(),
        &party_channels_module(),
        &party_channel_maintenance_module(),
        &party_categories_module(),
        &party_messages_module(),
        &party_voice_module(),
        &party_voice_signals_module(),
        &share_sessions_module(),
        &share_signalling_module(),
        &party_share_audit_module(),
        &party_share_devices_module(),
        &share_input_module(),
        &party_share_gamepad_module(),
        &party_share_inject_module(),
        &party_share_kill_switch_module(),
        &game_grades_module(),
        &lfg_listings_module(),
        &lfg_membership_module(),
        &party_succession_module(),
        &installed_game_groups_module(),
        &buddy_finder_module(),
        &buddy_pairing_module(),
        &mm_solo_queue_module(),
        &mm_solo_pairing_module(),
        &mm_solo_report_module(),
        &mm_solo_views_module(),
        &tournament_registration_module(),
        &tournament_tick_module(),
        &tournament_advance_module(),
        &tournament_queries_module(),
        &tournament_toolkit_module(),
        &league_tournaments_module(),
        &league_standings_module(),
        &quests_module(),
        &quest_slots_module(),
        &quest_slot_holds_module(),
        &log_follow_module(),
        &local_exec_module(),
        &mod_install_module(),
        &party_rcon_config_module(),
        &party_sftp_config_module(),
        &local_ip_module(),
        &rcon_sessions_module(),
        &party_live_stats_module(),
        &party_ssh_module(),
        &party_sftp_browser_module(),
        &docker_runner_module(),
        &docker_listing_module(),
        &docker_launch_module(),
        &docker_lifecycle_module(),
        &dedicated_catalog_module(),
        &host_capacity_module(),
        &server_maps_module(),
        &dedicated_spawn_module(),
        &docker_announce_module(),
        &vpn_keys_module(),
        &vpn_config_module(),
        &vpn_tunnel_module(),
        &vpn_directory_module(),
        &vpn_presence_module(),
        &wg_local_module(),
        &turn_relay_module(),
        &minigame_store_module(),
        &minigame_scores_module(),
        &minigame_boards_module(),
        &minigame_playtime_module(),
        &games_scan_module(),
        &minigame_admin_module(),
        &quiz_lobby_module(),
        &relay_sessions_module(),
        &relay_joining_module(),
        &relay_payouts_module(),
        &mods_install_module(),
        &mods_config_module(),
        &mods_curseforge_module(),
        &mods_jar_metadata_module(),
        &editor_workspace_module(),
        &content_charter_module(),
        &bombix_module(),
        // The tactical shooter.
        &tac2d_module(),
        // The board game.
        &kermesse_module(),
        // The football manager.
        &zarezavadiv_module(),
        // The drawing chain.
        &gartic_module(),
        // The energy race.
        &rush_module(),
        // The kart race.
        &nitro_module(),
        // The Palworld companion: local saves and group score weights.
        &palworld_saves_module(),
        &palworld_stats_module(),
        // The Rust+ companion link.
        &rust_plus_tokens_module(),
        &rust_plus_requests_module(),
        &rust_plus_cameras_module(),
        // The AI assistants: chat and the gems it costs.
        &ai_chat_module(),
        &ai_gems_module(),
        &ai_stream_module(),
        &ai_tools_module(),
        &ai_keys_module(),
        &ai_models_module(),
        // Images, videos and the local model server.
        &ai_images_module(),
        &ai_video_module(),
        &ai_local_server_module(),
    };
    // clang-format on
    return kModules;
}

}  // namespace qzn
