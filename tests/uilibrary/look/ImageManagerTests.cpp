/*
 * Drives the shared image manager against small pictures written to disk, and checks what it
 * loads, finds and remembers. Keys may hold skin and size placeholders, which the manager fills
 * from its current skin and size before it searches the resource folders. Pictures and strips are
 * loaded by an explicit reload and then fetched under the same key, while drawables are read when
 * first asked for. Skin, size, loaded pictures and remembered paths all live in the one instance,
 * so the order of calls inside a test matters.
 */
#include "uilibrary/look/VelmoraImageManager.h"

#include "tests/support/CapturedLogLines.h"
#include "tests/uilibrary/look/LookTestSupport.h"

#include <gtest/gtest.h>

using Velmora::JuceVelmoraLib::VelmoraImageManager;

namespace
{
VelmoraImageManager& Images() { return *VelmoraImageManager::GetInstance(); }

// A null or invalid image gives the default transparent colour, so a failed load shows up as a
// colour mismatch instead of a crash. One corner pixel is enough because each picture is written
// with a single colour.
juce::Colour ColourOf(const juce::Image* image)
{
    return image != nullptr && image->isValid() ? image->getPixelAt(0, 0) : juce::Colour();
}

void WriteBytes(const juce::File& file, const std::vector<unsigned char>& bytes)
{
    file.replaceWithData(bytes.data(), bytes.size());
}
} // namespace

TEST(ImageManager, SkinAndSizePlaceholdersReloadIntoTheSameImage)
{
    const juce::File folder = nrv::test::MakeResourceFolder();
    nrv::test::WritePng(folder.getChildFile("bitmap/dark/knobx2.png"), 4, 4, juce::Colours::red);
    nrv::test::WritePng(folder.getChildFile("bitmap/light/knobx2.png"), 4, 4, juce::Colours::green);
    nrv::test::WritePng(folder.getChildFile("bitmap/plain.png"), 2, 2, juce::Colours::blue);

    Images().SetSkin("dark");
    Images().SetSize("x2");
    // With skin "dark" and size "x2" this key stands for bitmap/dark/knobx2.png. The manager files
    // the picture under the unfilled key, which is why the same key still finds it after the skin
    // changes.
    const std::string key = "bitmap/__SKIN__/knob__SIZE__.png";
    Images().ReloadImage(key);
    Images().ReloadImage("bitmap/plain.png");
    juce::Image* knob = Images().FindLoaded(key);
    ASSERT_NE(knob, nullptr);
    EXPECT_EQ(ColourOf(knob), juce::Colours::red);

    Images().SetSkin("light");
    // The pointer taken before the change still holds the picture, now the light one.
    EXPECT_EQ(Images().FindLoaded(key), knob);
    EXPECT_EQ(ColourOf(knob), juce::Colours::green);
    // A key without placeholders names the same file under either skin, so the picture must still
    // be there and still blue after the switch.
    EXPECT_EQ(ColourOf(Images().FindLoaded("bitmap/plain.png")), juce::Colours::blue);

    // The same skin again reloads nothing: a picture changed on disk is not read.
    nrv::test::WritePng(folder.getChildFile("bitmap/light/knobx2.png"), 4, 4, juce::Colours::yellow);
    Images().SetSkin("light");
    EXPECT_EQ(ColourOf(knob), juce::Colours::green);
    EXPECT_EQ(Images().GetSkin(), "light");
    EXPECT_EQ(Images().GetSize(), "x2");
    // Looking up a key that was never reloaded gives null; the lookup does not load anything
    // itself.
    EXPECT_EQ(Images().FindLoaded("never/loaded.png"), nullptr);
}

