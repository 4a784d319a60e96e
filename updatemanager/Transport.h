#pragma once

#include <string>

namespace Velmora::UpdateManager
{
// The environment variable that names the update service: a host with an optional ":" and
// port, or a URL. Empty or unset means there is no service and nothing is requested.
inline constexpr const char* kUpdateServerVariable = "NORVANE_UPDATE_SERVER";

// The configured service text (empty when none).
std::string GetUpdateServerText();

// True for "localhost", 127.0.0.0/8 and ::1.
bool IsLoopbackHost(const std::string& host);

// Applies the transport rule to a URL or a bare "host[:port][/path]":
// - a bare text gets "https://", or "http://" when it names a loopback host;
// - only the http and https schemes are accepted, in any case, and never rewritten;
// - plain HTTP is accepted only towards a loopback host.
// On success `url` receives the URL to request; otherwise `error` says why it was refused.
bool ApplyTransportRule(const std::string& text, std::string& url, std::string& error);

// The base URL of the configured service (no trailing "/"); false with a reason when there is
// no usable service.
bool ResolveUpdateServer(const std::string& serverText, std::string& base, std::string& error);

// The URL with the password of its user information replaced by "***", for log lines.
std::string RedactUrl(const std::string& url);

// The URL without its user information ("user:password@" or "user@"), for places others may
// read, such as a command line.
std::string WithoutUserInfo(const std::string& url);
} // namespace Velmora::UpdateManager
