#include "platform/FileVersion.h"
#include "platform/Json.h"
#include "platform/RegularFile.h"
#include "platform/UsbIds.h"
#include "tests/support/FileShapes.h"

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>
#include <juce_graphics/juce_graphics.h>

#include <chrono>
#include <fcntl.h>
#include <functional>
#include <future>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

using namespace nrv::platform;
using nrv::json::ParseJsonFile;

namespace
{
struct ReadCase
{
    const char* name;
    std::function<bool(const std::string& path)> make; // makes what is at `path`
    std::size_t bound;
    FileReadResult result;
    std::string bytes;
    std::string reason;
};

bool WriteText(const std::string& path, const std::string& text)
{
    return juce::File(path).replaceWithText(text, false, false, nullptr);
}

// A reader stuck in open() on a pipe is let go by a writer opening its end.
void ReleasePipeReader(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd >= 0)
        ::close(fd);
}
} // namespace

TEST(RegularFile, ReadsOnlyARegularFileWithinItsBound)
{
    const std::string big(5000, 'x');
    const std::vector<ReadCase> cases = {
        {"a good file", [](const std::string& p) { return WriteText(p, "OutputFile x\n"); }, 100, FileReadResult::Read,
         "OutputFile x\n", ""},
        {"an empty file", [](const std::string& p) { return WriteText(p, ""); }, 100, FileReadResult::Read, "", ""},
        {"a file of exactly the bound", [&](const std::string& p) { return WriteText(p, big); }, big.size(),
         FileReadResult::Read, big, ""},
        {"a file one byte over the bound", [&](const std::string& p) { return WriteText(p, big); }, big.size() - 1,
         FileReadResult::TooLarge, "", "larger than 4999 bytes"},
        {"nothing there", [](const std::string&) { return true; }, 100, FileReadResult::Missing, "",
         "No such file or directory"},
        {"a pipe", [](const std::string& p) { return ::mkfifo(p.c_str(), 0644) == 0; }, 100, FileReadResult::NotRegular,
         "", "not a regular file"},
        {"a link to /dev/zero", [](const std::string& p) { return ::symlink("/dev/zero", p.c_str()) == 0; }, 100,
         FileReadResult::NotRegular, "", "not a regular file"},
        {"a folder", [](const std::string& p) { return juce::File(p).createDirectory().wasOk(); }, 100,
         FileReadResult::NotRegular, "", "Is a directory"},
        {"a link to a good file",
         [](const std::string& p)
         { return WriteText(p + ".target", "text") && ::symlink((p + ".target").c_str(), p.c_str()) == 0; },
         100, FileReadResult::Read, "text", ""},
    };
    const juce::File folder = juce::File::createTempFile("regular-file");
    ASSERT_TRUE(folder.createDirectory());
    int index = 0;
    for (const ReadCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::string path = folder.getChildFile("case" + juce::String(index++)).getFullPathName().toStdString();
        ASSERT_TRUE(c.make(path));
        // The read never waits on a pipe; should it, the test fails and lets it go instead of hanging.
        auto reading = std::async(std::launch::async, [&] { return ReadRegularFile(path, c.bound); });
        if (reading.wait_for(std::chrono::minutes(1)) != std::future_status::ready)
        {
            ADD_FAILURE() << "the read waited on " << path;
            ReleasePipeReader(path);
        }
        const RegularFileRead read = reading.get();
        EXPECT_EQ(read.result, c.result);
        EXPECT_EQ(read.Ok(), c.result == FileReadResult::Read);
        EXPECT_EQ(read.bytes, c.bytes);
        EXPECT_EQ(read.reason, c.reason);
    }
    folder.deleteRecursively();
}

// What was opened is judged, not what the path names by then: a file put in another's place after
// the open changes nothing of the read.
TEST(RegularFile, JudgesWhatWasOpenedNotWhatThePathNamesAfterwards)
{
    const struct
    {
        const char* name;
        bool (*make)(const std::string& path); // what is opened
        void (*swap)(const std::string& path); // what takes its place at the path after the open
        FileReadResult result;
        std::string bytes;
    } cases[] = {
        {"a good file, then a pipe", [](const std::string& p) { return WriteText(p, "kept"); },
         [](const std::string& p)
         {
             ::unlink(p.c_str());
             ::mkfifo(p.c_str(), 0644);
         },
         FileReadResult::Read, "kept"},
        {"a good file, then a larger one", [](const std::string& p) { return WriteText(p, "kept"); },
         [](const std::string& p)
         {
             ::unlink(p.c_str());
             WriteText(p, std::string(200, 'x'));
         },
         FileReadResult::Read, "kept"},
        {"a pipe, then a good file", [](const std::string& p) { return ::mkfifo(p.c_str(), 0644) == 0; },
         [](const std::string& p)
         {
             ::unlink(p.c_str());
             WriteText(p, "swapped");
         },
         FileReadResult::NotRegular, ""},
    };
    const juce::File folder = juce::File::createTempFile("regular-file");
    ASSERT_TRUE(folder.createDirectory());
    int index = 0;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::string path = folder.getChildFile("case" + juce::String(index++)).getFullPathName().toStdString();
        ASSERT_TRUE(c.make(path));
        SetAfterOpenForTesting(c.swap);
        const RegularFileRead read = ReadRegularFile(path, 100);
        SetAfterOpenForTesting(nullptr);
        EXPECT_EQ(read.result, c.result) << read.reason;
        EXPECT_EQ(read.bytes, c.bytes);
    }
    folder.deleteRecursively();
}

