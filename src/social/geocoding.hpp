#pragma once
// City geocoding for the map views: up to 200 names turned into coordinates
// by the public geocoding service, all asked at once.
#include "core/module.hpp"

namespace qzn {

const ModuleDescriptor& geocoding_module();

}  // namespace qzn
