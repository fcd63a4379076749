#pragma once
// The calendar: one list, by start time, of the events of every group the
// user belongs to and the scheduled or live watch parties of the people they
// follow. Reads only.
#include "core/module.hpp"

namespace qzn {

const ModuleDescriptor& event_calendar_module();

}  // namespace qzn
