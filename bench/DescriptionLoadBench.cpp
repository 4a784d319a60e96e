// Loading a large description (64 controls x 64 sub-items x 20 fields, about 80k value keys, every
// item written out, no sub-item ranges) through the description loader, beside juce::JSON::parse
// of the same text, and prints how the two compare.
#include "bench/QuickRun.h"

#include "app/core/ProgramFolders.h"
#include "app/model/Device.h"
#include "app/model/Editor.h"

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

constexpr int kControls = 64;
constexpr int kSteps = 64;
constexpr int kFields = 20;
const int kRounds = nrv::bench::Scaled(15);

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

double Milliseconds(const std::function<void()>& body)
{
    const auto start = Clock::now();
    body();
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

std::string Description()
{
    std::string text = R"({"name": "Bench", "manufacturerId": "003a5c", "productId": "7f", "templateExtension": ".bch",
"actions": ["store", "recall", "sync"], "protocol": "velmora_v2", "fields": [)";
    for (int id = 0; id < kFields; ++id)
        text += (id == 0 ? "" : ",") + std::string("\n{\"id\": ") + std::to_string(id) + ", \"name\": \"Field " +
                std::to_string(id) + "\", \"paramId\": " + std::to_string(id) +
                ", \"type\": \"RANGE\", \"minValue\": 0, \"maxValue\": 127, \"defaultValue\": " + std::to_string(id) +
                "}";
    text += "],\n\"itemTypes\": [{\"id\": \"lane\", \"fields\": []}, {\"id\": \"step\", \"fields\": [";
    for (int id = 0; id < kFields; ++id)
        text += (id == 0 ? "" : ", ") + std::to_string(id);
    text += "]}],\n\"controls\": [";
    for (int control = 0; control < kControls; ++control)
    {
        const std::string id = std::to_string(control);
        text += (control == 0 ? "" : ",") + std::string("\n{\"id\": \"c") + id + "\", \"tab_name\": \"Lanes\", " +
                "\"items\": [{\"id\": " + id + ", \"name\": \"Lane " + id + "\", \"type\": \"lane\", \"subitems\": [";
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
    char pattern[] = "/tmp/nrv-description-bench-XXXXXX";
    if (::mkdtemp(pattern) == nullptr)
        return 2;
    ::setenv("NORVANE_DATA_ROOT", pattern, 1);
    nrv::kResourcesDir().createDirectory();

    const std::string text = Description();
    nrv::kResourcesDir().getChildFile("Bench.json").replaceWithText(text);
    nrv::kResourcesDir().getChildFile("Bench.ui").replaceWithText(Companion());
    const juce::String jsonText(text);

    nrv::Device& device = *nrv::Device::GetInstance();
    std::size_t keys = 0;
    bool loaded = true;
    // One untimed load and parse, so neither pays for first touches.
    loaded = device.SetDevice("Bench.json").wasOk();
    juce::var parsed;
    juce::JSON::parse(jsonText, parsed);

    std::cout.flush();
    // The two alternate, so that other work on a shared machine weighs on both alike.
    std::vector<double> loads, parses;
    for (int round = 0; round < kRounds; ++round)
    {
        loads.push_back(Milliseconds([&] { loaded = device.SetDevice("Bench.json").wasOk() && loaded; }));
        parses.push_back(Milliseconds(
            [&]
            {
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

    nrv::Device::ReleaseInstance();
    nrv::Editor::ReleaseInstance();
    std::error_code ignored;
    std::filesystem::remove_all(pattern, ignored);
    return loaded && nrv::bench::GoalMet(ratio <= 3.0) ? 0 : 1;
}
