// Every reader of a JSON text hands the gate the bytes it read, never a decoded string: a text the
// gate refuses is refused by each of them, and a text it reads is read by each.
#include "tests/app/midi/MidiTestSupport.h"

#include "app/core/ProgramFolders.h"
#include "app/midi/DevicesInfo.h"
#include "app/model/Device.h"
#include "app/model/FirmwareRevisionQuery.h"
#include "platform/Json.h"
#include "platform/RegistryStore.h"
#include "testing/devicesim/DescribedDevices.h"
#include "tests/updatemanager/support/LocalHttpServer.h"

#include <cstdlib>
#include <functional>
#include <set>

using namespace nrv;

namespace
{
// `text`, an ASCII object, as UTF-16 little-endian after its byte-order mark.
std::string Utf16(const std::string& text)
{
    // Little-endian puts the low byte first, so "{" becomes 7b 00. The appended zero is the whole
    // high byte, which holds for ASCII only.
    std::string bytes = "\xFF\xFE";
    for (const char c : text)
    {
        bytes += c;
        bytes += '\0';
    }
    return bytes;
}

// The object `text` with a first member "note" holding `value` (bytes as given).
std::string WithNote(const std::string& text, const std::string& value)
{
    // substr(1) drops the opening brace, and the comma requires that text has at least one member
    // of its own.
    return "{\"note\": \"" + value + "\", " + text.substr(1);
}

// One way to alter a valid text, and whether the readers must then accept it.
struct Variant
{
    const char* name;
    std::function<std::string(const std::string&)> make;
    bool read;
};

const std::vector<Variant>& Variants()
{
    // The NUL case states the length 8, one NUL and seven letters, since a literal without it
    // would end at the NUL and add nothing.
    static const std::vector<Variant> variants = {
        {"as it is", [](const std::string& text) { return text; }, true},
        {"after a byte-order mark", [](const std::string& text) { return "\xEF\xBB\xBF" + text; }, true},
        {"holding UTF-8 \"caf\\xC3\\xA9\"", [](const std::string& text) { return WithNote(text, "caf\xC3\xA9"); },
         true},
        {"followed by a NUL and \"garbage\"",
         [](const std::string& text) { return text + std::string("\0garbage", 8); }, false},
        {"holding Latin-1 \"caf\\xE9\"", [](const std::string& text) { return WithNote(text, "caf\xE9"); }, false},
        {"in UTF-16 after its byte-order mark", [](const std::string& text) { return Utf16(text); }, false},
    };
    return variants;
}

const std::string kDescription = R"({"name": "Gate", "protocol": "ferrin", "manufacturerId": "00317c",
    "productId": "03", "usbVendorId": 12083, "alternatives": [{"usbProductId": 300}]})";

std::string FileName(std::size_t variant)
{
    // The index into Variants() ties a file to its expected verdict, so writing and checking must
    // use the same order.
    return "gate" + std::to_string(variant) + ".json";
}

void WriteDescriptions()
{
    for (std::size_t i = 0; i < Variants().size(); ++i)
        test::WriteFile(kResourcesDir().getChildFile(FileName(i)), Variants()[i].make(kDescription));
}
} // namespace

TEST(JsonReaders, EveryReaderRefusesWhatTheGateRefusesOnTheRawBytes)
{
    // The gate itself.
    for (const Variant& variant : Variants())
    {
        SCOPED_TRACE(variant.name);
        EXPECT_EQ(json::CheckJson(variant.make(kDescription)).wasOk(), variant.read);
    }

    // The files must be in place before GetDevices() lists them; the names it returns are kept for
    // the loop below.
    WriteDescriptions();
    std::set<std::string> listed;
    for (const auto& entry : DevicesInfo::GetInstance()->GetDevices())
        listed.insert(entry.fileName.toStdString());

    // The raw literal keeps both backslashes, which JSON reads as one, so the key matches the path
    // given to ReadRegistryText.
    const std::string registryKey = R"({"HKEY_CURRENT_USER\\Software\\Velmora": {"Version": "1.2"}})";
    const std::string reply =
        R"({"total": 1, "resources": [{"version": "2.0", "permalink": "https://dl.example/2.0"}]})";
    // The variable set below points the firmware query at this local server, and is removed at the
    // end so later tests do not use it.
    test::LocalHttpServer server;
    ::setenv("NORVANE_UPDATE_SERVER", server.HostAndPort().c_str(), 1);
    const std::string replyPath = "/resources/firmware/PX-4/Windows/latest";

    for (std::size_t i = 0; i < Variants().size(); ++i)
    {
        const Variant& variant = Variants()[i];
        SCOPED_TRACE(variant.name);

        const juce::Result loaded = Device::GetInstance()->SetDevice(FileName(i));
        EXPECT_EQ(loaded.wasOk(), variant.read) << loaded.getErrorMessage();
        if (variant.read)
        {
            // The device is one shared instance, so its name is checked only after a load that
            // succeeded.
            EXPECT_EQ(Device::GetInstance()->GetName(), "Gate");
        }

        EXPECT_EQ(listed.count(FileName(i)), variant.read ? 1u : 0u);

        EXPECT_EQ(devicesim::ProtocolPersonalityFromDescription(FileName(i)) != nullptr, variant.read);

        // Each round overwrites the store, and the result must follow the file as it is now: a
        // value remembered from the first variant would fail the fourth.
        test::WriteFile(juce::File(platform::GetRegistryStorePath()), variant.make(registryKey));
        EXPECT_EQ(platform::ReadRegistryText(platform::RegistryRoot::CurrentUser, "Software\\Velmora", "Version"),
                  variant.read ? std::optional<std::string>("1.2") : std::nullopt);

        test::HttpRoute route;
        route.body = variant.make(reply);
        server.SetRoute(replyPath, route);
        // Fresh strings each round, so a version left from an accepted reply cannot pass for an
        // answer to a refused one.
        juce::String current;
        juce::String latest;
        juce::String permalink;
        const juce::Result queried =
            QueryFirmwareRevision("PX-4", {"Kestrel 49", true, true, "1.10"}, current, latest, permalink);
        EXPECT_EQ(queried.wasOk(), variant.read) << queried.getErrorMessage();
        EXPECT_EQ(latest == "2.0", variant.read);
    }
    ::unsetenv("NORVANE_UPDATE_SERVER");
}
