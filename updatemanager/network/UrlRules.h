#pragma once

#include <string>

// The transport rule and the URL reading it needs, on POCO's URI and address parsers (see
// updatemanager/Transport.h for what each one does).
namespace Velmora::UpdateManager::Network
{
bool IsLoopbackHost(const std::string& host);
bool ApplyTransportRule(const std::string& text, std::string& url, std::string& error);
} // namespace Velmora::UpdateManager::Network

namespace Velmora::UpdateManager
{
std::string RedactUrl(const std::string& url);
} // namespace Velmora::UpdateManager