// A file whose size says 0, as those under /proc do, is still read to its end.
TEST(RegularFile, ReadsAFileWhoseSizeSaysNothing)
{
    const RegularFileRead read = ReadRegularFile("/proc/self/status", kUsbIdFileBound);
    ASSERT_TRUE(read.Ok()) << read.reason;
    EXPECT_NE(read.bytes.find("Pid:"), std::string::npos);
    EXPECT_EQ(ReadRegularFile("/proc/self/status", 10).result, FileReadResult::TooLarge);
}

// A caller that recovers what it can of a damaged file may keep the first bytes of a larger one.
TEST(RegularFile, KeepsTheFirstBytesOfALargerFileWhenAsked)
{
    const juce::File file = juce::File::createTempFile("regular-file");
    ASSERT_TRUE(file.replaceWithText("0123456789", false, false, nullptr));
    const RegularFileRead read = ReadRegularFile(file.getFullPathName().toStdString(), 4, OverBound::KeepFirst);
    EXPECT_EQ(read.result, FileReadResult::TooLarge);
    EXPECT_EQ(read.bytes, "0123");
    EXPECT_EQ(read.reason, "larger than 4 bytes");
    EXPECT_EQ(ReadRegularFile(file.getFullPathName().toStdString(), 4).bytes, "");
    file.deleteFile();
}

// Every reader of the platform layer reads through the one above, to its own kind's bound: a file
// over it, a pipe, a device or a folder in a file's place (or a link to one) is refused at once, as
// a file that is not there.
TEST(RegularFile, ThePlatformsReadersRefuseWhatIsNoFileOfTheirKind)
{
    const juce::File folder = juce::File::createTempFile("regular-readers");
    ASSERT_TRUE(folder.createDirectory());
    const struct
    {
        const char* what;
        const char* name; // the file the reader is given, made each shape in turn
        std::size_t bound;
        std::function<bool(const juce::File&, const std::string& why)> refused;
    } readers[] = {
        {"a description", "Device.json", kDescriptionFileBound,
         [](const juce::File& file, const std::string& why)
         {
             juce::var result;
             return ParseJsonFile(file, result).getErrorMessage() == juce::String("Not read: ") + why;
         }},
        {"a version file", "program.version", 63,
         [](const juce::File& file, const std::string&) {
             return !ReadFileVersion(file.getParentDirectory().getChildFile("program").getFullPathName().toStdString());
         }},
        {"a picture", "picture.png", kImageFileBound,
         [](const juce::File& file, const std::string&)
         { return !ReadImageFile(file.getFullPathName().toStdString()).isValid(); }},
        {"a card's USB id", "asound/card0/usbid", kUsbIdFileBound,
         [](const juce::File& file, const std::string&)
         {
             const std::string root =
                 file.getParentDirectory().getParentDirectory().getParentDirectory().getFullPathName().toStdString();
             return !ReadCardUsbId(root, 0);
         }},
    };
    for (const auto& reader : readers)
        for (const nrv::test::FileShape& shape : nrv::test::FileShapes(reader.bound))
        {
            if (shape.why.empty())
                continue;
            SCOPED_TRACE(std::string(reader.what) + " as " + shape.name);
            const juce::File file = folder.getChildFile(reader.name);
            file.deleteRecursively();
            file.getSiblingFile(file.getFileName() + ".target").deleteRecursively();
            ASSERT_TRUE(file.getParentDirectory().createDirectory());
            const std::string path = file.getFullPathName().toStdString();
            ASSERT_TRUE(shape.make(path));
            auto reading = std::async(std::launch::async, [&] { return reader.refused(file, shape.why); });
            if (reading.wait_for(std::chrono::minutes(1)) != std::future_status::ready)
            {
                ADD_FAILURE() << "the read waited on " << path;
                ReleasePipeReader(path);
            }
            EXPECT_TRUE(reading.get());
        }
    folder.deleteRecursively();
}

