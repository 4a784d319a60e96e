// The librarian controller's end: the order of its steps, an end in the middle of a read, and what
// the next librarian finds afterwards (fresh registry, its own build, no released look in use).
#include "tests/app/librarian/LibrarianRig.h"

#include "app/librarian/TorvikRodaruView.h"
#include "uilibrary/look/ALookAndFeel.h"
#include "uilibrary/look/VelmoraImageManager.h"

#include <gtest/gtest.h>

using namespace nrv::test;
using Velmora::JuceVelmoraLib::ALookAndFeel;

namespace
{
// The captured lines in order.
class LinesInOrder final : public CapturedLogLines
{
public:
    LinesInOrder()
        : CapturedLogLines("gui info\nmidi notice\n")
    {
    }
    ~LinesInOrder() { Detach(); }
    void Write(const std::string& line) override
    {
        {
            std::lock_guard<std::mutex> lock(mMutex);
            mOrdered.push_back(line);
        }
        CapturedLogLines::Write(line);
    }
    // The position of the first line containing the text; -1 when none.
    int IndexOf(const std::string& text)
    {
        std::lock_guard<std::mutex> lock(mMutex);
        for (std::size_t i = 0; i < mOrdered.size(); ++i)
            if (mOrdered[i].find(text) != std::string::npos)
                return static_cast<int>(i);
        return -1;
    }

private:
    std::mutex mMutex;
    std::vector<std::string> mOrdered;
};

using LibrarianTeardownTest = LibrarianTest;
} // namespace

TEST_F(LibrarianTeardownTest, AnEndWhileReadingStopsTheLinkBeforeTheViewGoesAndLeavesAFreshStart)
{
    SynthesizerPersonality* synth = PlugSynthesizerGivingShortReplies();

    auto ended = std::make_unique<TorvikRodaruController>(&owner);
    ASSERT_TRUE(ended->Init("Quandor", Templates()));
    ended->GetMidiManager()->StartConnection();
    ASSERT_TRUE(PumpUntil([&] { return ended->GetMidiManager()->GetState() == MidiManager::kReading; }));
    // The program draws with the librarian's look.
    ALookAndFeel* look = ALookAndFeel::GetInstance();
    juce::LookAndFeel::setDefaultLookAndFeel(look);
    const auto* registry = BasicParametersDescriptors::GetExisting();
    ASSERT_NE(registry, nullptr);

    LinesInOrder log;
    ended.reset();
    const int quit = log.IndexOf("[QUIT ASKED]");
    const int destruction = log.IndexOf("TK Window Destruction.");
    ASSERT_GE(quit, 0);
    ASSERT_GE(destruction, 0);
    EXPECT_LT(quit, destruction);
    EXPECT_NE(&juce::LookAndFeel::getDefaultLookAndFeel(), static_cast<juce::LookAndFeel*>(look));
    EXPECT_EQ(BasicParametersDescriptors::GetExisting(), nullptr);
    EXPECT_TRUE(BasicParametersDescriptors::GetInstance()->GetParamIds().empty());
    // What the ended controller posted runs into nothing.
    ASSERT_TRUE(DeliverPosted());

    // The next librarian reads the descriptions and builds its own view.
    TorvikRodaruController next(&owner);
    ASSERT_TRUE(next.Init("Quandor", Templates()));
    EXPECT_EQ(BasicParametersDescriptors::GetInstance()->GetDescriptor(kShippedLegato).mName, "TorvikLegato");
    ASSERT_NE(next.GetView()->GetViewComponent(), nullptr);
    EXPECT_NE(next.GetView()->GetResetButton(), nullptr);
    EXPECT_EQ(log.Count("TK Window Initialization."), 1);

    // Its link talks to the synthesizer again: the stop of the ended one is over.
    synth->SetFaults({});
    synth->SetSetting(13, 1);
    next.GetMidiManager()->StartConnection();
    ASSERT_TRUE(PumpUntil([&] { return next.GetMidiManager()->GetState() == MidiManager::kConnected; }));
    EXPECT_EQ(log.Count("[From FW] TorvikLegato : 1 [1]"), 1);
}

TEST_F(LibrarianTeardownTest, AControllerWhoseViewWasNeverBuiltEndsCleanly)
{
    struct Case
    {
        const char* name;
        const char* skipped; // the shipped file left out; null: the folder is empty, fonts included
    };
    for (const Case& c : {Case{"no parameters", "QuandorRizazi.xml"}, Case{"no description", "QuandorRodaru_gui.xml"},
                          Case{"empty folder", nullptr}})
    {
        SCOPED_TRACE(c.name);
        const juce::File okvar = DataRoot().getChildFile(c.name).getChildFile("okvar");
        if (c.skipped != nullptr)
            CopyShippedLibrarianFiles(okvar, c.skipped);
        else
            okvar.createDirectory();
        Velmora::Resources::ReleaseInstance();
        Velmora::Resources::GetInstance()->AddNewResourcesPath(okvar.getFullPathName().toStdString());

        LinesInOrder log;
        auto ended = std::make_unique<TorvikRodaruController>(&owner);
        EXPECT_FALSE(ended->Init("Quandor", Templates()));
        ASSERT_NE(ended->GetView(), nullptr);
        EXPECT_EQ(ended->GetView()->GetViewComponent(), nullptr);
        // Without its fonts no look can be made: the end makes none just to release it.
        ended.reset();
        EXPECT_GE(log.IndexOf("TK Window Destruction."), 0);
        EXPECT_EQ(BasicParametersDescriptors::GetExisting(), nullptr);
        EXPECT_EQ(ALookAndFeel::GetExisting(), nullptr);
    }
}

TEST_F(LibrarianTeardownTest, InitWithoutAUsableDescriptionAnswersFalseWithItsLine)
{
    const juce::File okvar = DataRoot().getChildFile("bad/okvar");
    struct Case
    {
        const char* name;
        std::string text; // "missing" leaves the file out
        std::string line;
    };
    const std::string path = okvar.getChildFile("QuandorRodaru_gui.xml").getFullPathName().toStdString();
    const std::vector<Case> cases = {
        {"missing", "missing", "Unable to find the GUI XML file: "},
        {"broken", "<rootnode><components", "Cannot initialize GUI XML file: " + path},
        {"foreign", "<rootnode><components w=\"10\" h=\"10\"><vocoder title=\"X\"/></components></rootnode>",
         "Cannot initialize GUI XML file: " + path},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        okvar.deleteRecursively();
        CopyShippedLibrarianFiles(okvar, "QuandorRodaru_gui.xml");
        if (c.text != "missing")
            WriteFile(okvar.getChildFile("QuandorRodaru_gui.xml"), c.text);
        Velmora::Resources::ReleaseInstance();
        Velmora::Resources::GetInstance()->AddNewResourcesPath(okvar.getFullPathName().toStdString());

        CapturedLogLines log("gui info\n");
        TorvikRodaruController tested(&owner);
        EXPECT_FALSE(tested.Init("Quandor", Templates()));
        EXPECT_FALSE(tested.IsInitialised());
        EXPECT_EQ(log.Count(c.line), 1);
        if (c.text == "missing")
        {
            EXPECT_EQ(log.Count("Cannot initialize GUI XML file: "), 0);
        }
    }
}
