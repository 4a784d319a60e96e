#pragma once

#include "uilibrary/declarative/SmartComponent.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_audio_utils/juce_audio_utils.h>

#include <memory>
#include <string>
#include <vector>

namespace Velmora::JuceVelmoraLib
{
class WaveformViewer;

// The thumbnail of one audio file's first channel, drawn into the component's offscreen image.
// Construction starts the reading on the cache's thread; WaitUntilLoaded waits for its end.
class Waveform : public DeclarativeUI::SmartComponent
{
public:
    // The longest a waveform waits for its thumbnail: far above any real file, so that a file that
    // never completes cannot freeze the window.
    static constexpr int kLoadBoundMs = 60000;
    static constexpr int kPollMs = 1;
    // The first milliseconds of a wait poll every kFinePollUs microseconds.
    static constexpr int kFinePollMs = 50;
    static constexpr int kFinePollUs = 200;

    Waveform(const std::string& path, juce::AudioThumbnailCache& cache, juce::AudioFormatManager& formats,
             WaveformViewer& viewer, int index);
    ~Waveform() override;

    // Returns once the thumbnail has read the whole file, or after kLoadBoundMs with an error line.
    void WaitUntilLoaded();

    void mouseDoubleClick(const juce::MouseEvent& event) override;
    void UpdateChildrenBounds() override;
    void PaintComponent(juce::Graphics& g) override;

    double GetTotalLength() const { return mThumbnail.getTotalLength(); }
    int GetIndex() const { return mIndex; }

private:
    // Draws the thumbnail into a fresh offscreen image of the component's size.
    void DrawImage();

    std::string mPath;
    juce::AudioThumbnail mThumbnail;
    // The offscreen image is drawn when first painted: a folder of files is laid out (and every
    // resize lays it out again) long before, or without, anything being shown.
    bool mImageDue = false;
    WaveformViewer& mViewer;
    int mIndex;
};

// The audio files of a folder side by side, widths by duration; a double click selects one and
// announces its index.
class WaveformViewer : public DeclarativeUI::SmartComponent
{
public:
    explicit WaveformViewer(const std::string& name);
    ~WaveformViewer() override;

    // "waveform_viewer".
    static WaveformViewer* Create(DeclarativeUI::XmlNode* element, const std::string& name);

    // A folder's files, or one file; the same path again changes nothing, an empty one clears.
    void FileChanged(const std::string& path);
    // False for a file of no known format.
    bool AddWaveform(const std::string& path);
    void SelectWaveform(int index);

    void PaintComponent(juce::Graphics& g) override;
    void UpdateChildrenBounds() override;

    int GetWaveformCount() const { return static_cast<int>(mWaveforms.size()); }
    Waveform* GetWaveform(int index) const { return mWaveforms[static_cast<std::size_t>(index)].get(); }
    int GetSelectedIndex() const { return mSelectedIndex; }
    const std::string& GetCurrentPath() const { return mCurrentPath; }

private:
    void ClearWaveforms();
    // The waveform is added with its file still being read when `wait` is false.
    bool AddWaveform(const std::string& path, bool wait);

    std::string mCurrentPath;
    juce::AudioThumbnailCache mCache{128};
    juce::AudioFormatManager mFormats;
    std::vector<std::unique_ptr<Waveform>> mWaveforms;
    int mSelectedIndex = -1;
    DeclarativeUI::Signal<int> mSelectWaveform;
};
} // namespace Velmora::JuceVelmoraLib
