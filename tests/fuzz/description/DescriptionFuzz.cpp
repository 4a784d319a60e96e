// Whole description files through the description loader. The input holds the description, then
// optionally its companion and its test description, separated by lines of "----". Whatever the
// files hold, the load must come back with a result: an exception that escapes, a crash or a
// sanitizer report is a fault.
#include "app/core/ProgramFolders.h"
#include "app/model/Device.h"
#include "app/model/Editor.h"
#include "tests/support/MuteStandardOutput.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{
std::filesystem::path gRoot;

void RemoveRoot()
{
    std::error_code ignored;
    std::filesystem::remove_all(gRoot, ignored);
}

// A data root of its own.
bool Prepare()
{
    // The process id in the name lets the fuzz script remove what a crashed run left behind.
    std::string pattern = "/tmp/nrv-description-fuzz-" + std::to_string(::getpid()) + "-XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr)
        std::abort();
    gRoot = pattern;
    ::setenv("NORVANE_DATA_ROOT", pattern.c_str(), 1);
    std::atexit(&RemoveRoot);
    nrv::kResourcesDir().createDirectory();
    return true;
}

std::vector<std::string> Split(const std::string& input)
{
    static const std::string separator = "\n----\n";
    std::vector<std::string> parts;
    std::size_t from = 0;
    while (parts.size() < 2)
    {
        const std::size_t at = input.find(separator, from);
        if (at == std::string::npos)
            break;
        parts.push_back(input.substr(from, at - from));
        from = at + separator.size();
    }
    parts.push_back(input.substr(from));
    return parts;
}

void Write(const char* name, const std::string* text)
{
    const juce::File file = nrv::kResourcesDir().getChildFile(name);
    if (text == nullptr)
        file.deleteFile();
    else
        file.replaceWithData(text->data(), text->size());
}

// Reads what a successful load left, the way the views would.
void Walk(const nrv::Device& device)
{
    std::size_t sink = 0;
    for (const auto& path : device.GetHierarchy())
        sink += path.size();
    for (const nrv::Control* control : device.controlList)
        if (control->GetShape() != nullptr)
            sink += static_cast<std::size_t>(control->GetShape()->CreatePath(40, 20).isEmpty());
    for (const nrv::Item* item : device.itemList)
        sink += item->GetAncestors().size() + (item->GetType() != nullptr ? item->GetType()->GetFields().size() : 0);
    for (const auto& group : device.GetGlobalFieldGroups())
        for (const nrv::Field* field : group.fields)
            sink += static_cast<std::size_t>(field->GetParamId());
    for (const auto& suite : device.testSuites)
        sink += suite.GetTests().size();
    sink += device.GetBulkParamIds().size();
    sink += nrv::Editor::GetInstance()->GetValueKeys().size();
    if (sink == 1u << 31)
        std::cerr << "";
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    nrv::fuzz::MuteStandardOutput();
    static const bool ready = Prepare();
    (void)ready;
    if (size > (1u << 20))
        return 0;
    const std::vector<std::string> parts = Split(std::string(reinterpret_cast<const char*>(data), size));
    Write("Fuzz.json", &parts[0]);
    Write("Fuzz.ui", parts.size() > 1 ? &parts[1] : nullptr);
    Write("FuzzTest.json", parts.size() > 2 ? &parts[2] : nullptr);

    nrv::Device& device = *nrv::Device::GetInstance();
    const std::string before = device.GetName().toStdString();
    const juce::Result result = device.SetDevice("Fuzz.json");
    if (result.failed())
    {
        // A refused description leaves the previous one in place.
        if (device.GetName().toStdString() != before || result.getErrorMessage().isEmpty())
            std::abort();
        return 0;
    }
    Walk(device);
    return 0;
}