TEST(ImageManager, FindingFilesStripsAndAbsoluteKeys)
{
    const juce::File folder = nrv::test::MakeResourceFolder();
    nrv::test::WritePng(folder.getChildFile("bitmap/knob1.png"), 3, 3, juce::Colours::red);
    nrv::test::WritePng(folder.getChildFile("bitmap/knob3.png"), 3, 3, juce::Colours::blue);
    nrv::test::WritePng(folder.getChildFile("dir.v2/knob2"), 3, 3, juce::Colours::green);
    nrv::test::WritePng(folder.getChildFile("bitmap/single.png"), 3, 3, juce::Colours::white);
    const std::string root = folder.getFullPathName().toStdString() + "/";

    std::string path;
    // There is no knob.png on disk, only knob1.png and knob3.png. With the third argument true the
    // numbered frames are enough for success, and the path returned is the one without a number.
    ASSERT_TRUE(Images().FindImageFile("bitmap/knob.png", path, true, false));
    EXPECT_EQ(path, root + "bitmap/knob.png");
    ASSERT_TRUE(Images().FindImageFile("bitmap/single.png", path, true, false));
    EXPECT_EQ(path, root + "bitmap/single.png");
    // A marker value: a failed search must return false and leave the caller's string as it was.
    path = "unchanged";
    EXPECT_FALSE(Images().FindImageFile("bitmap/none.png", path, false, false));
    EXPECT_EQ(path, "unchanged");

    Images().ReloadImageStrip("bitmap/knob.png");
    // Frame 2 is missing on disk, yet frame 3 is still blue. The gap neither ends the reading of
    // the strip nor shifts later frames down, so frame numbers match the numbers in the file
    // names.
    EXPECT_EQ(Images().GetImageStripFrame("bitmap/knob.png", 3).getPixelAt(0, 0), juce::Colours::blue);
    // "/" ends a folder: "dir.v2/knob" has no extension.
    Images().ReloadImageStrip("dir.v2/knob");
    // The frame number goes at the end of the name, giving dir.v2/knob2. Taking the last dot of
    // the whole path as the start of an extension would look for dir2.v2/knob instead and find
    // nothing.
    EXPECT_EQ(Images().GetImageStripFrame("dir.v2/knob", 2).getPixelAt(0, 0), juce::Colours::green);
    EXPECT_FALSE(Images().GetImageStripFrame("bitmap/unregistered.png", 1).isValid());

    // A key FindImageFile gave (an absolute path) loads the same file.
    ASSERT_TRUE(Images().FindImageFile("bitmap/single.png", path, false, false));
    Images().ReloadImage(path);
    EXPECT_EQ(ColourOf(Images().FindLoaded(path)), juce::Colours::white);
    EXPECT_EQ(Images().ResolveImagePath("bitmap/none.png"), "");
}

TEST(ImageManager, PredefinedPicturesAndDrawables)
{
    nrv::test::CapturedLogLines log("gui error\n");
    const juce::File shipped(NRV_RESOURCES_DIR);
    Velmora::Resources::GetInstance()->AddNewResourcesPath(shipped.getFullPathName().toStdString() + "/");

    // Ids 6 and 7 share one picture, so a path cannot be turned back into a single id.
    EXPECT_EQ(Images().GetPredefinedImagePath(6), "bitmap/predefined/Save.svg");
    EXPECT_EQ(Images().GetPredefinedImagePath(7), "bitmap/predefined/Save.svg");
    for (int id = 0; id <= 2; ++id)
    {
        const juce::Image* image = Images().GetImage(id);
        ASSERT_NE(image, nullptr) << id;
        EXPECT_TRUE(image->isValid()) << id;
        // The check is true for an invalid image and for one cleared to transparent, as the end of
        // this test shows, so false here means the shipped picture has something to draw.
        EXPECT_FALSE(VelmoraImageManager::CheckImageAlpha(*image));
    }
    for (int id = 3; id <= 9; ++id)
        EXPECT_NE(Images().GetDrawable(Images().GetPredefinedImagePath(id)), nullptr) << id;

    EXPECT_EQ(Images().GetImage(10), nullptr);
    EXPECT_EQ(log.Count("Predefined image path not found : 10"), 1);
    // Id 12 gives an empty path and a null image without logging. The shorter text also matches
    // the line for id 10, so a total still at 1 proves that neither call for 12 added a line.
    EXPECT_EQ(Images().GetPredefinedImagePath(12), "");
    EXPECT_EQ(Images().GetImage(12), nullptr);
    EXPECT_EQ(log.Count("Predefined image path not found"), 1);
    EXPECT_EQ(Images().GetDrawable("bitmap/predefined/Missing.svg"), nullptr);

    EXPECT_TRUE(VelmoraImageManager::CheckImageAlpha(juce::Image()));
    EXPECT_TRUE(VelmoraImageManager::CheckImageAlpha(juce::Image(juce::Image::ARGB, 3, 3, true)));
}

