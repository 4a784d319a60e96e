// Reading the pixel size of 200 generated 1024 x 1024 PNG and JPEG files from their headers,
// beside decoding the same files with JUCE. Prints the ratio.
#include "bench/QuickRun.h"

#include "uilibrary/look/VelmoraImageManager.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <chrono>
#include <iostream>
#include <vector>

int main()
{
    juce::ScopedJuceInitialiser_GUI juce;
    using Clock = std::chrono::steady_clock;
    const juce::File folder = juce::File::createTempFile("nrv-image-size-bench");
    folder.createDirectory();

    std::vector<juce::File> files;
    juce::Image picture(juce::Image::RGB, 1024, 1024, true);
    {
        // The Graphics ends with this block, so the drawing is finished before the encoders read
        // the picture.
        juce::Graphics g(picture);
        g.setGradientFill(juce::ColourGradient(juce::Colours::red, 0, 0, juce::Colours::blue, 1024, 1024, false));
        g.fillAll();
    }
    const int count = nrv::bench::Scaled(200, 10);
    for (int i = 0; i < count; ++i)
    {
        const bool png = i % 2 == 0;
        const juce::File file = folder.getChildFile("picture" + juce::String(i) + (png ? ".png" : ".jpg"));
        // Closed at the end of each turn, which writes out what is still buffered, so the files
        // are complete before the timing starts.
        juce::FileOutputStream out(file);
        if (png)
            juce::PNGImageFormat().writeImageToStream(picture, out);
        else
            juce::JPEGImageFormat().writeImageToStream(picture, out);
        files.push_back(file);
    }

    // Headers first and decoding second, then the reverse, so the page cache favours neither.
    double headers = 0;
    double decoding = 0;
    bool allRead = true;
    for (int pass = 0; pass < 2; ++pass)
    {
        for (int order = 0; order < 2; ++order)
        {
            const auto start = Clock::now();
            for (const juce::File& file : files)
            {
                // True for the headers: pass 0 takes them at order 0 and pass 1 at order 1, and
                // the other two turns decode. The same test below picks the total to add to, so
                // the two must stay alike.
                if ((order == 0) == (pass == 0))
                {
                    int width = 0;
                    int height = 0;
                    // The call stands before allRead, so one failure does not make && skip the
                    // reads after it and shorten the measured time.
                    allRead = Velmora::JuceVelmoraLib::VelmoraImageManager::GetImageFileSize(
                                  file.getFullPathName().toStdString(), width, height) &&
                              width == 1024 && height == 1024 && allRead;
                }
                else
                {
                    // A file that cannot be decoded gives a null image of width 0 and so counts as
                    // misread.
                    allRead = juce::ImageFileFormat::loadFrom(file).getWidth() == 1024 && allRead;
                }
            }
            const double elapsed = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
            ((order == 0) == (pass == 0) ? headers : decoding) += elapsed;
        }
    }
    folder.deleteRecursively();
    // Both totals cover two readings of all the files, 400 in a full run, so they divide without
    // scaling.
    const double ratio = headers / decoding;
    std::cout << "image_size_bench headers " << headers << " ms, decoding " << decoding << " ms, ratio " << ratio
              << " (goal <= 0.02)" << (allRead ? "" : " SIZE MISREAD") << "\n";
    return allRead && nrv::bench::GoalMet(ratio <= 0.02) ? 0 : 1;
}
