// Scanning and creating a 61-key eight-position keyboard (8 images per key) beside listing the same
// files and reading their headers in a plain loop; "FileChanged" on 20 ten-second WAV files beside
// loading the same files into JUCE thumbnails with a cache of the same size. Prints both ratios.
#include "app/core/Resources.h"
#include "bench/MedianTime.h"
#include "bench/QuickRun.h"
#include "bench/ScopedDataRoot.h"
#include "platform/Directory.h"
#include "tests/uilibrary/support/TestParameterControllers.h"
#include "uilibrary/look/VelmoraImageManager.h"
#include "uilibrary/widgets/extended/EightPositionsKeyboard.h"
#include "uilibrary/widgets/extended/WaveformViewer.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_audio_utils/juce_audio_utils.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <cmath>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

namespace
{
using namespace Velmora::JuceVelmoraLib;

constexpr int kFirstNote = 36;
constexpr int kKeys = 61;
constexpr int kFiles = 20;

// Makes the picture tree for the keyboard: key_36 to key_96, each with positions 1 to 8, 488
// images in all. The x in a file name grows by 20 per key from the first note, so key_40 holds
// pos_1_x_80.png.
void WriteKeyFolder(const juce::File& folder)
{
    folder.createDirectory();
    // ReadHeaders hands this name to the directory listing like the key folders, and its expected
    // count of 488 leaves no room for an image from it.
    folder.getChildFile("info.txt").replaceWithText("keys");
    juce::Image image(juce::Image::ARGB, 24, 120, true);
    image.clear(image.getBounds(), juce::Colours::white);
    juce::MemoryOutputStream png;
    juce::PNGImageFormat().writeImageToStream(image, png);
    for (int note = kFirstNote; note < kFirstNote + kKeys; ++note)
    {
        const juce::File key = folder.getChildFile("key_" + juce::String(note));
        key.createDirectory();
        for (int p = 1; p <= 8; ++p)
            key.getChildFile("pos_" + juce::String(p) + "_x_" + juce::String((note - kFirstNote) * 20) + ".png")
                .replaceWithData(png.getData(), png.getDataSize());
    }
}

// Writes a mono 16-bit sine at half of full scale. Ten seconds at 44,100 Hz are 441,000 samples,
// and 0.05 radians a sample gives about 351 Hz.
void WriteWav(const juce::File& file, double seconds)
{
    constexpr double rate = 44100.0;
    auto stream = std::make_unique<juce::FileOutputStream>(file);
    std::unique_ptr<juce::AudioFormatWriter> writer(
        juce::WavAudioFormat().createWriterFor(stream.get(), rate, 1, 16, {}, 0));
    // The writer owns the stream from here and deletes it, so the unique_ptr must let go or the
    // stream would be deleted twice.
    stream.release();
    const int samples = static_cast<int>(seconds * rate);
    juce::AudioBuffer<float> buffer(1, samples);
    for (int i = 0; i < samples; ++i)
        buffer.setSample(0, i, 0.5f * std::sin(0.05f * static_cast<float>(i)));
    // The writer's destruction on return completes the WAV header and closes the file.
    writer->writeFromAudioSampleBuffer(buffer, 0, samples);
}

// The baseline of the keyboard: every key folder listed and every image header read.
int ReadHeaders(const std::string& folder)
{
    int read = 0;
    for (const std::string& name : nrv::platform::ListDirectorySorted(folder))
    {
        const std::string keyFolder = folder + "/" + name;
        for (const std::string& file : nrv::platform::ListDirectorySorted(keyFolder))
        {
            int width = 0;
            int height = 0;
            // Counts the headers that were read, so one failure makes the total miss the expected
            // 488.
            read += VelmoraImageManager::GetImageFileSize(keyFolder + "/" + file, width, height) ? 1 : 0;
        }
    }
    return read;
}
} // namespace

