// Loading a file of 16 MIDI configurations with all 2,080 entries assigned, beside RapidXml
// parsing the same file alone; and finding a parameter's assignment in a full table, beside
// std::find_if over a plain array of the same 2,080 ids.
#include "basictools/XmlTools.h"
#include "uilibrary/preset/BasicMidiAssignmentManager.h"

#include "bench/MedianTime.h"
#include "bench/QuickRun.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <iostream>
#include <unistd.h>
#include <vector>

using namespace Velmora::JuceVelmoraLib;

namespace
{
const int kRounds = nrv::bench::Scaled(7);
// Results are stored here because a write to a volatile must be kept, which stops the compiler
// from dropping the timed work as unused.
volatile int gSink = 0;

} // namespace

int main()
{
    BasicMidiAssignmentManager* manager = BasicMidiAssignmentManager::GetInstance();
    for (int c = 0; c < 16; ++c)
    {
        MidiAssignmentConfig config;
        config.SetName("Config " + std::to_string(c));
        // Gives each pair its own id: controller 5 on channel 2 gets 5 + 130 * 2 = 265. The ids
        // stay distinct only while 130 is the number of controllers per channel.
        for (int channel = 0; channel < MidiAssignmentConfig::kNbChannels; ++channel)
            for (int controller = 0; controller < MidiAssignmentConfig::kNbControllersPerChannel; ++controller)
                config.Assign(controller, channel, controller + 130 * channel);
        manager->SetMidiConfig(config.GetName(), config);
    }
    manager->SelectMidiConfig("Config 0");
    // The process id keeps two runs at the same time from sharing a file.
    const std::string path = "/tmp/nrv-midiconfig-bench-" + std::to_string(::getpid()) + ".xml";
    manager->SaveMIDIConfigs(path, "");

    bool loaded = true;
    const double load = nrv::bench::MedianTime<std::micro>(kRounds, [&] {
        // Releasing the instance makes each round import into a new manager instead of one already
        // filled. The time therefore includes tearing down the old one.
        BasicMidiAssignmentManager::ReleaseInstance();
        // The import stands left of the && so that it still runs after an earlier failure; one
        // failed round keeps loaded false.
        loaded = BasicMidiAssignmentManager::GetInstance()->ImportMIDIConfigs(path) && loaded;
    });
    const double parse = nrv::bench::MedianTime<std::micro>(kRounds, [&] {
        // Document and buffer are new in each round, so no round profits from memory an earlier
        // one set aside.
        xml_tools::Document document;
        std::string buffer;
        gSink = xml_tools::ParseFileRootNode(path, document, buffer,
                                             Velmora::JuceVelmoraLib::kMidiConfigurationFileBound) != nullptr;
    });
    // Removed only now, since both timings read the file.
    std::remove(path.c_str());

    // The earlier pointer died with the first ReleaseInstance in the load rounds, so the manager
    // is fetched again.
    manager = BasicMidiAssignmentManager::GetInstance();
    // Each id sits at its own index, so a search for id 265 looks at 266 elements.
    std::array<int, MidiAssignmentConfig::kNbAssignableControllers> ids{};
    for (int i = 0; i < MidiAssignmentConfig::kNbAssignableControllers; ++i)
        ids[static_cast<std::size_t>(i)] = i;
    const double find = nrv::bench::MedianTime<std::micro>(kRounds, [&] {
        int sum = 0;
        // Steps of 7 spread the lookups over the whole table: 0, 7 and so on up to 2079, which
        // makes 298 per round on both sides.
        for (int id = 0; id < MidiAssignmentConfig::kNbAssignableControllers; id += 7)
        {
            int controller = 0;
            int channel = 0;
            manager->FindParamAssignment(id, controller, channel);
            sum += controller + channel;
        }
        gSink = sum;
    });
    const double plain = nrv::bench::MedianTime<std::micro>(kRounds, [&] {
        int sum = 0;
        for (int id = 0; id < MidiAssignmentConfig::kNbAssignableControllers; id += 7)
        {
            const auto found = std::find_if(ids.begin(), ids.end(), [id](int value) { return value == id; });
            const int index = static_cast<int>(found - ids.begin());
            // Turns the index back into controller and channel, as the manager's lookup delivers
            // them: 265 gives 5 and 2, adding 7 to the sum.
            sum += index % 130 + index / 130;
        }
        gSink = sum;
    });
    const double loadRatio = load / parse;
    const double findRatio = find / plain;
    std::cout << "midiconfig_bench load " << load << " us, RapidXml " << parse << " us, ratio " << loadRatio
              << " (goal <= 2)" << (loaded ? "" : " LOAD FAILED") << "\n";
    std::cout << "midiconfig_bench FindParamAssignment " << find << " us, find_if " << plain << " us, ratio "
              << findRatio << " (goal <= 1.2)\n";
    // A failed load fails the run whatever the ratios are, since its timing would mean nothing.
    return loaded && nrv::bench::GoalMet(loadRatio <= 2.0 && findRatio <= 1.2) ? 0 : 1;
}
