// The toolkit's font scan at a process's start (juce_font_scan_probe, a process for each scan) with
// the system's fonts and one more font folder that holds 20,000 files named like fonts that are
// none, a link to /, or a link to /proc, beside the same scan with that folder empty, started
// alternately. The goal: whatever the folder holds, the scan takes at most a second more than the
// baseline's.
#include "MedianTime.h"
#include "QuickRun.h"

#include "platform/Spawn.h"

#include <juce_core/juce_core.h>

#include <fcntl.h>
#include <iomanip>
#include <iostream>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{
constexpr double kGoalMs = 1000.0;

bool gRan = true;

void Scan(const std::string& fontPath, const juce::File& output)
{
    gRan = nrv::platform::RunProcess({"env", "JUCE_FONT_PATH=" + fontPath, NRV_FONT_SCAN_PROBE,
                                      output.getFullPathName().toStdString()}) == 0 &&
           gRan;
}
} // namespace

int main()
{
    const juce::File root = juce::File::createTempFile("font-scan-bench");
    if (!root.createDirectory().wasOk())
        return 1;
    const std::string systemFonts = "/usr/share/fonts";
    const juce::File output = root.getChildFile("scan.log");
    const juce::File empty = root.getChildFile("empty");
    const juce::File junk = root.getChildFile("junk");
    const juce::File toRoot = root.getChildFile("to-root");
    const juce::File toProc = root.getChildFile("to-proc");
    bool made = empty.createDirectory().wasOk() && junk.createDirectory().wasOk() &&
                toRoot.createDirectory().wasOk() && toProc.createDirectory().wasOk() &&
                ::symlink("/", toRoot.getChildFile("r").getFullPathName().toRawUTF8()) == 0 &&
                ::symlink("/proc", toProc.getChildFile("r").getFullPathName().toRawUTF8()) == 0;
    // A quick run makes a tenth of them: its figures are not judged.
    const int junkFiles = nrv::bench::Scaled(20000, 2000);
    std::mt19937 random(1);
    std::string bytes(2048, '\0');
    for (int n = 0; made && n < junkFiles; ++n)
    {
        for (char& byte : bytes)
            byte = static_cast<char>(random());
        const std::string path = junk.getChildFile("j" + juce::String(n) + ".ttf").getFullPathName().toStdString();
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        made = fd >= 0 && ::write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
        made = ::close(fd) == 0 && made;
    }
    if (!made)
    {
        std::cerr << "the font folders could not be made in " << root.getFullPathName() << "\n";
        root.deleteRecursively();
        return 1;
    }

    const int rounds = nrv::bench::Scaled(5, 1);
    const std::string baseline = systemFonts + ";" + empty.getFullPathName().toStdString();
    std::cout << std::left << std::setw(40) << "font folder" << std::right << std::setw(12) << "scan ms"
              << std::setw(12) << "empty ms" << std::setw(10) << "ratio" << std::setw(12) << "more ms"
              << "\n";
    bool met = true;
    for (const auto& [name, folder] : std::vector<std::pair<std::string, juce::File>>{
             {std::to_string(junkFiles) + " junk files", junk}, {"a link to /", toRoot}, {"a link to /proc", toProc}})
    {
        const std::string measured = systemFonts + ";" + folder.getFullPathName().toStdString();
        const auto [scanMs, emptyMs] = nrv::bench::BestOfAlternating<std::milli>(
            rounds, [] {}, [&] { Scan(measured, output); }, [&] { Scan(baseline, output); });
        met = met && scanMs - emptyMs <= kGoalMs;
        std::cout << std::left << std::setw(40) << name << std::right << std::fixed << std::setprecision(1)
                  << std::setw(12) << scanMs << std::setw(12) << emptyMs << std::setw(10)
                  << (emptyMs > 0 ? scanMs / emptyMs : 0.0) << std::setw(12) << scanMs - emptyMs << "\n";
    }
    root.deleteRecursively();
    if (!gRan)
    {
        std::cerr << "a scan did not end well\n";
        return 1;
    }
    std::cout << "goal: each folder's scan at most " << kGoalMs << " ms more than the empty folder's: "
              << (met ? "met" : "NOT MET") << "\n";
    return nrv::bench::GoalMet(met) ? 0 : 1;
}