TEST(ImageManager, DrawablesAreReadOnceWhateverTheSkin)
{
    const juce::File folder = nrv::test::MakeResourceFolder();
    const juce::File svg = folder.getChildFile("bitmap/dark/icon.svg");
    svg.getParentDirectory().createDirectory();
    svg.replaceWithText(R"(<svg xmlns="http://www.w3.org/2000/svg" width="8" height="8"><rect width="8" height="8" fill="#ff0000"/></svg>)");
    Images().SetSkin("dark");
    juce::Drawable* drawable = Images().GetDrawable("bitmap/__SKIN__/icon.svg");
    ASSERT_NE(drawable, nullptr);
    // Only the dark folder holds icon.svg. Searching again under "light" would find no file, so
    // getting the same pointer back shows the drawable is kept under the unfilled key.
    Images().SetSkin("light");
    EXPECT_EQ(Images().GetDrawable("bitmap/__SKIN__/icon.svg"), drawable);

    // Only a lower-case ".svg" at the very end counts: "icon.SVG" fails on case, and "a.svg/b"
    // fails because the text sits in a folder name.
    const struct
    {
        const char* path;
        bool svg;
    } cases[] = {{"icon.svg", true}, {"icon.SVG", false}, {"", false}, {"a.svg/b", false}, {"dir/x.svg", true}};
    for (const auto& c : cases)
        EXPECT_EQ(VelmoraImageManager::IsSvg(c.path), c.svg) << c.path;
}

TEST(ImageManager, FileSizesFromHeadersOnly)
{
    const juce::File folder = nrv::test::DataRoot();
    nrv::test::WritePng(folder.getChildFile("a.png"), 300, 200, juce::Colours::red);
    juce::Image photo(juce::Image::RGB, 64, 48, true);
    {
        // The stream is destroyed at the end of this block, which flushes the file before its size
        // is read back.
        juce::FileOutputStream out(folder.getChildFile("a.jpg"));
        juce::JPEGImageFormat().writeImageToStream(photo, out);
    }
    // GIF stores width then height, low byte first: 0x2c 0x01 is 0x012c, or 300, and 0x90 0x01 is
    // 0x0190, or 400.
    std::vector<unsigned char> gif = {'G', 'I', 'F', '8', '9', 'a', 0x2c, 0x01, 0x90, 0x01};
    gif.resize(30, 0);
    // An Exif first segment, then a start-of-frame: 10 x 20.
    std::vector<unsigned char> exif = {0xFF, 0xD8, 0xFF, 0xE1, 0x00, 0x10, 'E', 'x', 'i', 'f', 0, 0};
    // Two bytes of start marker, two of segment marker, then 0x10 bytes, a length that includes
    // its own two bytes. The next marker therefore has to begin at offset 20.
    exif.resize(2 + 2 + 0x10, 0);
    // In a JPEG frame header the height comes before the width: 0x0014 is 20 and 0x000A is 10.
    // Unequal values make a swap visible.
    const std::vector<unsigned char> frame = {0xFF, 0xC0, 0x00, 0x11, 0x08, 0x00, 0x14, 0x00, 0x0A, 0x03, 0, 0};
    exif.insert(exif.end(), frame.begin(), frame.end());
    exif.resize(exif.size() + 16, 0);
    // A JFIF first segment whose chain is cut short.
    std::vector<unsigned char> truncated = {0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x10, 'J', 'F', 'I', 'F', 0, 0};
    truncated.resize(2 + 2 + 0x10, 0);
    // The second segment claims 0x1000 bytes, 4096, in a file of 40, so following the chain runs
    // past the end before any frame header is met.
    truncated.insert(truncated.end(), {0xFF, 0xDB, 0x10, 0x00});
    truncated.resize(40, 0);
    // A first segment of another kind.
    std::vector<unsigned char> other = {0xFF, 0xD8, 0xFF, 0xDB, 0x00, 0x10, 'J', 'F', 'I', 'F'};
    other.resize(64, 0);
    std::vector<unsigned char> garbage(100);
    // A fixed pattern that wraps at 256 keeps the bytes the same on every run: 11, 48, 85, and at
    // index 7, 270 becomes 14.
    for (std::size_t i = 0; i < garbage.size(); ++i)
        garbage[i] = static_cast<unsigned char>(i * 37 + 11);
    WriteBytes(folder.getChildFile("a.gif"), gif);
    WriteBytes(folder.getChildFile("exif.jpg"), exif);
    WriteBytes(folder.getChildFile("truncated.jpg"), truncated);
    WriteBytes(folder.getChildFile("other.jpg"), other);
    WriteBytes(folder.getChildFile("garbage.bin"), garbage);
    WriteBytes(folder.getChildFile("short.png"), std::vector<unsigned char>(23, 0x89));

    const struct
    {
        const char* name;
        bool read;
        int width;
        int height;
    } cases[] = {
        {"a.png", true, 300, 200},       {"a.jpg", true, 64, 48},        {"a.gif", true, 300, 400},
        {"exif.jpg", true, 10, 20},      {"truncated.jpg", false, 0, 0}, {"other.jpg", false, 0, 0},
        {"garbage.bin", false, 0, 0},    {"short.png", false, 0, 0},     {"missing.png", false, 0, 0},
    };
    for (const auto& c : cases)
    {
        // Both start at zero for each case, so the zeros expected from a failed read also show
        // that no partial size leaks out.
        int width = 0;
        int height = 0;
        EXPECT_EQ(VelmoraImageManager::GetImageFileSize(folder.getChildFile(c.name).getFullPathName().toStdString(),
                                                         width, height),
                  c.read)
            << c.name;
        EXPECT_EQ(width, c.width) << c.name;
        EXPECT_EQ(height, c.height) << c.name;
    }
}

TEST(ImageManager, RememberedLookUpsFollowTheFoldersSkinAndMissingPictures)
{
    const juce::File first = nrv::test::MakeResourceFolder("first");
    nrv::test::WritePng(first.getChildFile("bitmap/pic.png"), 3, 2, juce::Colours::red);
    const std::string firstRoot = first.getFullPathName().toStdString() + "/";
    EXPECT_EQ(Images().ResolveImagePath("bitmap/pic.png"), firstRoot + "bitmap/pic.png");
    int width = 0;
    int height = 0;
    ASSERT_TRUE(Images().GetImageSize("bitmap/pic.png", width, height));
    EXPECT_EQ(width, 3);
    EXPECT_EQ(height, 2);

    // A picture not found is searched again: one written later is found.
    EXPECT_EQ(Images().ResolveImagePath("bitmap/late.png"), "");
    nrv::test::WritePng(first.getChildFile("bitmap/late.png"), 1, 1, juce::Colours::red);
    EXPECT_EQ(Images().ResolveImagePath("bitmap/late.png"), firstRoot + "bitmap/late.png");

    // A folder put first is searched first again.
    const juce::File second = nrv::test::MakeResourceFolder("second");
    nrv::test::WritePng(second.getChildFile("bitmap/pic.png"), 5, 4, juce::Colours::green);
    const std::string secondRoot = second.getFullPathName().toStdString() + "/";
    // The first folder still holds its own pic.png, so the remembered path remains valid on disk.
    // It must be dropped because the folder list changed, not because the file vanished.
    EXPECT_EQ(Images().ResolveImagePath("bitmap/pic.png"), secondRoot + "bitmap/pic.png");
    std::string path;
    ASSERT_TRUE(Images().FindImageFile("bitmap/pic.png", path, false, false));
    EXPECT_EQ(path, secondRoot + "bitmap/pic.png");
    // The size has to follow the new path too: 3 x 2 from the first folder becomes 5 x 4 from the
    // second.
    ASSERT_TRUE(Images().GetImageSize("bitmap/pic.png", width, height));
    EXPECT_EQ(width, 5);

    // Placeholders follow the skin.
    nrv::test::WritePng(second.getChildFile("bitmap/dark/knob.png"), 1, 1, juce::Colours::red);
    nrv::test::WritePng(second.getChildFile("bitmap/light/knob.png"), 1, 1, juce::Colours::red);
    Images().SetSkin("dark");
    EXPECT_EQ(Images().ResolveImagePath("bitmap/__SKIN__/knob.png"), secondRoot + "bitmap/dark/knob.png");
    Images().SetSkin("light");
    // Both skins have a knob.png, so a path remembered for "dark" would still open a real file;
    // only comparing the full path reveals a stale answer.
    EXPECT_EQ(Images().ResolveImagePath("bitmap/__SKIN__/knob.png"), secondRoot + "bitmap/light/knob.png");
}
