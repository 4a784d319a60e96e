// Reads and writes of the value store on a large description (64 controls x 64 sub-items x 20
// fields, about 80k keys), beside a plain std::map<std::string, int> that builds the same key text
// for every lookup, and prints how the two compare.
#include "bench/QuickRun.h"

#include "app/model/Editor.h"
#include "app/model/JsonReading.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <iostream>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace
{
using Clock = std::chrono::steady_clock;

constexpr int kControls = 64;
constexpr int kSteps = 64;
constexpr int kFields = 20;
// This is both the number of addresses and the divisor in NanosecondsPerCall, so each timed body
// has to make exactly this many calls.
const int kCalls = nrv::bench::Scaled(1'000'000, 100'000);
const int kRounds = nrv::bench::Scaled(5);

struct Address
{
    std::int32_t item;
    std::int32_t param;
    std::vector<std::int32_t> subItems;
};

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// Joins the numbers with underscores: item 3, param 7 and sub-item 12 give "3_7_12". The text must
// match the keys of the editor's template values, from which the plain map is filled, or lookups
// would miss.
std::string PlainKey(const Address& address)
{
    std::string key = std::to_string(address.item) + "_" + std::to_string(address.param);
    for (const std::int32_t id : address.subItems)
        key += "_" + std::to_string(id);
    return key;
}

// Times the whole body once a round and divides by kCalls, so the clock is read twice a round and
// not around each call. A round of 0.2 s for 1,000,000 calls counts as 200 ns; the median keeps
// one slow round from shifting the result.
template <typename Body> double NanosecondsPerCall(Body&& body)
{
    std::vector<double> rounds;
    for (int round = 0; round < kRounds; ++round)
    {
        const auto start = Clock::now();
        body();
        rounds.push_back(std::chrono::duration<double, std::nano>(Clock::now() - start).count() / kCalls);
    }
    return Median(rounds);
}
} // namespace

int main()
{
    nrv::Item::ResetCounter();
    nrv::FieldTable fields;
    nrv::ItemTypeTable itemTypes;
    nrv::ItemTable items;
    std::vector<const nrv::Field*> stepFields;
    for (int id = 0; id < kFields; ++id)
    {
        juce::var object(new juce::DynamicObject());
        object.getDynamicObject()->setProperty("id", id);
        object.getDynamicObject()->setProperty("paramId", id);
        object.getDynamicObject()->setProperty("defaultValue", id);
        fields[id] = nrv::Field(object, fields);
        // Pointers into the table are kept while later ids are still being added, so the table has
        // to leave its elements where they are.
        stepFields.push_back(&fields.at(id));
    }
    itemTypes["step"].SetFields(stepFields);
    for (int control = 0; control < kControls; ++control)
    {
        const juce::String key(control);
        juce::var object;
        // For control 3 this gives id 3, name "C3" and one sub-item entry whose id runs from 1 to
        // 64, the same range the random addresses draw from.
        juce::JSON::parse(R"({"id": )" + key + R"(, "name": "C)" + key + R"(", "type": "lane",
            "subitems": [{"id": [1, )" +
                              juce::String(kSteps) + R"(, "#"], "name": "S#", "type": "step"}]})",
                          object);
        nrv::Item built(object, itemTypes, items, fields, key);
        // The type and the hierarchy are set on the item in the table, since built has been moved
        // from by then.
        nrv::Item& stored = items[key] = std::move(built);
        stored.SetType(&itemTypes["lane"]);
        stored.AssignHierarchy(nullptr);
    }

    nrv::Editor& editor = *nrv::Editor::GetInstance();
    editor.CreateValueMap(items, {}, -1);
    const std::size_t keyCount = editor.GetTemplateValues().size();

    // Filled from the store's own keys and values, so both sides search the same set of entries.
    std::map<std::string, int> plain;
    for (const auto& [text, value] : editor.GetTemplateValues())
        plain.emplace(text, value);

    // The same random sequence of addresses for both.
    std::mt19937 random(42);
    // Items run from 0 to 63, params from 0 to 19 and sub-items from 1 to 64. The fixed seed, and
    // braces that evaluate their values from left to right, make the sequence the same on each
    // run.
    std::vector<Address> addresses;
    addresses.reserve(kCalls);
    for (int i = 0; i < kCalls; ++i)
        addresses.push_back({static_cast<std::int32_t>(random() % kControls),
                             static_cast<std::int32_t>(random() % kFields),
                             {static_cast<std::int32_t>(1 + random() % kSteps)}});

    // Sums what the lookups return and is printed at the end, so the compiler cannot drop the
    // reads as unused.
    long long sink = 0;
    // One untimed pass over both, so neither pays for first touches.
    for (const Address& a : addresses)
        sink += editor.GetValue(a.item, a.param, a.subItems) + plain[PlainKey(a)];
    const double storeGet = NanosecondsPerCall(
        [&]
        {
            for (const Address& a : addresses)
                sink += editor.GetValue(a.item, a.param, a.subItems);
        });
    const double plainGet = NanosecondsPerCall(
        [&]
        {
            for (const Address& a : addresses)
            {
                // The key text is built inside the timed loop, as its cost is part of what is
                // compared. The untimed pass used operator[], which inserts a missing key with 0,
                // so each key looked up here is present.
                const auto found = plain.find(PlainKey(a));
                sink += found == plain.end() ? -1 : found->second;
            }
        });
    // Shared by both write loops and raised before each write, so a key gets a new number each
    // time. Five rounds of 1,000,000 calls on both sides end at 10,000,000, well within an int.
    int value = 0;
    const double storeSet = NanosecondsPerCall(
        [&]
        {
            for (const Address& a : addresses)
                editor.SetValue(a.item, a.param, a.subItems, ++value);
        });
    const double plainSet = NanosecondsPerCall(
        [&]
        {
            for (const Address& a : addresses)
            {
                const auto found = plain.find(PlainKey(a));
                if (found != plain.end())
                    found->second = ++value;
            }
        });

    std::cout << "value store keys: " << keyCount << " (checksum " << sink << ")\n"
              << "GetValue: " << storeGet << " ns/call, std::map with key text: " << plainGet << " ns/call\n"
              << "SetValue: " << storeSet << " ns/call, std::map with key text: " << plainSet << " ns/call\n"
              << "ratio GetValue / plain map: " << storeGet / plainGet << " (goal <= 2)\n"
              << "ratio SetValue / plain map: " << storeSet / plainSet << " (goal <= 2)\n";
    // The editor reference is dead from here on. The instance goes while the tables its value map
    // was built from still exist.
    nrv::Editor::ReleaseInstance();
    // Both ratios have to hold: 180 ns against 100 ns gives 1.8 and passes, while 210 ns for
    // either operation would miss the goal.
    return nrv::bench::GoalMet(storeGet / plainGet <= 2.0 && storeSet / plainSet <= 2.0) ? 0 : 1;
}