// A file not read is said in one set of words wherever a box or the log names it: a folder, a
// pipe and a device are no regular file, a file past its bound is too large with that bound. A
// picture says the same, and one that was read but is no picture says that.
TEST(RegularFile, ARefusalIsSaidInTheWordsEveryReaderUses)
{
    const juce::File folder = juce::File::createTempFile("regular-said");
    ASSERT_TRUE(folder.createDirectory());
    const auto words = [](const nrv::test::FileShape& shape) -> std::string
    {
        if (shape.why.empty())
            return "";
        return shape.why.rfind("larger than", 0) == 0 ? "is too large (" + shape.why + ")" : "is not a regular file";
    };
    int index = 0;
    for (const std::size_t bound : {std::size_t{64}, kImageFileBound})
        for (const nrv::test::FileShape& shape : nrv::test::FileShapes(bound))
        {
            SCOPED_TRACE(shape.name + " of bound " + std::to_string(bound));
            const std::string path = folder.getChildFile("s" + juce::String(index++)).getFullPathName().toStdString();
            ASSERT_TRUE(shape.make(path));
            if (bound != kImageFileBound)
            {
                EXPECT_EQ(RefusalText(ReadRegularFile(path, bound)), words(shape));
                continue;
            }
            std::string refusal;
            EXPECT_FALSE(ReadImageFile(path, &refusal).isValid());
            // Zeros at the bound are read, and are no picture.
            EXPECT_EQ(refusal, shape.why.empty() ? "is not a picture" : words(shape));
        }
    EXPECT_EQ(RefusalText(ReadRegularFile(folder.getChildFile("none").getFullPathName().toStdString(), 64)),
              "is missing");
    std::string refusal = "untouched";
    const juce::File png = folder.getChildFile("one.png");
    {
        juce::Image image(juce::Image::RGB, 2, 2, true);
        juce::FileOutputStream out(png);
        ASSERT_TRUE(juce::PNGImageFormat().writeImageToStream(image, out));
    }
    EXPECT_TRUE(ReadImageFile(png.getFullPathName().toStdString(), &refusal).isValid());
    EXPECT_EQ(refusal, "untouched");
    folder.deleteRecursively();
}

// Every kind's bound, as the readers of that kind pass it: a file at the bound is read whole, one
// byte more is too large, and so is a file of 200 MB, without reading it; a pipe, a device and a
// folder are no file of any kind; a link is judged by what it leads to.
TEST(RegularFile, EveryKindsBoundHoldsAFileAtItAndRefusesOneByteMore)
{
    const std::pair<const char*, std::size_t> kinds[] = {
        {"log.conf", kLogConfigurationFileBound},
        {"the settings file", kSettingsFileBound},
        {"a card's USB id", kUsbIdFileBound},
        {"the registry stand-in", kRegistryFileBound},
        {"a template", kTemplateFileBound},
        {"a device's settings", kDeviceSettingsFileBound},
        {"a description", kDescriptionFileBound},
        {"a parameter list", kParameterListFileBound},
        {"a layout", kLayoutFileBound},
        {"a version scanner", kVersionScannerFileBound},
        {"the firmware keys", kFirmwareKeysFileBound},
        {"a picture", kImageFileBound},
        {"a font", kFontFileBound},
        {"a shipped file", kResourceFileBound},
        {"a firmware file", kFirmwareFileBound},
    };
    const juce::File folder = juce::File::createTempFile("regular-kinds");
    ASSERT_TRUE(folder.createDirectory());
    int index = 0;
    for (const auto& [kind, bound] : kinds)
        for (const nrv::test::FileShape& shape : nrv::test::FileShapes(bound))
        {
            SCOPED_TRACE(std::string(kind) + ": " + shape.name);
            const std::string path = folder.getChildFile("k" + juce::String(index++)).getFullPathName().toStdString();
            ASSERT_TRUE(shape.make(path));
            const RegularFileRead read = ReadRegularFile(path, bound);
            EXPECT_EQ(read.reason, shape.why);
            EXPECT_EQ(read.bytes.size(), shape.why.empty() ? bound : 0u);
        }
    folder.deleteRecursively();
}

// A file another program is writing may grow past the bound while it is read: the read stops one
// byte past the bound and refuses it, whatever the file grows to.
TEST(RegularFile, AFileGrowingWhileItIsReadStopsAtTheBound)
{
    const juce::File file = juce::File::createTempFile("regular-growing");
    ASSERT_TRUE(file.replaceWithText("small", false, false, nullptr));
    SetAfterJudgedForTesting([](const std::string& path)
                             { ASSERT_TRUE(nrv::test::MakeSparseFile(path, std::size_t{1} << 30)); });
    const RegularFileRead read = ReadRegularFile(file.getFullPathName().toStdString(), std::size_t{1} << 20);
    SetAfterJudgedForTesting(nullptr);
    EXPECT_EQ(read.result, FileReadResult::TooLarge);
    EXPECT_EQ(read.reason, "larger than 1048576 bytes");
    EXPECT_TRUE(read.bytes.empty());
    file.deleteFile();
}
