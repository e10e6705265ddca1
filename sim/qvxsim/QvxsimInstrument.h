#pragma once

// Builds the objects of a whole instrument from the description in a
// scenario (the format: QvxsimScenario.h) and the tables of
// QvxsimCatalogue.h: the system group, the site, the analyzers with their
// ports, configuration, measurement and event-log rows, the IP presets, the
// monitoring configurations with their limits and the write-access test.

#include <initializer_list>

#include <nlohmann/json.hpp>

#include "QvxsimMib.h"

// The keys of a scenario that describe the instrument.
inline constexpr std::initializer_list<const char*> SIM_DESCRIPTION_KEYS = {
    "family", "system", "site", "analyzers", "monitoringConfigurations"};

// Adds the described instrument's objects to mib (none for the family
// "none"). Throws std::runtime_error, saying where, for a description it
// cannot build.
void BuildInstrument(const nlohmann::json& document, SimMib& mib);
