#pragma once
// The texts of the versioned migrations, kept in the program. Each statement
// ends with a semicolon at the end of its last line (see split_sql_script).
#include <string_view>

namespace qzn {

extern const std::string_view kScriptV1_0_0_init;
extern const std::string_view kScriptV1_1_0_groupes;
extern const std::string_view kScriptV1_2_0_friendships;
extern const std::string_view kScriptV1_5_0_media_hub;
extern const std::string_view kScriptV1_6_0_tickets_trust;
extern const std::string_view kScriptV1_6_0_tv_channels;

}  // namespace qzn
