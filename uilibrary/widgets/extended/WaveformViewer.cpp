/*
 * Shows a folder's audio files, or one file, as waveforms side by side, each as wide as its share
 * of the total duration. A path arriving at FileChanged drops the old waveforms, builds new ones
 * on a shared format manager and thumbnail cache, waits for the reading to end and only then lays
 * them out, since the widths come from the lengths read. A layout merely marks a waveform's image
 * as due; the next paint draws it. A double click passes from the waveform to its viewer, which
 * stores the index, repaints and fires the signal.
 */
#include "uilibrary/widgets/extended/WaveformViewer.h"

#include "app/core/Log.h"
#include "platform/Directory.h"
#include "platform/Utf8.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <thread>

namespace Velmora::JuceVelmoraLib
{
namespace
{
CLog* WaveformViewerLog()
{
    return CSingleton<CLog>::GetInstance();
}
} // namespace

Waveform::Waveform(const std::string& path, juce::AudioThumbnailCache& cache, juce::AudioFormatManager& formats,
                   WaveformViewer& viewer, int index)
    : SmartComponent(path)
    , mPath(path)
    , mThumbnail(512, formats, cache)
    , mViewer(viewer)
    , mIndex(index)
{
    // The thumbnail takes ownership of the input source, so nothing here deletes it.
    mThumbnail.setSource(new juce::FileInputSource(juce::File(nrv::text::TextFromBytes(path))));
}

void Waveform::WaitUntilLoaded()
{
    // The cache's thread reads the file meanwhile. A fine poll: a file reads in a few
    // milliseconds, and a coarse one would make a folder of files wait far longer than the reading.
    const std::uint32_t start = juce::Time::getMillisecondCounter();
    while (!mThumbnail.isFullyLoaded())
    {
        // Unsigned subtraction stays right when the counter wraps: a start of 4294967290 and a
        // reading of 4 give 10 ms waited.
        const std::uint32_t waited = juce::Time::getMillisecondCounter() - start;
        if (waited >= static_cast<std::uint32_t>(kLoadBoundMs))
        {
            // Giving up ends only the wait. The caller is not told, and the waveform is used like
            // the others.
            WaveformViewerLog()->Log("gui", CLog::kError, "Waveform not fully loaded, shown as read so far: ", mPath);
            break;
        }
        // Most files are read within the first milliseconds: only then is the poll finer than a
        // millisecond. A short sleep rather than a spin leaves the processor to the reading thread
        // on a busy machine.
        if (waited < static_cast<std::uint32_t>(kFinePollMs))
            std::this_thread::sleep_for(std::chrono::microseconds(kFinePollUs));
        else
            juce::Thread::sleep(kPollMs);
    }
}

Waveform::~Waveform() = default;

void Waveform::UpdateChildrenBounds()
{
    SmartComponent::UpdateChildrenBounds();
    const double length = mThumbnail.getTotalLength();
    // The negated comparison also turns away a length that is not a number. Without a length or an
    // area there is nothing to draw, so no image becomes due.
    if (!(length > 0.0) || getWidth() <= 0 || getHeight() <= 0)
        return;
    mImageDue = true;
    repaint();
}

void Waveform::DrawImage()
{
    // Cleared before drawing, so one layout costs one drawing however many paints follow. If no
    // graphics context comes back, the next try waits for the next layout.
    mImageDue = false;
    CreateOffscreenImage();
    if (juce::Graphics* g = GetOffscreenGraphics())
    {
        g->setColour(juce::Colour(0, 120, 205));
        mThumbnail.drawChannel(*g, getLocalBounds(), 0.0, mThumbnail.getTotalLength(), 0, 1.0f);
    }
}

void Waveform::PaintComponent(juce::Graphics& g)
{
    if (mImageDue)
        DrawImage();
    SmartComponent::PaintComponent(g);
}

void Waveform::mouseDoubleClick(const juce::MouseEvent& event)
{
    SmartComponent::mouseDoubleClick(event);
    // The index is the place the waveform got when it was added; one past the current list selects
    // nothing.
    if (mIndex < mViewer.GetWaveformCount())
        mViewer.SelectWaveform(mIndex);
}

WaveformViewer::WaveformViewer(const std::string& name)
    : SmartComponent(name)
{
    // Must precede the first AddWaveform, which refuses a file whose extension finds no registered
    // format.
    mFormats.registerBasicFormats();
    RegisterSlot<const std::string&>(
        "FileChanged", 4,
        DeclarativeUI::SlotFunction<const std::string&>([this](const std::string& path) { FileChanged(path); }));
    RegisterSignal("SelectWaveform", 1, &mSelectWaveform);
}

WaveformViewer::~WaveformViewer()
{
    ClearWaveforms();
}

WaveformViewer* WaveformViewer::Create(DeclarativeUI::XmlNode*, const std::string& name)
{
    return new WaveformViewer(name);
}

void WaveformViewer::ClearWaveforms()
{
    // The child list holds bare pointers while the vector owns the waveforms, so they are detached
    // before they are destroyed.
    removeAllChildren();
    mWaveforms.clear();
}

void WaveformViewer::FileChanged(const std::string& path)
{
    if (path == mCurrentPath)
        return;
    // Remembered before the path is known to be readable: a folder that could not be listed is not
    // tried again until a different path has come in between.
    mCurrentPath = path;
    ClearWaveforms();
    if (path.empty())
        return;
    // With an error code a missing path gives false instead of an exception, and is then handled
    // as a single file.
    std::error_code error;
    if (std::filesystem::is_directory(path, error))
    {
        std::error_code listError;
        // Opened only to learn whether the folder can be listed; the names come from
        // ListDirectorySorted below.
        std::filesystem::directory_iterator probe(path, listError);
        if (listError)
            WaveformViewerLog()->Log("gui", CLog::kError, "widgets/WaveformViewer", ":", __LINE__, " [ ",
                                     "Velmora::JuceVelmoraLib::WaveformViewer::FileChanged", " ] ",
                                     "an error occured while trying to iter through the path: ", path);
        else
        {
            const juce::File folder{nrv::text::TextFromBytes(path)};
            // In the program's folder order rather than the file system's; a name that is no
            // UTF-8 names no file JUCE can open.
            for (const std::string& name : nrv::platform::ListDirectorySorted(path))
            {
                if (!nrv::text::IsValidUtf8(name))
                    continue;
                const juce::File entry = folder.getChildFile(nrv::text::TextFromBytes(name));
                // Subfolders are skipped, not searched.
                if (!entry.isDirectory())
                    AddWaveform(entry.getFullPathName().toStdString(), false);
            }
            // Every file is queued before the first wait: the cache's thread reads them one after
            // another without waiting for this thread to notice each end.
            for (const auto& waveform : mWaveforms)
                waveform->WaitUntilLoaded();
        }
    }
    else
        AddWaveform(path);
    if (!mWaveforms.empty())
        resized();
}

bool WaveformViewer::AddWaveform(const std::string& path)
{
    // Waits for the file but does not lay it out: the new waveform gets its bounds at the viewer's
    // next layout.
    return AddWaveform(path, true);
}

bool WaveformViewer::AddWaveform(const std::string& path, bool wait)
{
    if (!nrv::text::IsValidUtf8(path))
        return false;
    const juce::File file{nrv::text::TextFromBytes(path)};
    // Only the extension decides: "take.wav" passes and "notes.txt" is refused, before anything is
    // added.
    if (mFormats.findFormatForFileExtension(file.getFileExtension()) == nullptr)
        return false;
    // The size before the insertion is the new waveform's index, so the third file gets 2.
    auto waveform = std::make_unique<Waveform>(path, mCache, mFormats, *this, static_cast<int>(mWaveforms.size()));
    if (wait)
        waveform->WaitUntilLoaded();
    addAndMakeVisible(waveform.get());
    mWaveforms.push_back(std::move(waveform));
    return true;
}

void WaveformViewer::SelectWaveform(int index)
{
    // Stored without a range check; an index that matches no waveform highlights none. The signal
    // goes out last, so its receivers already read the new selection.
    mSelectedIndex = index;
    repaint();
    mSelectWaveform(index);
}

void WaveformViewer::UpdateChildrenBounds()
{
    SmartComponent::UpdateChildrenBounds();
    if (mWaveforms.empty())
        return;
    double sum = 0.0;
    for (const auto& waveform : mWaveforms)
        sum += waveform->GetTotalLength();
    // Guards the division below when no file has a length.
    if (!(sum > 0.0))
        return;
    int x = 0;
    for (const auto& waveform : mWaveforms)
    {
        // Rounded down, so the row cannot outgrow the viewer: lengths 1, 2 and 4 in 1000 pixels
        // give 142, 285 and 571, leaving 2 pixels free at the right.
        const int width = static_cast<int>(static_cast<double>(getWidth()) * waveform->GetTotalLength() / sum);
        if (width <= 0)
            continue;
        waveform->setBounds(x, 0, width, getHeight());
        x += width;
    }
}

void WaveformViewer::PaintComponent(juce::Graphics& g)
{
    const juce::Colour grey(128, 128, 128);
    int x = 0;
    for (std::size_t i = 0; i < mWaveforms.size(); ++i)
    {
        // Taken from the laid-out child rather than computed again, so the lines fall on the edges
        // that the layout rounded.
        const int width = mWaveforms[i]->getWidth();
        if (static_cast<int>(i) == mSelectedIndex)
        {
            g.setColour(grey.withAlpha(0.3f));
            g.fillRect(x, 0, width, getHeight());
        }
        g.setColour(grey);
        g.drawVerticalLine(x + width, 0.0f, static_cast<float>(getHeight()));
        x += width;
    }
}
} // namespace Velmora::JuceVelmoraLib
