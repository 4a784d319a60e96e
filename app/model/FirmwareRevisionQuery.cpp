/*
 * Finds the published firmware release that applies to a connected device. The device's state and
 * the product key are checked before anything is sent; then the address is built, the answer
 * fetched with bounds on time and size, parsed, and searched in the order the service lists its
 * releases. The key check and the escaping also stand alone as functions. The outcome is told by
 * the result together with the three output texts, so a caller needs to look at both.
 */
#include "app/model/FirmwareRevisionQuery.h"

#include "app/core/Log.h"
#include "app/core/Utilities.h"
#include "app/model/Device.h"
#include "app/model/JsonReading.h"
#include "platform/Utf8.h"
#include "updatemanager/NetworkModule.h"
#include "updatemanager/Transport.h"
#include "updatemanager/Validation.h"

#include <string>

namespace nrv
{
namespace
{
constexpr const char* kRetrievalError = "Error while retrieving the firmware revision";
constexpr const char* kFirmwarePath = "/resources/firmware/";
// Part of the service's interface, whatever the platform the program runs on.
constexpr const char* kPlatformSegment = "/Windows";
constexpr const char* kLatestSegment = "/latest";
} // namespace

bool IsValidFirmwareProductKey(const juce::String& productKey)
{
    // The second test is for keys such as "..", which as a path segment would mean the parent
    // folder; "1.2" passes because it has a character other than a dot.
    const std::string key = productKey.toStdString();
    return Velmora::UpdateManager::IsValidSku(key) && key.find_first_not_of('.') != std::string::npos;
}

juce::String EscapeControlCharacters(const juce::String& text)
{
    // The leading :: picks the global function. Without it the lookup would stop in nrv, at this
    // function.
    return nrv::text::TextFromBytes(::EscapeControlCharacters(text.toStdString()));
}

juce::Result QueryFirmwareRevision(const juce::String& productKey, const FirmwareQueryDevice& device,
                                   juce::String& currentFirmware, juce::String& latestVersion, juce::String& permalink,
                                   const FirmwareQueryLimits& limits)
{
    using namespace json;

    // Cleared ahead of every return, so no text from an earlier call survives a failure.
    currentFirmware.clear();
    latestVersion.clear();
    permalink.clear();

    if (!device.connected)
        return juce::Result::fail(device.name + " is not connected");
    if (!device.hasProtocol)
        return juce::Result::fail(kRetrievalError);
    // Set before the request, so the caller can still show the device's version when a later step
    // fails.
    currentFirmware = device.firmwareVersion;
    if (currentFirmware.isEmpty())
        return juce::Result::fail(kRetrievalError);

    if (!IsValidFirmwareProductKey(productKey))
        return juce::Result::fail("Invalid product key \"" + EscapeControlCharacters(productKey) + "\"");

    std::string base;
    std::string error;
    if (!Velmora::UpdateManager::ResolveUpdateServer(Velmora::UpdateManager::GetUpdateServerText(), base, error))
        return juce::Result::fail(nrv::text::TextFromBytes(error));

    const std::string url = base + kFirmwarePath + Velmora::UpdateManager::PercentEncode(productKey.toStdString()) +
                            kPlatformSegment + kLatestSegment;
    // Log lines and failure messages name the address by this text; the full url goes to Fetch.
    const juce::String shownUrl = nrv::text::TextFromBytes(Velmora::UpdateManager::RedactUrl(url));

    Velmora::UpdateManager::Network::FetchAnswer answer;
    // GetModule is given the failure text to fill; when there is a module, its answer replaces the
    // whole struct.
    if (auto* module = Velmora::UpdateManager::Network::GetModule(&answer.failure))
        answer = module->Fetch(url, {limits.connectTimeout, limits.overallTimeout, limits.maxAnswerBytes});
    auto* log = CSingleton<CLog>::GetInstance();
    log->LogDebug("description", "url: ", shownUrl);
    if (answer.tooLarge)
    {
        log->LogError("description", "Answer of the webservice larger than ", limits.maxAnswerBytes,
                      " bytes: ", shownUrl);
        return juce::Result::fail("Answer of the webservice too large " + shownUrl);
    }
    // Only logged: if a body came along it is still parsed, and an empty one ends at the return
    // below.
    if (!answer.failure.empty())
        log->LogWarning("description", "webservice request failed (", EscapeControlCharacters(nrv::text::TextFromBytes(answer.failure)),
                        "): ", shownUrl);

    log->LogDebug("description", "response: ", EscapeControlCharacters(nrv::text::TextFromBytes(answer.body)));
    if (answer.body.empty())
        return juce::Result::fail("No response from the webservice " + shownUrl);

    // The reply's bytes, as they came, go through the gate.
    juce::var root;
    const juce::Result parsed = ParseJson(answer.body, root);
    if (parsed.failed())
        return parsed;

    // A missing total reads as 0, and then no release is looked at. The loop stops at the smaller
    // of total and the array's size: total 5 with 3 releases looks at 3.
    const std::int32_t total = ReadLenientInteger(Get(root, "total"));
    const juce::var& releases = Get(root, "resources");
    for (int i = 0; i < total && i < ArraySize(releases); ++i)
    {
        const juce::var release = ElementAt(releases, i);
        const juce::var& conditions = Get(release, "params_value");
        const juce::var& minRev = Get(conditions, "min_rev");
        // A missing bound leaves its side open, so a release without params_value fits any
        // firmware. With min_rev 1.2 and max_rev 1.4, firmware 1.2 is accepted and 1.4 is skipped.
        if (!IsAbsent(minRev) && Device::CompareVersions(ReadText(minRev), currentFirmware) > 0)
            continue;
        const juce::var& maxRev = Get(conditions, "max_rev");
        if (!IsAbsent(maxRev) && Device::CompareVersions(currentFirmware, ReadText(maxRev)) >= 0)
            continue;
        latestVersion = ReadText(Get(release, "version"));
        permalink = ReadText(Get(release, "permalink"));
        return juce::Result::ok();
    }
    // No release fits: success, with latestVersion and permalink still empty.
    return juce::Result::ok();
}
} // namespace nrv
