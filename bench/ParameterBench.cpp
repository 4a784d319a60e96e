// The parameter registry: loading a generated file of 5,000 params (lists, ranges, data blocks)
// beside RapidXml parsing the same joined text alone; and the basic controller's GetValue and
// SetValue without notification over 5,000 ids beside std::map<int, float> find and assign.
#include "uilibrary/preset/BasicParameterController.h"
#include "uilibrary/preset/BasicParametersDescriptors.h"
#include "uilibrary/interfaces/IParameterListener.h"

#include "bench/MedianTime.h"
#include "bench/QuickRun.h"

#include <rapidxml/rapidxml.hpp>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <random>
#include <sstream>
#include <unistd.h>
#include <vector>

using namespace Velmora::JuceVelmoraLib;

namespace
{
// Generates a parameter file, times the registry loading it and RapidXml parsing the same text,
// then times reads and writes through one BasicParameterController per id against a std::map. The
// controllers depend on the file having been loaded, so the load measurement comes first. Both
// access loops walk the same random id order and apply the same arithmetic. The exit code needs a
// good load and both ratios within their goals.
constexpr int kParams = 5000;
const int kRounds = nrv::bench::Scaled(7);
// Results are stored here because a volatile write cannot be dropped, which keeps the optimiser
// from removing the timed work.
volatile float gSink = 0;


// Writes 20 shared lists of 8 items, where even items carry a value and odd ones do not, followed
// by the 5,000 params.
std::string GenerateFile()
{
    std::ostringstream text;
    text << "<rootnode>\n";
    for (int list = 0; list < 20; ++list)
    {
        text << "  <item_list name=\"List" << list << "\">";
        for (int item = 0; item < 8; ++item)
            text << "<item text=\"Choice " << item << "\"" << (item % 2 == 0 ? " value=\"7\"" : "") << "/>";
        text << "</item_list>\n";
    }
    for (int id = 0; id < kParams; ++id)
    {
        text << "  <param name=\"Param " << id << "\" paramid=\"" << id << "\" defaultvalnorm=\"0.25\" "
             << "resetvalnorm=\"0.5\" mapping-min=\"-10\" mapping-max=\"10\"";
        // The param tag is still open here, so each case has to close it. The four kinds take
        // turns: a list reference, an item range, a data block, and a bare param.
        switch (id % 4)
        {
        // Only multiples of 4 get here, so the lists in use are 0, 4, 8, 12 and 16; id 24 names
        // List4.
        case 0: text << "><item_list name=\"List" << id % 20 << "\"/></param>\n"; break;
        case 1: text << "><item from=\"1\" to=\"16\" text=\"Step\"/></param>\n"; break;
        case 2: text << " datasize=\"16\" data=\"name of a sample\"/>\n"; break;
        default: text << "/>\n"; break;
        }
    }
    text << "</rootnode>\n";
    return text.str();
}

// A bound object that ignores what it is told.
struct NoListener : IParameterListener
{
    void OnParameterChanged(int) override {}
    std::string GetValueText(int) override { return ""; }
};
} // namespace

int main()
{
    const std::string text = GenerateFile();
    const std::string path = "/tmp/nrv-parameter-bench-" + std::to_string(::getpid()) + ".xml";
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before it is loaded.
    std::ofstream(path) << text;

    // The loader joins the lines before parsing; the baseline parses the same joined text.
    std::string joined;
    for (char c : text)
        if (c != '\n')
            joined.push_back(c);

    BasicParametersDescriptors* registry = BasicParametersDescriptors::GetInstance();
    bool loaded = true;
    // After one failed load the && skips the remaining ones. The time then means nothing, and the
    // run prints LOAD FAILED and returns 1.
    const double load = nrv::bench::MedianTime<std::micro>(kRounds, [&] { loaded = loaded && registry->LoadFile(path); });
    const double parse = nrv::bench::MedianTime<std::micro>(kRounds, [&] {
        // RapidXml writes into the text it parses, so each round needs a fresh copy. The cost of
        // that copy counts towards the baseline.
        std::string buffer = joined;
        rapidxml::xml_document<> document;
        document.parse<0>(buffer.data());
        gSink = static_cast<float>(document.first_node() != nullptr);
    });
    // Each load round reads the file again, so it can only go once they are over.
    std::remove(path.c_str());

    // Declared ahead of the controllers that point to it, so it is destroyed after them.
    NoListener listener;
    std::vector<std::unique_ptr<BasicParameterController>> controllers;
    std::map<int, float> plain;
    for (int id = 0; id < kParams; ++id)
    {
        // Ids are added in order from 0, which lets the timed loop use an id as the index.
        controllers.push_back(std::make_unique<BasicParameterController>(id, &listener));
        plain[id] = 0.25f;
    }
    // Makes 200,000 accesses. The fixed seed gives the same order in every run.
    std::vector<int> order(kParams * 40);
    std::mt19937 random(3);
    for (int& id : order)
        id = static_cast<int>(random() % kParams);

    const double controllerTime = nrv::bench::MedianTime<std::micro>(kRounds, [&] {
        float sum = 0;
        for (const int id : order)
        {
            BasicParameterController& controller = *controllers[static_cast<std::size_t>(id)];
            const float value = controller.GetValue();
            // Each write moves the value halfway towards 0.5, as in 0.25, 0.375, 0.4375, so it
            // stays between 0 and 1.
            controller.SetValue(value * 0.5f + 0.25f, false);
            sum += value;
        }
        gSink = sum;
    });
    const double mapTime = nrv::bench::MedianTime<std::micro>(kRounds, [&] {
        float sum = 0;
        for (const int id : order)
        {
            // The result of find is used unchecked, which holds because ids 0 to 4999 were all
            // inserted above. With the assignment below, the map does two lookups per id, one for
            // each controller call.
            const float value = plain.find(id)->second;
            plain[id] = value * 0.5f + 0.25f;
            sum += value;
        }
        gSink = sum;
    });

    const double loadRatio = load / parse;
    const double accessRatio = controllerTime / mapTime;
    std::cout << "parameter_bench load " << load << " us, RapidXml parse " << parse << " us, ratio " << loadRatio
              << " (goal <= 2.5)" << (loaded ? "" : " LOAD FAILED") << "\n";
    std::cout << "parameter_bench GetValue+SetValue " << controllerTime << " us, std::map " << mapTime << " us, ratio "
              << accessRatio << " (goal <= 1.5)\n";
    return loaded && nrv::bench::GoalMet(loadRatio <= 2.5 && accessRatio <= 1.5) ? 0 : 1;
}
