#pragma once
// Link previews: `og_scrap_url` for links in direct messages and
// `fetch_link_meta` for post link cards. Each call fetches the page again
// behind the outbound address guard; nothing is stored.
#include "core/module.hpp"

namespace qzn {

const ModuleDescriptor& link_previews_module();

}  // namespace qzn
