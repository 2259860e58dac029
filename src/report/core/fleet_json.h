// fleet.json in the output folder: the fleet page's rows for scripts, one
// object a site with the fields of FleetRow under their names, in the
// server folder's order. Valid JSON whatever a site is called.
#pragma once

#include <string>
#include <vector>

#include "report/core/pages.h"

std::string fleetJsonText(const std::vector<FleetRow>& rows, const std::string& generatedUtc);
