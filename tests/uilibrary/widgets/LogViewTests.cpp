/*
 * Checks the log view from its line colouring to its link with the engine's logger, along with the
 * debug toolbar. Write puts text in a queue from whichever thread logs, and the text reaches the
 * document later, on the message thread's tick or through FlushPendingLines. Tests that do not
 * pump messages must therefore flush before they read the document. The logger is a singleton that
 * outlives each test, so the output pointer set on it has to be cleared again.
 */
#include "tests/support/Wait.h"
#include "tests/uilibrary/widgets/WidgetTestSupport.h"
#include "uilibrary/declarative/ISmartComponentListener.h"
#include "uilibrary/widgets/Button.h"
#include "uilibrary/widgets/LoggerOutputView.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

using namespace Velmora::JuceVelmoraLib;

namespace
{
// The token of every line of `document`, as the editor's tokeniser reads them from the start.
std::vector<int> LineLevelsOf(juce::CodeDocument& document)
{
    // One tokeniser reads the whole text, because a line that names no level takes the level of
    // the line before it.
    LoggerOutputView::CodeTok tokeniser;
    juce::CodeDocument::Iterator source(document);
    std::vector<int> levels;
    // Each call must consume a full line including its break; the loop relies on that to reach the
    // end.
    while (source.getPosition() < document.getNumCharacters())
        levels.push_back(tokeniser.readNextToken(source));
    return levels;
}

std::vector<int> LineLevels(const std::string& text)
{
    juce::CodeDocument document;
    document.replaceAllContent(juce::String::fromUTF8(text.c_str()));
    return LineLevelsOf(document);
}

CLog& Engine()
{
    return *CSingleton<CLog>::GetInstance();
}

// Blank lines are dropped, so the size of the result counts lines with text.
std::vector<std::string> DocumentLines(LoggerOutputView& view)
{
    std::vector<std::string> lines;
    juce::StringArray array;
    array.addLines(view.GetDocument().getAllContent());
    for (const juce::String& line : array)
        if (line.isNotEmpty())
            lines.push_back(line.toStdString());
    return lines;
}

// Stores component names rather than button texts; the two differ for the toolbar buttons.
struct ClickRecorder : DeclarativeUI::ISmartComponentListener
{
    ClickRecorder()
        : ISmartComponentListener("Recorder")
    {
    }
    void onSmartComponentClicked(DeclarativeUI::SmartComponent* source, const juce::MouseEvent&) override
    {
        clicked.push_back(source->getName().toStdString());
    }
    std::vector<std::string> clicked;
};
} // namespace

