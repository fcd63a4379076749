#pragma once
// Weather for the map views: the current weather at a batch of points and
// true-colour satellite images of past days, relayed from public services.
#include "core/json.hpp"
#include "core/module.hpp"

namespace qzn {

// One element of the forecast answer as a CurrentWeather record; never fails.
json read_current_weather(const json& element);

const ModuleDescriptor& weather_module();

}  // namespace qzn
