// Every kind of file the program reads, at the bound its kind is read to, through that kind's own
// reader: the time each holds its caller (the message thread, for most), beside the time to read
// the same bytes whole (ReadRegularFile, the baseline), in the same process. The goal: no read
// within a bound holds the window past a second. Where the largest file of a kind the program
// itself writes is larger than what the bound refuses at once, that file is timed as well: the
// largest preset, a project of 256 of them exported and imported again, a full sequence file.
#include "MedianTime.h"
#include "QuickRun.h"
#include "ScopedDataRoot.h"

#include "app/librarian/ComputerPresetTree.h"
#include "app/librarian/record/PresetFile.h"
#include "app/model/TemplateFile.h"
#include "app/model/ValueMap.h"
#include "app/synth/TorvikModelSettings.h"
#include "app/synth/TorvikTransfer.h"
#include "basictools/XmlTools.h"
#include "platform/AtomicFile.h"
#include "platform/Json.h"
#include "platform/RegularFile.h"
#include "uilibrary/preset/MidiConfigManager.h"
#include "uilibrary/preset/PresetArchive.h"
#include "uilibrary/preset/PresetFiles.h"
#include "uilibrary/presetdb/PlaylistFile.h"

#include <juce_cryptography/juce_cryptography.h>
#include <juce_graphics/juce_graphics.h>

#include <algorithm>
#include <chrono>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <iomanip>
#include <iostream>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{
namespace fs = std::filesystem;
using Velmora::TorvikRodaru::ComputerPresetTree;
using Velmora::TorvikRodaru::Preset;

constexpr double kGoalMs = 1000.0;

volatile std::size_t gSink = 0;