// Last means last in level order, not in the text: "error and info" gives 4 (error), although info
// (1) comes later in the line. A first line without a level counts as 0, and "\r\n" ends one line,
// not two.
TEST(LogViewColouring, EachLineTakesTheLastLevelNamedOrKeepsThePreviousOne)
{
    const struct
    {
        const char* text;
        std::vector<int> levels;
    } cases[] = {
        {"[gui] error: broken\nno level named here\n", {4, 4}},
        {"warning raised by an assert\n", {6}},
        {"error and info\n", {4}},
        {"debug\ninfo\nnotice\nwarning\nerror\nexcept\nassert\n", {0, 1, 2, 3, 4, 5, 6}},
        {"plain first line\ndebug\r\nafter\n", {0, 0, 0}},
        {"except\nlast line without break", {5, 5}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(LineLevels(c.text), c.levels) << c.text;

    LoggerOutputView::CodeTok tokeniser;
    const auto scheme = tokeniser.getDefaultColourScheme();
    // The token number doubles as the index into the colour scheme, so the seven entries must
    // stand in the order of CLog::LevelNames.
    ASSERT_EQ(scheme.types.size(), 7);
    const juce::Colour expected[] = {juce::Colour(0, 0, 255),   juce::Colour(0, 0, 0),   juce::Colour(0, 0, 0),
                                     juce::Colour(255, 165, 0), juce::Colour(255, 0, 0), juce::Colour(128, 0, 128),
                                     juce::Colour(255, 0, 0)};
    for (int i = 0; i < 7; ++i)
    {
        EXPECT_EQ(scheme.types[i].name, juce::String(CLog::LevelNames[static_cast<std::size_t>(i)]));
        EXPECT_EQ(scheme.types[i].colour, expected[i]) << i;
    }
}

class LogViewTest : public nrv::test::WidgetTest
{
protected:
    void TearDown() override
    {
        // Cleared before the base class tears the widgets down, so the logger does not keep a view
        // as its output into the next test.
        Engine().SetOutput(nullptr);
        WidgetTest::TearDown();
    }
};

TEST_F(LogViewTest, ElementMakesTheViewTheEnginesOutputAndLinesFromFourThreadsKeepTheirOrder)
{
    ASSERT_TRUE(Build(R"(<logger_output title="Log" x="0" y="0" w="400" h="300"/>)"));
    auto* view = Find<LoggerOutputView>("Log");
    ASSERT_NE(view, nullptr);
    // No SetOutput call is made here: building the element is what attaches the view.
    EXPECT_EQ(Engine().GetOutput(), view);
    EXPECT_EQ(view->GetEditor().getBounds(), view->getLocalBounds());

    constexpr int kLines = 200;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back(
            [t]
            {
                for (int i = 0; i < kLines; ++i)
                    Engine().GetOutput()->Write("T" + std::to_string(t) + " " + std::to_string(i) + "\n");
            });
    for (auto& thread : threads)
        thread.join();
    // Flushed after the joins, when all 800 lines are in the queue.
    view->FlushPendingLines();

    const std::vector<std::string> lines = DocumentLines(*view);
    ASSERT_EQ(lines.size(), 4u * kLines);
    // next[t] is the number expected from thread t. Lines of different threads may interleave
    // freely, but "T2 17" has to come after "T2 16".
    int next[4] = {0, 0, 0, 0};
    for (const std::string& line : lines)
    {
        const int t = line[1] - '0';
        ASSERT_EQ(line, "T" + std::to_string(t) + " " + std::to_string(next[t])) << "thread order broken";
        ++next[t];
    }
}

TEST_F(LogViewTest, AWorkerLoggingWhileTheMessageThreadWaitsForItFinishes)
{
    LoggerOutputView view("Log");
    Engine().SetOutput(&view);
    // The message thread joins the worker: a logging call that waited for the message thread
    // would never return.
    std::thread worker([] { Engine().Log("gui", CLog::kError, "from the worker\n"); });
    worker.join();
    // The message thread has not run its loop since the worker logged, so the line is still
    // waiting in the queue.
    EXPECT_TRUE(view.GetDocument().getAllContent().isEmpty());
    // The message thread shows it at its next tick.
    nrv::test::PumpUntil([&] { return view.GetDocument().getAllContent().contains("from the worker"); });
    EXPECT_TRUE(view.GetDocument().getAllContent().contains("from the worker"));
}

// Each bad sequence turns into one U+FFFD and swallows nothing after it: the break behind the cut
// \xc3 survives, and so does the text behind the lone \x9f.
TEST_F(LogViewTest, BytesThatAreNoUtf8AreShownAsTheReplacementCharacterAndTheRestAsItIs)
{
    // Log lines carry outside text: a character cut short before the next line or at the very end
    // of the queued text, a continuation byte alone.
    LoggerOutputView view("Log");
    view.Write("caf\xc3\xa9 ok\n");
    view.Write("cut \xc3\n");
    view.Write("lone \x9f byte\n");
    view.Write("caf\xc3\xa9 again\n");
    // \xea opens a three-byte character, and the queue ends right after it.
    view.Write("end\r\xea");
    view.FlushPendingLines();
    EXPECT_EQ(view.GetDocument().getAllContent(),
              juce::String(juce::CharPointer_UTF8("caf\xc3\xa9 ok\ncut \xef\xbf\xbd\nlone \xef\xbf\xbd byte\n"
                                                  "caf\xc3\xa9 again\nend\r\xef\xbf\xbd")));
    // The lone "\r" also ends a line, so five writes make six lines. None names a level, hence six
    // zeros.
    EXPECT_EQ(LineLevelsOf(view.GetDocument()), (std::vector<int>{0, 0, 0, 0, 0, 0}));
}

TEST_F(LogViewTest, DestroyingAViewDetachesItOnlyWhileItIsTheOutput)
{
    auto first = std::make_unique<LoggerOutputView>("First");
    LoggerOutputView second("Second");
    Engine().SetOutput(first.get());
    Engine().SetOutput(&second);
    first.reset();
    // A view that has already been replaced must not clear the output of its successor when it is
    // destroyed.
    EXPECT_EQ(Engine().GetOutput(), &second);
    Engine().Log("gui", CLog::kError, "still shown\n");
    second.FlushPendingLines();
    EXPECT_TRUE(second.GetDocument().getAllContent().contains("still shown"));

    {
        LoggerOutputView last("Last");
        Engine().SetOutput(&last);
    }
    // Destroying the current output leaves none; the logger does not go back to the view attached
    // before it.
    EXPECT_EQ(Engine().GetOutput(), nullptr);
    // The log file (standard output) still receives the lines.
    nrv::test::CaptureStdout captured;
    Engine().Log("gui", CLog::kError, "after the views\n");
    EXPECT_NE(captured.Text().find("after the views"), std::string::npos);
}

TEST_F(LogViewTest, DebugToolbarButtonsReachTheListener)
{
    // Declared before the toolbar, which keeps a pointer to it, so it is destroyed after the
    // toolbar.
    ClickRecorder recorder;
    DebugToolbar toolbar(&recorder);
    EXPECT_EQ(toolbar.getName(), "Debug Toolbar");
    EXPECT_EQ(toolbar.getBounds(), juce::Rectangle<int>(0, 0, 1000, 36));
    const char* const texts[] = {"Rebuild", "Save", "Load", "Reset"};
    for (int i = 0; i < 4; ++i)
    {
        Button* button = toolbar.GetButton(i);
        // Buttons are 90 px wide at a pitch of 100, so "Load", index 2, starts at x = 200.
        EXPECT_EQ(button->getBounds(), juce::Rectangle<int>(i * 100, 0, 90, 36));
        EXPECT_EQ(button->GetText(), texts[i]);
        EXPECT_EQ(button->getParentComponent(), &toolbar);
        button->mouseDown(nrv::test::MouseAt(*button, 5, 5));
        button->mouseUp(nrv::test::MouseAt(*button, 5, 5));
    }
    EXPECT_EQ(recorder.clicked,
              (std::vector<std::string>{"Rebuild Button", "Save Button", "Load Button", "Reset Button"}));
}
