#pragma once

#include "updatemanager/NetworkModule.h"

namespace Velmora::UpdateManager::Network
{
// One GET on a connection of its own, ended by an overall deadline however slowly the server
// answers; never throws.
FetchAnswer Fetch(const std::string& url, const FetchLimits& limits);
} // namespace Velmora::UpdateManager::Network
