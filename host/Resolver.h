#pragma once
// The resolver handed to korro.initialize: answers the 13 service names with this host's
// services and null for anything else.
#include "host/Library.h"
#include "korro/Services.h"

namespace host {

// The resolver to bind the library with: the production services below, or the one a
// layer on top installed (the testing host installs its own before main runs).
Resolver HostResolver();
void InstallResolver(Resolver resolver);  // null: back to the production services

// The production service for each service number (what the production resolver answers).
void* ProductionServiceAddress(korro::Service service);
// The service with this resolver name, or none (Service(0)).
korro::Service ServiceNamed(const char* name);

}  // namespace host