int main()
{
    juce::ScopedJuceInitialiser_GUI juce;
    nrv::bench::ScopedDataRoot dataRoot("nrv-keyboard-waveform-bench");
    const juce::File resources = juce::File::createTempFile("nrv-keyboard-waveform-res");
    resources.createDirectory();
    // The keyboard is given just the folder name "keys", so the root that holds it is registered
    // before a keyboard is built.
    Velmora::Resources::GetInstance()->AddNewResourcesPath(resources.getFullPathName().toStdString() + "/");
    const juce::File keys = resources.getChildFile("keys");
    WriteKeyFolder(keys);
    const juce::File waves = resources.getChildFile("waves");
    waves.createDirectory();
    for (int i = 0; i < kFiles; ++i)
        WriteWav(waves.getChildFile("wave" + juce::String(i).paddedLeft('0', 2) + ".wav"), 10.0);

    nrv::test::TestParameterStore store;
    nrv::test::TestControllerGenerator generator(store);
    bool ok = true;
    // What a round built is destroyed in the next round's untimed preparation.
    std::unique_ptr<EightPositionsKeyboard> keyboard;
    const auto [keyboardTime, headerTime] = nrv::bench::BestOfAlternating<std::milli>(
        7, [&] { keyboard.reset(); },
        [&]
        {
            keyboard =
                std::make_unique<EightPositionsKeyboard>("K", "keys", 0, kFirstNote, kKeys, &generator, 1.0f, false);
            keyboard->setSize(1220, 120);
            // Called by hand, so that its work falls into the timed part.
            keyboard->InitAsynchronouslyAtTheEnd();
            // A wrong count in one round stays recorded: `ok` can turn false but not true again.
            ok = keyboard->GetKeys().size() == static_cast<std::size_t>(kKeys) && ok;
        },
        [&] { ok = ReadHeaders(keys.getFullPathName().toStdString()) == kKeys * 8 && ok; });
    keyboard.reset();

    const std::string folder = waves.getFullPathName().toStdString();
    // Listed outside the timing: the baseline starts from ready file names, while FileChanged is
    // given the folder's path.
    std::vector<juce::File> files;
    for (const std::string& name : nrv::platform::ListDirectorySorted(folder))
        files.push_back(waves.getChildFile(juce::String(name)));
    std::unique_ptr<WaveformViewer> viewer;
    std::unique_ptr<juce::AudioThumbnailCache> cache;
    std::vector<std::unique_ptr<juce::AudioThumbnail>> thumbnails;
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    const auto [viewerTime, thumbnailTime] = nrv::bench::BestOfAlternating<std::milli>(
        3,
        [&]
        {
            // Thumbnails refer to their cache, so they go before it. A new cache for each round
            // also means that the baseline finds no thumbnail left from an earlier one.
            viewer.reset();
            thumbnails.clear();
            cache.reset();
        },
        [&]
        {
            viewer = std::make_unique<WaveformViewer>("V");
            viewer->setSize(2000, 100);
            viewer->FileChanged(folder);
            ok = viewer->GetWaveformCount() == kFiles && ok;
        },
        [&]
        {
            cache = std::make_unique<juce::AudioThumbnailCache>(128);
            for (const juce::File& file : files)
            {
                // At 512 samples a point, a ten-second file comes to about 862 points.
                thumbnails.push_back(std::make_unique<juce::AudioThumbnail>(512, formats, *cache));
                // The thumbnail takes ownership of the source.
                thumbnails.back()->setSource(new juce::FileInputSource(file));
            }
            // Loading goes on in the cache's background thread, so the waits start only after all
            // the files are handed over. The sleeps can add up to about one poll interval to the
            // time after the last file is done.
            for (const auto& thumbnail : thumbnails)
                while (!thumbnail->isFullyLoaded())
                    juce::Thread::sleep(Waveform::kPollMs);
        });
    viewer.reset();
    // The format manager is declared after the thumbnails and would be destroyed before them,
    // though they refer to it. Clearing them here keeps the order right.
    thumbnails.clear();
    cache.reset();

    resources.deleteRecursively();
    const double keyboardRatio = keyboardTime / headerTime;
    const double viewerRatio = viewerTime / thumbnailTime;
    std::cout << "keyboard_waveform_bench keyboard " << keyboardTime << " ms, headers " << headerTime << " ms, ratio "
              << keyboardRatio << " (goal <= 1.3)\n";
    // `ok` gathers the checks of both halves, so WRONG RESULT on this line can also come from the
    // keyboard.
    std::cout << "keyboard_waveform_bench viewer " << viewerTime << " ms, thumbnails " << thumbnailTime << " ms, ratio "
              << viewerRatio << " (goal <= 1.2)" << (ok ? "" : " WRONG RESULT") << "\n";
    return ok && nrv::bench::GoalMet(keyboardRatio <= 1.3 && viewerRatio <= 1.2) ? 0 : 1;
}