double Milliseconds(const std::function<void()>& work)
{
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

double MedianOf(int rounds, const std::function<void()>& work)
{
    std::vector<double> times;
    for (int round = 0; round < rounds; ++round)
        times.push_back(Milliseconds(work));
    return Median(times);
}

bool WriteBytes(const fs::path& path, const std::string& bytes)
{
    return nrv::platform::WriteFileAtomically(path.string(), bytes.data(), bytes.size(),
                                              nrv::platform::ExistingTarget::Replace);
}

// A regular file of `size` bytes: zeros that take no room, or `fill` repeated and cut.
bool MakeFile(const fs::path& path, std::size_t size, const std::string& fill = {})
{
    if (!fill.empty())
    {
        std::string bytes;
        bytes.reserve(size);
        while (bytes.size() < size)
            bytes += fill;
        bytes.resize(size);
        return WriteBytes(path, bytes);
    }
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    const bool sized = ::ftruncate(fd, static_cast<off_t>(size)) == 0;
    return ::close(fd) == 0 && sized;
}

struct Row
{
    std::string kind;
    std::size_t bytes;
    double readMs;  // the kind's reader
    double plainMs; // the same bytes read whole
};

std::vector<Row> gRows;
bool gAllMet = true;

void Measure(const std::string& kind, const fs::path& file, const std::function<void()>& reader)
{
    const int rounds = nrv::bench::Scaled(5, 1);
    const std::size_t bytes = static_cast<std::size_t>(fs::file_size(file));
    const double plain =
        MedianOf(rounds, [&] { gSink = nrv::platform::ReadRegularFile(file.string(), bytes).bytes.size(); });
    const double read = MedianOf(rounds, reader);
    gRows.push_back({kind, bytes, read, plain});
    gAllMet = gAllMet && read <= kGoalMs;
}

// The largest preset the program writes: the most data, bytes that no archive compresses much.
Preset LargestPreset(const std::string& name, unsigned seed)
{
    std::mt19937 random(seed);
    Preset preset;
    preset.name = name;
    preset.empty = false;
    preset.characteristics.set();
    preset.dataSize = Preset::kMaxDataSize;
    Preset::Data data(static_cast<std::size_t>(Preset::kMaxDataSize));
    for (std::uint8_t& byte : data)
        byte = static_cast<std::uint8_t>(random());
    preset.data = std::make_shared<const Preset::Data>(std::move(data));
    return preset;
}

// An import into the first project's first slot, as the user's; a new project goes again.
bool ImportAgain(ComputerPresetTree& tree, const fs::path& archive)
{
    tree.SetCurrentSelection(0, 0, 0);
    const bool imported = tree.Import(archive);
    while (tree.GetProjectCount() > 1)
        tree.DeleteProject(tree.GetProjectCount() - 1);
    return imported;
}

void LibrarianKinds(const fs::path& folder)
{
    // Presets: the largest the program writes, and a file at the bound (no preset: read, refused).
    const fs::path largest = folder / "largest.ovp";
    Velmora::TorvikRodaru::SavePreset(largest, LargestPreset(std::string(255, 'W'), 1));
    Measure("preset, the largest written", largest,
            [&]
            {
                Preset read;
                gSink = Velmora::TorvikRodaru::ReadPreset(largest, read) ? 1 : 0;
            });
    const fs::path presetAtBound = folder / "bound.ovp";
    MakeFile(presetAtBound, Preset::kFileBound, "1 ");
    Measure("preset at its bound", presetAtBound,
            [&]
            {
                Preset read;
                gSink = Velmora::TorvikRodaru::ReadPreset(presetAtBound, read) ? 1 : 0;
            });

    // The archives: each kind at its bound, no archive (refused at once), and the largest project
    // the program exports (256 of the largest presets), imported again.
    const fs::path root = folder / "Local";
    ComputerPresetTree tree(nullptr);
    tree.Load(root.string());
    tree.CreateProject("Largest");
    for (int bank = 0; bank < ComputerPresetTree::kBankCount; ++bank)
        for (int slot = 0; slot < ComputerPresetTree::kSlotCount; ++slot)
        {
            const Preset& record = tree.GetPreset(0, bank, slot);
            Velmora::TorvikRodaru::SavePreset(record.path,
                                              LargestPreset(record.name, static_cast<unsigned>(bank * 16 + slot)));
        }
    tree.Load(root.string());
    tree.SetCurrentSelection(0, 0, 0);
    const fs::path project = folder / "largest.ovprojz";
    tree.Export(project);
    if (!ImportAgain(tree, project))
    {
        std::cerr << "the largest project did not come in again: " << tree.GetFailure() << "\n";
        gAllMet = false;
    }
    Measure("project archive, the largest exported", project, [&] { gSink = ImportAgain(tree, project) ? 1 : 0; });
    const std::pair<const char*, std::size_t> archives[] = {{".ovpz", ComputerPresetTree::kPresetArchiveBound},
                                                            {".ovbz", ComputerPresetTree::kBankArchiveBound},
                                                            {".ovprojz", ComputerPresetTree::kProjectArchiveBound}};
    for (const auto& [extension, bound] : archives)
    {
        const fs::path archive = folder / (std::string("bound") + extension);
        MakeFile(archive, bound, "PK\x03\x04 no archive ");
        Measure(std::string(extension) + " at its bound", archive, [&] { gSink = ImportAgain(tree, archive) ? 1 : 0; });
        // The largest project's archive with bytes in front, up to the bound: POCO would search
        // them byte by byte.
        const fs::path padded = folder / (std::string("padded") + extension);
        std::string bytes =
            nrv::platform::ReadRegularFile(project.string(), ComputerPresetTree::kProjectArchiveBound).bytes;
        if (bytes.size() >= bound)
            continue;
        bytes.insert(0, std::string(bound - bytes.size(), ' '));
        WriteBytes(padded, bytes);
        Measure(std::string(extension) + " at its bound, an archive behind", padded,
                [&] { gSink = ImportAgain(tree, padded) ? 1 : 0; });
    }

    // The step-sequence file: a full one, and one at the bound of full lines repeated.
    Velmora::TorvikRodaru::TorvikModelSettings::GetInstance()->SelectModel("Pirrel");
    std::string line = "8:";
    for (int step = 0; step < Velmora::TorvikRodaru::TorvikTransfer::kSequenceSteps; ++step)
        line += (step > 0 ? " " : "") + std::string("126");
    std::string full;
    for (int n = 1; n <= 8; ++n)
        full += std::to_string(n) + line.substr(1) + (n < 8 ? "\r\n" : "");
    const fs::path sequences = folder / "full.ovseq";
    WriteBytes(sequences, full);
    Measure("sequence file, the largest written", sequences,
            [&]
            { Velmora::TorvikRodaru::TorvikTransfer::LoadSequencesFromFile(nullptr, juce::File(sequences.string())); });
    const fs::path sequencesAtBound = folder / "bound.ovseq";
    MakeFile(sequencesAtBound, Velmora::TorvikRodaru::TorvikTransfer::kSequenceFileBound, "1:60 60 60\n");
    Measure("sequence file at its bound", sequencesAtBound,
            [&] {
                Velmora::TorvikRodaru::TorvikTransfer::LoadSequencesFromFile(nullptr,
                                                                             juce::File(sequencesAtBound.string()));
            });
}

void XmlKind(const fs::path& folder, const std::string& kind, std::size_t bound)
{
    const fs::path file = folder / (kind + ".xml");
    std::string text = "<rootnode>";
    const std::string element = "<item idx=\"1\" path=\"/User/Pack/Name\"/>";
    while (text.size() + element.size() + 11 <= bound)
        text += element;
    text += "</rootnode>";
    WriteBytes(file, text);
    Measure(kind + " at its bound", file,
            [&]
            {
                xml_tools::Document document;
                std::string buffer;
                gSink = xml_tools::ParseFileRootNode(file.string(), document, buffer, bound) != nullptr ? 1 : 0;
            });
}

void JsonKind(const fs::path& folder, const std::string& kind, std::size_t bound)
{
    const fs::path file = folder / (kind + ".json");
    std::string text = "{";
    for (int key = 0; text.size() + 40 < bound; ++key)
        text += (key > 0 ? ",\n\t\"" : "\n\t\"") + std::to_string(key) + "_1_1\": 100";
    text += "\n}";
    WriteBytes(file, text);
    Measure(kind + " at its bound", file,
            [&]
            {
                juce::var result;
                gSink = nrv::json::ParseJsonFile(juce::File(file.string()), result, bound).wasOk() ? 1 : 0;
            });
}

void OtherKinds(const fs::path& folder)
{
    // The XML and JSON kinds: elements or keys up to the bound, read as their readers read them.
    XmlKind(folder, "playlist file", Velmora::JuceVelmoraLib::kPlaylistFileBound);
    XmlKind(folder, "MIDI configurations", Velmora::JuceVelmoraLib::kMidiConfigurationFileBound);
    XmlKind(folder, "parameter list", nrv::platform::kParameterListFileBound);
    XmlKind(folder, "layout", nrv::platform::kLayoutFileBound);
    JsonKind(folder, "description", nrv::platform::kDescriptionFileBound);
    JsonKind(folder, "registry stand-in", nrv::platform::kRegistryFileBound);

    // A template at its bound: one key the map holds, then lines it skips.
    const fs::path templateFile = folder / "bound.stp";
    std::string text = "{\n\t\"device\": \"Bench\",\n";
    while (text.size() + 40 < nrv::platform::kTemplateFileBound)
        text += "\t\"1_1_" + std::to_string(text.size()) + "\": 100,\n";
    text += "\t\"1_1_0\": 100\n}";
    WriteBytes(templateFile, text);
    Measure("template at its bound", templateFile,
            [&]
            {
                nrv::ValueMap values{{"1_1_0", 0}};
                gSink = nrv::TemplateFile(juce::File(templateFile.string()), "Bench", false).Load(values).length();
            });

    // A picture of noise as large as the bound allows.
    const fs::path picture = folder / "bound.png";
    {
        int side = 256;
        std::mt19937 random(7);
        for (;;)
        {
            juce::Image image(juce::Image::ARGB, side, side, false);
            for (int y = 0; y < side; ++y)
                for (int x = 0; x < side; ++x)
                    image.setPixelAt(x, y, juce::Colour(static_cast<juce::uint32>(random())));
            juce::MemoryOutputStream png;
            juce::PNGImageFormat().writeImageToStream(image, png);
            if (png.getDataSize() > nrv::platform::kImageFileBound)
                break;
            WriteBytes(picture, std::string(static_cast<const char*>(png.getData()), png.getDataSize()));
            side += 128;
        }
    }
    Measure("picture, near its bound", picture,
            [&]
            {
                juce::ImageCache::releaseUnusedImages();
                juce::ImageCache::setCacheTimeout(0);
                gSink =
                    static_cast<std::size_t>(juce::ImageFileFormat::loadFrom(juce::File(picture.string())).getWidth());
            });

    // The UI library's preset and bundle, and the firmware and shipped files, read whole.
    const fs::path preset = folder / "bound.preset";
    MakeFile(preset, Velmora::JuceVelmoraLib::kPresetFileBound, "22 serialization::archive 10 ");
    Measure(
        "UI library preset at its bound", preset,
        [&]
        {
            Velmora::JuceVelmoraLib::PresetData data;
            try
            {
                Velmora::JuceVelmoraLib::ReadPresetArchive(
                    nrv::platform::ReadRegularFile(preset.string(), Velmora::JuceVelmoraLib::kPresetFileBound).bytes,
                    data);
            }
            catch (const std::exception&)
            {
            }
        });
    // A firmware file is read once and checked by its sum before anything is sent.
    const fs::path firmware = folder / "bound.hex";
    MakeFile(firmware, nrv::platform::kFirmwareFileBound, ":10000000000102030405060708090A0B0C0D0E0F78\r\n");
    Measure("firmware file at its bound, read and summed", firmware,
            [&]
            {
                juce::MemoryBlock bytes;
                nrv::platform::ReadRegularFile(juce::File(firmware.string()), nrv::platform::kFirmwareFileBound, bytes);
                gSink = juce::MD5(bytes).toHexString().length();
            });
    for (const auto& [kind, bound] : std::vector<std::pair<std::string, std::size_t>>{
             {"UI library bundle", Velmora::JuceVelmoraLib::kPresetBundleFileBound},
             {"shipped file, installed", nrv::platform::kResourceFileBound},
             {"settings file", nrv::platform::kSettingsFileBound},
             {"device settings", nrv::platform::kDeviceSettingsFileBound}})
    {
        const fs::path file = folder / (kind + ".bin");
        MakeFile(file, bound);
        Measure(kind + " at its bound (read whole)", file,
                [&, b = bound] { gSink = nrv::platform::ReadRegularFile(file.string(), b).bytes.size(); });
    }
}
} // namespace

int main()
{
    juce::ScopedJuceInitialiser_GUI juce;
    nrv::bench::ScopedDataRoot dataRoot("file-bounds-bench");
    const fs::path folder = fs::temp_directory_path() / ("file-bounds-bench-" + std::to_string(::getpid()));
    fs::create_directories(folder);
    LibrarianKinds(folder);
    OtherKinds(folder);
    fs::remove_all(folder);

    std::cout << std::left << std::setw(52) << "kind" << std::right << std::setw(12) << "bytes" << std::setw(12)
              << "read ms" << std::setw(12) << "whole ms" << std::setw(10) << "ratio"
              << "\n";
    for (const Row& row : gRows)
        std::cout << std::left << std::setw(52) << row.kind << std::right << std::setw(12) << row.bytes << std::setw(12)
                  << std::fixed << std::setprecision(1) << row.readMs << std::setw(12) << row.plainMs << std::setw(10)
                  << std::setprecision(1) << (row.plainMs > 0 ? row.readMs / row.plainMs : 0.0) << "\n";
    std::cout << "goal: every read within its bound under " << kGoalMs << " ms: " << (gAllMet ? "met" : "NOT MET")
              << "\n";
    return nrv::bench::GoalMet(gAllMet) ? 0 : 1;
}
