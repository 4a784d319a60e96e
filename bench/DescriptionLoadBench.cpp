// Loading a large description (64 controls x 64 sub-items x 20 fields, about 80k value keys, every
// item written out, no sub-item ranges) through the description loader, beside juce::JSON::parse
// of the same text, and prints how the two compare. Then the JSON gate refusing a text that ends
// inside a 50 MB string, beside reading the same string closed: the refusal's message shows only
// the string's first bytes, so it must cost no more than the reading.
#include "bench/QuickRun.h"

#include "app/core/ProgramFolders.h"
#include "app/model/Device.h"
#include "app/model/Editor.h"
#include "platform/Json.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <iostream>
#include <string>
#include <vector>

namespace
{
using Clock = std::chrono::steady_clock;

// The steps alone give 64 * 64 * 20 = 81,920 keys; the lanes add none, because their type lists no
// fields.
constexpr int kControls = 64;
constexpr int kSteps = 64;
constexpr int kFields = 20;
const int kRounds = nrv::bench::Scaled(15);

// Takes a copy, so sorting leaves the caller's samples in the order they were measured. The list
// must not be empty. With an even count it returns the upper of the two middle values: 1, 2, 3, 4
// gives index 2, which is 3.
double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// Wall time of one call. The steady clock keeps a change of the system time from distorting it,
// and anything the body destroys on its way out is counted too.
double Milliseconds(const std::function<void()>& body)
{
    const auto start = Clock::now();
    body();
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Joins the JSON by hand. Each list writes its comma ahead of every entry but the first, so none
// ends in a trailing comma, which would make the text invalid JSON.
std::string Description()
{
    std::string text = R"({"name": "Bench", "manufacturerId": "003a5c", "productId": "7f", "templateExtension": ".bch",
"actions": ["store", "recall", "sync"], "protocol": "velmora_v2", "fields": [)";
    for (int id = 0; id < kFields; ++id)
        text += (id == 0 ? "" : ",") + std::string("\n{\"id\": ") + std::to_string(id) + ", \"name\": \"Field " +
                std::to_string(id) + "\", \"paramId\": " + std::to_string(id) +
                ", \"type\": \"RANGE\", \"minValue\": 0, \"maxValue\": 127, \"defaultValue\": " + std::to_string(id) +
                "}";
    // Only the step type refers to the fields, by the ids 0 to 19 written above, so these two
    // lists must use the same range.
    text += "],\n\"itemTypes\": [{\"id\": \"lane\", \"fields\": []}, {\"id\": \"step\", \"fields\": [";
    for (int id = 0; id < kFields; ++id)
        text += (id == 0 ? "" : ", ") + std::to_string(id);
    text += "]}],\n\"controls\": [";
    for (int control = 0; control < kControls; ++control)
    {
        const std::string id = std::to_string(control);
        text += (control == 0 ? "" : ",") + std::string("\n{\"id\": \"c") + id + "\", \"tab_name\": \"Lanes\", " +
                "\"items\": [{\"id\": " + id + ", \"name\": \"Lane " + id + "\", \"type\": \"lane\", \"subitems\": [";
        // Step ids start at 1, so the test for the first entry is against 1 here and not 0. The
        // ids repeat in each lane; only the lane around them tells two steps apart.
        for (int step = 1; step <= kSteps; ++step)
            text += (step == 1 ? "" : ", ") + std::string("{\"id\": ") + std::to_string(step) + ", \"name\": \"Step " +
                    std::to_string(step) + "\", \"type\": \"step\"}";
        text += "]}]}";
    }
    text += "],\n\"bulkOperation\": [";
    for (int control = 0; control < kControls; ++control)
        text += (control == 0 ? "" : ", ") + std::string("{\"bulkParamIds\": [0, 1, 2, 3], \"bulkItemId\": ") +
                std::to_string(control) + "}";
    text += "]}\n";
    return text;
}

// Gives each control a place, under the same ids "c0" to "c63" that Description writes; the two
// must change together. Control 3, for example, is at x = 30.
std::string Companion()
{
    std::string text = R"({"uicontrols": [)";
    for (int control = 0; control < kControls; ++control)
        text += (control == 0 ? "" : ", ") + std::string("{\"id\": \"c") + std::to_string(control) +
                "\", \"x\": " + std::to_string(control * 10) +
                ", \"y\": 0, \"width\": 40, \"height\": 40, \"shape\": \"ellipse\"}";
    return text + "]}\n";
}
} // namespace

int main()
{
    // mkdtemp writes the real name over the X characters, so this has to be a writable array. From
    // then on it holds the folder's path, used for the data root and for the removal at the end.
    char pattern[] = "/tmp/nrv-description-bench-XXXXXX";
    if (::mkdtemp(pattern) == nullptr)
        return 2;
    ::setenv("NORVANE_DATA_ROOT", pattern, 1);
    // The data root variable is set just above, before the first request for a folder, so that
    // code reading it finds the temporary directory.
    nrv::kResourcesDir().createDirectory();

    const std::string text = Description();
    nrv::kResourcesDir().getChildFile("Bench.json").replaceWithText(text);
    nrv::kResourcesDir().getChildFile("Bench.ui").replaceWithText(Companion());
    // Converted once, outside the rounds, so the timed parses do not pay for it.
    const juce::String jsonText(text);

    nrv::Device& device = *nrv::Device::GetInstance();
    std::size_t keys = 0;
    bool loaded = true;
    // One untimed load and parse, so neither pays for first touches.
    loaded = device.SetDevice("Bench.json").wasOk();
    juce::var parsed;
    juce::JSON::parse(jsonText, parsed);

    // Pending output is written now rather than during a timed round.
    std::cout.flush();
    // The two alternate, so that other work on a shared machine weighs on both alike.
    std::vector<double> loads, parses;
    for (int round = 0; round < kRounds; ++round)
    {
        // SetDevice stands before the && so that it still runs in each round after a failure; the
        // old value behind it makes a single failure stick.
        loads.push_back(Milliseconds([&] { loaded = device.SetDevice("Bench.json").wasOk() && loaded; }));
        parses.push_back(Milliseconds(
            [&]
            {
                // The tree is local to the timed body, so freeing it counts as part of the parse.
                juce::var tree;
                juce::JSON::parse(jsonText, tree);
            }));
    }
    keys = nrv::Editor::GetInstance()->GetValueKeys().size();
    const double load = Median(loads);
    const double parse = Median(parses);

    const double ratio = load / parse;
    std::cout << "description: " << text.size() << " bytes, " << device.items.size() << " items, " << keys
              << " value keys, " << device.GetBulkOperations().size() << " bulk records"
              << (loaded ? "" : " (LOAD FAILED)") << "\n"
              << "SetDevice: " << load << " ms, juce::JSON::parse: " << parse << " ms\n"
              << "ratio SetDevice / parse: " << ratio << " (goal <= 3)\n";

    // The shift turns megabytes into bytes: 50 << 20 is 52,428,800 letters. The cast comes first
    // so that the shift is done in size_t. The text has neither its closing quote nor its bracket;
    // closed adds both.
    const std::string open = "[\"" + std::string(static_cast<std::size_t>(nrv::bench::Scaled(50, 1)) << 20, 'a');
    const std::string closed = open + "\"]";
    bool refused = true;
    bool read = true;
    std::size_t messageLength = 0;
    std::vector<double> refusals, reads;
    for (int round = 0; round < nrv::bench::Scaled(5); ++round)
    {
        refusals.push_back(Milliseconds(
            [&]
            {
                juce::var tree;
                const juce::Result result = nrv::json::ParseJson(open, tree);
                // Stays true only if the text is refused in every round; one acceptance fails the
                // run.
                refused = refused && result.failed();
                messageLength = static_cast<std::size_t>(result.getErrorMessage().length());
            }));
        reads.push_back(Milliseconds(
            [&]
            {
                juce::var tree;
                // After a failed read the && skips the later parses. Their times no longer matter
                // then, since gateOk is already lost and the run returns 1.
                read = read && nrv::json::ParseJson(closed, tree).wasOk();
            }));
    }
    const double refusal = Median(refusals);
    const double reading = Median(reads);
    const double gateRatio = refusal / reading;
    // The length limit catches a message that carries the long string along, even if it was built
    // quickly.
    const bool gateOk = refused && read && messageLength < 400;
    std::cout << "JSON gate, a " << (open.size() >> 20) << " MB string: refused unterminated in " << refusal
              << " ms (message of " << messageLength << " characters), read closed in " << reading << " ms\n"
              << "ratio refusal / reading: " << gateRatio << " (goal <= 1)" << (gateOk ? "" : " FAILED") << "\n";

    // The device reference above must not be used after this. Both instances go before their
    // folder does, and the error code overload keeps a failed removal from throwing and changing
    // the result.
    nrv::Device::ReleaseInstance();
    nrv::Editor::ReleaseInstance();
    std::error_code ignored;
    std::filesystem::remove_all(pattern, ignored);
    // A failed load or a wrong answer from the gate fails the run whatever the timings are;
    // GoalMet judges only the two ratios.
    return loaded && gateOk && nrv::bench::GoalMet(ratio <= 3.0 && gateRatio <= 1.0) ? 0 : 1;
}
