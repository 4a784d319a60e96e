// Starts the real program in a fresh data root, waits until it is up, asks it to quit with
// SIGINT and reads what it logged.
#include "tests/app/program/Desktop.h"
#include "tests/app/program/ProgramDriver.h"
#include "tests/app/program/WindowClose.h"
#include "tests/support/FileShapes.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/Wait.h"
#include "tests/updatemanager/support/LocalHttpServer.h"
#include "tests/updatemanager/support/LocalTlsServer.h"
#include "tests/updatemanager/support/ServiceFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <iterator>
#include <spawn.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

using nrv::test::DataRoot;
using nrv::test::ReadFile;
using nrv::test::WriteFile;

using namespace nrv::test::program;

TEST(Program, LogsStartAndCloseInOrderAndEndsWithTheEngine)
{
    NRV_REQUIRE_DISPLAY();
    const juce::File log = LogTo("logs/norvane.log", "init notice\nexit notice\n");

    nrv::test::WindowManager windowManager;
    Program program;
    ASSERT_TRUE(WaitFor([&] { return ReadFile(log).find("Norvane init OK.") != std::string::npos; })) << ReadFile(log);
    // The window is up before the quit request.
    ASSERT_TRUE(WaitFor([&] { return windowManager.FindWindow(program.GetPid()) != 0; }));
    EXPECT_EQ(program.Interrupt(), 0);

    const std::string text = ReadFile(log);
    const auto started = text.find("| init            | notice | Norvane started.\n");
    const auto ready = text.find("| init            | notice | Norvane init OK.\n");
    const auto closed = text.find("| exit            | notice | Norvane closed.\n");
    ASSERT_NE(started, std::string::npos) << text;
    EXPECT_LT(started, ready);
    EXPECT_LT(ready, closed);
    EXPECT_TRUE(EndsWithTheEngine(text));

    // The shipped resources were installed beside the existing log.conf, which was kept.
    EXPECT_NE(ReadFile(ResourcesDir().getChildFile("log.conf")).find(log.getFullPathName().toStdString()),
              std::string::npos);
}

// The libraries only the librarian's archives, the three-dimensional display and the update
// service use are loaded when those are first used: a plain start maps none of them.
TEST(Program, StartsWithoutMappingTheLibrariesOfArchivesOpenGLOrTheNetwork)
{
    NRV_REQUIRE_DISPLAY();
    const juce::File log = LogTo("logs/norvane.log", "init notice\n");

    Program program;
    ASSERT_TRUE(WaitFor([&] { return ReadFile(log).find("Norvane init OK.") != std::string::npos; })) << ReadFile(log);
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    // The kernel's files report no size: read to the end.
    std::ifstream in("/proc/" + std::to_string(program.GetPid()) + "/maps");
    const std::string maps{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    ASSERT_NE(maps.find("Norvane"), std::string::npos) << maps;
    for (const char* library : {"libPoco", "libGL.so", "libGLU", "libGLX", "libOpenGL", "libGLdispatch",
                                "libnrv_archive", "libnrv_wavescene", "libnrv_network", "libssl", "libcrypto"})
        EXPECT_EQ(maps.find(library), std::string::npos) << library << " is mapped at start";
    EXPECT_EQ(program.Interrupt(), 0);
}

TEST(Program, ComesUpAndQuitsWhileTheUpdateServiceTrickles)
{
    NRV_REQUIRE_DISPLAY();
    // A newer program published, its reply one byte every 100 ms: longer than any deadline.
    nrv::test::LocalHttpServer server;
    nrv::test::HttpRoute slow{
        200, nrv::test::ResourceReply({"nrvu", "soft", "linux", "9.0.0.0", server.Url("/files/setup.exe"), "", "5"})};
    slow.trickleMs = 100;
    const std::string softPath = "/api/resources/soft/nrvu/linux/latest";
    server.SetRoute(softPath, slow);
    const juce::File log = LogTo("logs/norvane.log", "init notice\nexit notice\nweb notice\n");
    nrv::test::WindowManager windowManager;
    Program program({"NORVANE_UPDATE_SERVER=" + server.HostAndPort()});

    // Start-up ends while the reply is still on its way, and the window is there.
    ASSERT_TRUE(WaitFor([&] { return ReadFile(log).find("Norvane init OK.") != std::string::npos; })) << ReadFile(log);
    EXPECT_EQ(server.CompletedAnswers(softPath), 0);
    EXPECT_EQ(ReadFile(log).find("| web "), std::string::npos) << ReadFile(log);
    ASSERT_TRUE(WaitFor([&] { return !server.Requests().empty(); }));
    ASSERT_TRUE(WaitFor([&] { return windowManager.AskWindowToClose(program.GetPid()); }));

    // Quitting cancels the request rather than waiting for the reply or the deadline.
    EXPECT_EQ(program.Wait(), 0);
    EXPECT_EQ(server.CompletedAnswers(softPath), 0);
    const std::string text = ReadFile(log);
    EXPECT_NE(text.find("request cancelled"), std::string::npos) << text;
    EXPECT_NE(text.find("| exit            | notice | Norvane closed.\n"), std::string::npos) << text;
}

// An HTTPS update service that takes the connection and never answers, not even with a TLS
// handshake (a stuck proxy, a captive portal), asked for the program's update and for a
// connected device's firmware. Left alone, the program says at the end of each request's time-out
// (10 s, one deadline for the connection, the handshake and the answer) that no answer came, lets
// go of the connections and stays up; a quit while it waits cancels the request, and the program
// ends well.
TEST(Program, AnHttpsServiceThatNeverAnswersIsSaidAndTheProgramStaysUp)
{
    NRV_REQUIRE_DISPLAY();
    nrv::test::LocalTlsServer silent(0, nrv::test::LocalTlsServer::Stall::BeforeHandshake);
    const std::string service = silent.Url("");
    for (const bool quit : {false, true})
    {
        SCOPED_TRACE(quit ? "a quit while it waits" : "left alone");
        const juce::File log = LogTo(juce::String("logs/silent-https-") + (quit ? "quit" : "alone") + ".log",
                                     "init notice\nexit notice\nweb notice\n");
        const int connections = silent.Connections();
        nrv::test::WindowManager windowManager;
        Program program({"NORVANE_SIMULATED_DEVICES=Brask8", "NORVANE_UPDATE_SERVER=" + service});
        ASSERT_TRUE(WaitFor([&] { return ReadFile(log).find("Norvane init OK.") != std::string::npos; }))
            << ReadFile(log);
        ASSERT_TRUE(WaitFor([&] { return silent.Connections() > connections; })) << ReadFile(log);
        if (!quit)
        {
            // The program's update and the device's firmware.
            ASSERT_TRUE(WaitFor([&] { return Count(ReadFile(log), ": no data for 10000 ms") >= 2; }))
                << ReadFile(log);
            // No connection was made: the handshake, a part of making it, never came.
            EXPECT_NE(ReadFile(log).find("| error  | Error connecting to " + service + "/"), std::string::npos)
                << ReadFile(log);
            ASSERT_TRUE(WaitFor([&] { return silent.Left() == silent.Connections(); }));
            // A TLS layer's last word on the connection the time-out shut down would have come by now.
            std::this_thread::sleep_for(std::chrono::seconds(1));
            EXPECT_EQ(::waitpid(program.GetPid(), nullptr, WNOHANG), 0) << ReadFile(log);
        }
        ASSERT_TRUE(WaitFor([&] { return windowManager.AskWindowToClose(program.GetPid()); })) << ReadFile(log);
        EXPECT_EQ(program.Wait(), 0) << ReadFile(log);
        const std::string text = ReadFile(log);
        if (quit)
        {
            EXPECT_NE(text.find("ended: request cancelled"), std::string::npos) << text;
        }
        EXPECT_NE(text.find("| exit            | notice | Norvane closed.\n"), std::string::npos) << text;
    }
}

TEST(Program, WithoutADisplayStopsAtOnceSayingItNeedsOne)
{
    const juce::File errors = DataRoot().getChildFile("stderr.txt");
    Program program({}, {"DISPLAY"}, errors);

    EXPECT_EQ(program.Wait(), 1);
    EXPECT_NE(ReadFile(errors).find("Norvane needs an X display to show its window, but DISPLAY is not set."),
              std::string::npos)
        << ReadFile(errors);
}

TEST(Program, StartsAndQuitsWithTheShippedConfiguration)
{
    NRV_REQUIRE_DISPLAY();
    nrv::test::WindowManager windowManager;
    Program program;
    ASSERT_TRUE(WaitFor([] { return ResourcesDir().getChildFile("log.conf").existsAsFile(); }));
    ASSERT_TRUE(WaitFor([] { return DataRoot().getChildFile("Velmora/Norvane/tmp/nrvu.pref").existsAsFile(); }));
    // Up, with its window, before the quit request.
    ASSERT_TRUE(WaitFor([&] { return windowManager.FindWindow(program.GetPid()) != 0; }));
    EXPECT_EQ(program.Interrupt(), 0);
    EXPECT_NE(ReadFile(DataRoot().getChildFile("Velmora/Norvane/tmp/nrvu.pref")).find("AUTO_UPDATE_ENABLED"),
              std::string::npos);
}

namespace
{
// What stands at the program's log configuration or settings file before it starts.
struct UnreadableFileCase
{
    const char* name;
    bool settings; // tmp/nrvu.pref; otherwise Resources/log.conf
    std::function<bool(const std::string& path)> make;
    const char* reason;
};

const UnreadableFileCase kUnreadableFiles[] = {
    {"LogConfigurationAPipe", false, [](const std::string& p) { return ::mkfifo(p.c_str(), 0644) == 0; },
     "is not a regular file"},
    {"LogConfigurationALinkToDevZero", false,
     [](const std::string& p) { return ::symlink("/dev/zero", p.c_str()) == 0; }, "is not a regular file"},
    {"LogConfigurationAFolder", false, [](const std::string& p) { return ::mkdir(p.c_str(), 0755) == 0; },
     "is not a regular file"},
    {"LogConfigurationOneByteOverItsBound", false,
     [](const std::string& p) { return nrv::test::MakeSparseFile(p, (64 << 10) + 1); },
     "is too large (larger than 65536 bytes)"},
    // 200 MB of holes: nothing to write, all of it to read.
    {"LogConfigurationOf200MB", false,
     [](const std::string& p)
     {
         WriteFile(juce::File(p), "ExtendedFilename 0\n");
         return ::truncate(p.c_str(), 200 << 20) == 0;
     },
     "is too large (larger than 65536 bytes)"},
    {"SettingsAPipe", true, [](const std::string& p) { return ::mkfifo(p.c_str(), 0644) == 0; }, "not a regular file"},
    {"SettingsALinkToDevZero", true, [](const std::string& p) { return ::symlink("/dev/zero", p.c_str()) == 0; },
     "not a regular file"},
};

void PrintTo(const UnreadableFileCase& c, std::ostream* out)
{
    *out << c.name;
}

class ProgramUnreadableFile : public testing::TestWithParam<UnreadableFileCase>
{
};
} // namespace

// A log configuration or settings file that is a pipe, a device or far too large is refused and
// said, and the window comes as with none: the program neither waits on it nor reads it without end.
// The refusal is said on standard output, where the log goes without a configuration and before it
// is read, and a refused log configuration in a box too; the settings file is set aside as a
// damaged one is.
TEST_P(ProgramUnreadableFile, IsRefusedAndSaidAndTheWindowComes)
{
    NRV_REQUIRE_DISPLAY();
    const UnreadableFileCase& c = GetParam();
    const juce::File settings = DataRoot().getChildFile("Velmora/Norvane/tmp/nrvu.pref");
    const juce::File file = c.settings ? settings : ResourcesDir().getChildFile("log.conf");
    ASSERT_TRUE(file.getParentDirectory().createDirectory().wasOk());
    ASSERT_TRUE(c.make(file.getFullPathName().toStdString()));
    const juce::File output = DataRoot().getChildFile("stdout.txt");
    const std::string outputPath = output.getFullPathName().toStdString();

    nrv::test::WindowManager windowManager;
    // Standard output to a file, the program's path as $0.
    Program program({}, {}, {}, {"/bin/sh", "-c", "exec \"$0\" >'" + outputPath + "'"});
    ASSERT_TRUE(WaitFor([&] { return windowManager.FindWindow(program.GetPid()) != 0; })) << ReadFile(output);

    const std::string path = file.getFullPathName().toStdString();
    if (!c.settings)
    {
        // The box comes once the main window is there, and the window stays once it is answered.
        ASSERT_TRUE(WaitFor([&] { return HasFocus("^Error$"); })) << ReadFile(output);
        juce::Image shot;
        EXPECT_TRUE(CaptureDrawnBox(ShownWindowTitled(program.GetPid(), "Error"), shot));
        SaveShot(shot, juce::String("log-configuration-") + c.name);
        ASSERT_TRUE(PressInBox("^Error$", "Return"));
        ASSERT_TRUE(WaitFor([&] { return ShownWindowTitled(program.GetPid(), "Error").id == 0; }));
        EXPECT_TRUE(Shows("^Norvane( - |$)"));
        EXPECT_EQ(program.Interrupt(), 0);
        const std::string text = ReadFile(output);
        EXPECT_NE(
            text.find("#### The log configuration " + path + " " + c.reason + ": the log keeps its default settings\n"),
            std::string::npos)
            << text;
        return;
    }
    EXPECT_EQ(program.Interrupt(), 0);
    const std::string text = ReadFile(output);
    const auto kept = settings.getParentDirectory().findChildFiles(juce::File::findFiles | juce::File::findDirectories,
                                                                   false, "nrvu.pref.damaged-*");
    ASSERT_EQ(kept.size(), 1) << text;
    EXPECT_NE(text.find("Settings file " + path + " is damaged; kept as " + kept[0].getFileName().toStdString() + " (" +
                        c.reason + ")"),
              std::string::npos)
        << text;
    // A sound settings file took its place.
    EXPECT_NE(ReadFile(settings).find("AUTO_UPDATE_DISABLED"), std::string::npos) << ReadFile(settings);
}

INSTANTIATE_TEST_SUITE_P(Program, ProgramUnreadableFile, testing::ValuesIn(kUnreadableFiles),
                         [](const testing::TestParamInfo<UnreadableFileCase>& info) { return info.param.name; });

// Description files the device list leaves out are said at start, in one box naming the folder,
// each file and why, and in the log; the program runs on with the others.
TEST(Program, DescriptionsLeftOutOfTheDeviceListAreSaidInABoxAtStart)
{
    NRV_REQUIRE_DISPLAY();
    const juce::File log = LogTo("logs/left-out.log", "gui notice\ndescription warning\ninit notice\n");
    const juce::File resources = ResourcesDir();
    const std::string big = R"({"name": "Big"})";
    ASSERT_TRUE(
        resources.getChildFile("Big.json").replaceWithText(big + std::string((256 << 10) + 1 - big.size(), ' ')));
    ASSERT_TRUE(resources.getChildFile("Folder.json").createDirectory().wasOk());
    ASSERT_EQ(::mkfifo(resources.getChildFile("Pipe.json").getFullPathName().toRawUTF8(), 0644), 0);

    nrv::test::WindowManager windowManager;
    Program program;
    ASSERT_TRUE(WaitFor([&] { return HasFocus("^Error$"); })) << ReadFile(log);
    juce::Image shot;
    EXPECT_TRUE(CaptureDrawnBox(ShownWindowTitled(program.GetPid(), "Error"), shot));
    SaveShot(shot, "descriptions-left-out");
    const std::vector<std::string> lines = {"Big.json is too large (larger than 262144 bytes)",
                                            "Folder.json is not a regular file", "Pipe.json is not a regular file"};
    std::string said = "These device descriptions in " + resources.getFullPathName().toStdString() +
                       " are left out of the device list:";
    for (const std::string& line : lines)
        said += " | " + line;
    EXPECT_EQ(LastBoxText(ReadFile(log), "Error"), said);
    for (const std::string& line : lines)
        EXPECT_NE(ReadFile(log).find("| warning | Left out of the device list: " + line + "\n"), std::string::npos)
            << ReadFile(log);
    ASSERT_TRUE(PressInBox("^Error$", "Return"));
    ASSERT_TRUE(WaitFor([&] { return ShownWindowTitled(program.GetPid(), "Error").id == 0; }));
    EXPECT_TRUE(WaitFor([&] { return ReadFile(log).find("Norvane init OK.") != std::string::npos; }));
    EXPECT_EQ(program.Interrupt(), 0);
}

// A device picture past the pictures' bound is not shown, and said in a box when the device shows,
// naming the file and why, and in the log; the device is shown without it.
TEST(Program, ADevicePictureTooLargeIsSaidWhenTheDeviceShows)
{
    NRV_REQUIRE_DISPLAY();
    const juce::File log = LogTo("logs/picture.log", "gui notice\ndescription notice\n");
    const juce::File picture = ResourcesDir().getChildFile("Brask8.png");
    ASSERT_TRUE(nrv::test::MakeSparseFile(picture.getFullPathName().toStdString(), (4 << 20) + 1));

    nrv::test::WindowManager windowManager;
    Program program({"NORVANE_SIMULATED_DEVICES=Brask8", "NORVANE_UPDATE_SERVER="});
    ASSERT_TRUE(WaitFor([&] { return HasFocus("^Error$"); })) << ReadFile(log);
    juce::Image shot;
    EXPECT_TRUE(CaptureDrawnBox(ShownWindowTitled(program.GetPid(), "Error"), shot));
    SaveShot(shot, "device-picture-too-large");
    const std::string line = picture.getFullPathName().toStdString() + " is too large (larger than 4194304 bytes)";
    EXPECT_EQ(LastBoxText(ReadFile(log), "Error"), "This picture of the Brask 8 is not shown: | " + line);
    EXPECT_NE(ReadFile(log).find("| warning | Picture not shown: " + line + "\n"), std::string::npos) << ReadFile(log);
    ASSERT_TRUE(PressInBox("^Error$", "Return"));
    ASSERT_TRUE(WaitFor([&] { return ReadFile(log).find("Update device OK") != std::string::npos; })) << ReadFile(log);
    EXPECT_EQ(program.Interrupt(), 0);
}

TEST(Program, ShowsASimulatedDeviceAndClosesThroughTheWindowsCloseButton)
{
    NRV_REQUIRE_DISPLAY();
    const juce::File log = LogTo("logs/norvane.log", "init notice\nexit notice\ndescription notice\n");
    nrv::test::WindowManager windowManager;
    Program program({"NORVANE_SIMULATED_DEVICES=Brask8", "NORVANE_UPDATE_SERVER="});

    // The selector picks the plugged device and the whole device update runs.
    ASSERT_TRUE(WaitFor([&] { return ReadFile(log).find("Update device OK") != std::string::npos; })) << ReadFile(log);
    ASSERT_TRUE(WaitFor([&] { return windowManager.AskWindowToClose(program.GetPid()); }));
    EXPECT_EQ(program.Wait(), 0);

    const std::string text = ReadFile(log);
    std::size_t at = 0;
    for (const char* line :
         {"| init            | notice | Norvane started.\n",
          "| init            | notice | Panels initialization : OK\n",
          "| init            | notice | Make device view listen to changes in the connected devices : OK\n",
          "| init            | notice | Link controller to view : OK\n",
          "| init            | notice | Panel resize bounds OK.\n", "| init            | notice | Norvane init OK.\n",
          "| description     | notice | Update device Brask 8\n", "| exit            | notice | Norvane closed.\n"})
    {
        const auto found = text.find(line, at);
        ASSERT_NE(found, std::string::npos) << "missing or out of order: " << line << "\n" << text;
        at = found;
    }
    EXPECT_TRUE(EndsWithTheEngine(text));

    // The user guide of the Help menu was installed beside the descriptions, when it was built.
    const juce::File shippedGuide =
        juce::File(NRV_PROGRAM_PATH).getSiblingFile("resources").getChildFile("User_Guide.pdf");
    if (shippedGuide.existsAsFile())
    {
        EXPECT_TRUE(ResourcesDir().getChildFile("User_Guide.pdf").existsAsFile());
    }
}

// Each shipped device of the maker's protocol, simulated, finishes its selection: the reads of
// its device settings are answered, so no time-out and no error window stop the update.
TEST(Program, SimulatedDevicesOfTheMakersProtocolFinishTheirSelection)
{
    NRV_REQUIRE_DISPLAY();
    for (const char* name : {"TorranPad", "Kestrel49", "Stepra"})
    {
        SCOPED_TRACE(name);
        const juce::File log = LogTo(juce::String("logs/") + name + ".log", "description notice\nmidi notice\n");
        Program program({std::string("NORVANE_SIMULATED_DEVICES=") + name, "NORVANE_UPDATE_SERVER="});

        ASSERT_TRUE(WaitFor([&] { return ReadFile(log).find("Update device OK") != std::string::npos; }))
            << ReadFile(log);
        EXPECT_EQ(program.Interrupt(), 0);
        const std::string text = ReadFile(log);
        EXPECT_NE(text.find("| midi            | notice | Recall Memory #0 in "), std::string::npos) << text;
        EXPECT_EQ(text.find("Timeout on"), std::string::npos) << text;
    }
}

// The simulated synthesizer opens in the librarian: it connects, every setting is read once, a
// knob dragged with the real pointer sends its value, and an interrupt still ends the program
// cleanly.
TEST(Program, SimulatedSynthesizerConnectsThroughTheLibrarianTakesAKnobDragAndQuitsOnInterrupt)
{
    NRV_REQUIRE_DISPLAY();
    const juce::File log = LogTo("logs/librarian.log", "description notice\nmidi notice\ngui notice\n");
    nrv::test::WindowManager windowManager;
    Program program({"NORVANE_SIMULATED_DEVICES=Quandor", "NORVANE_UPDATE_SERVER="});

    ASSERT_TRUE(WaitFor([&] { return ReadFile(log).find("[CONNECTION STATUS CHANGED] 11") != std::string::npos; }))
        << ReadFile(log);
    const std::string connected = ReadFile(log);
    EXPECT_NE(connected.find("| description     | notice | Update device Quandor\n"), std::string::npos) << connected;
    // One read per setting of the synthesizer, then the information of its presets.
    EXPECT_EQ(Count(connected, "[From FW] "), kQuandorSettings) << connected;
    EXPECT_EQ(Count(connected, "Read the information of 256 presets from the synthesizer"), 1) << connected;

    // The gate threshold knob, in the window's librarian layout: below the menu bar (24), the centre
    // panel (at 228, 6), the settings group (at 20, 50) and the knob (at 40, 110, 40 x 40).
    constexpr int kKnobX = 228 + 20 + 40 + 20;
    constexpr int kKnobY = 24 + 6 + 50 + 110 + 20;
    const auto sent = [&]
    {
        const std::string text = ReadFile(log);
        return text.find("[To FW] TorvikAudioGateThreshold") != std::string::npos;
    };
    // A drag that comes before the window takes input is lost: it is repeated until the value went.
    const auto drag = [&]
    {
        const unsigned long window = windowManager.FindWindow(program.GetPid());
        return window != 0 && DragWithXdotool(window, kKnobX, kKnobY, -40);
    };
    ASSERT_TRUE(RepeatUntil(drag, sent)) << "the knob was not reached\n" << ReadFile(log);
    EXPECT_EQ(program.Interrupt(), 0);

    const std::string text = ReadFile(log);
    const auto toDevice = text.find("[To FW] TorvikAudioGateThreshold");
    ASSERT_NE(toDevice, std::string::npos) << text;
    EXPECT_NE(text.find("| midi            | notice | [Out] ", toDevice), std::string::npos) << text;
    EXPECT_TRUE(EndsWithTheEngine(text));
}

// The program knows every element of the UI library: the synthesizer's view, given the dialogs and a
// preset browser element beside its own, builds and connects as the shipped one does.
TEST(Program, BuildsAViewWithTheDialogsAndThePresetBrowsersElements)
{
    NRV_REQUIRE_DISPLAY();
    const juce::File log = LogTo("logs/elements.log", "description notice\nmidi notice\ngui notice\n");
    // Files already in the product's resources stay: this description replaces the shipped one.
    std::string view =
        juce::File(std::string(NRV_RESOURCES_DIR) + "/okvar/QuandorRodaru_gui.xml").loadFileAsString().toStdString();
    const std::string components = "<components x=\"0\" y=\"0\" w=\"1020\" h=\"700\" bg-color=\"ff1c1f25\">";
    const auto at = view.find(components);
    ASSERT_NE(at, std::string::npos);
    view.insert(at + components.size(),
                R"(<dialog title="ElementsDialog" x="0" y="0" w="10" h="10" window-title="Dialog" hide="1"/>
                   <okcanceldialog title="ElementsName" x="0" y="0" w="10" h="10" window-title="Name" hide="1"/>
                   <smartsearchbar title="ElementsSearch" x="0" y="0" w="10" h="10" hide="1"/>)");
    ResourcesDir().getChildFile("okvar").createDirectory();
    WriteFile(ResourcesDir().getChildFile("okvar/QuandorRodaru_gui.xml"), view);

    nrv::test::WindowManager windowManager;
    Program program({"NORVANE_SIMULATED_DEVICES=Quandor", "NORVANE_UPDATE_SERVER="});
    ASSERT_TRUE(WaitFor([&] { return ReadFile(log).find("[CONNECTION STATUS CHANGED] 11") != std::string::npos; }))
        << ReadFile(log);
    EXPECT_EQ(program.Interrupt(), 0);
    const std::string text = ReadFile(log);
    EXPECT_EQ(text.find("Node not existing"), std::string::npos) << text;
    EXPECT_EQ(text.find("Error on parse file"), std::string::npos) << text;
    for (const char* title : {"ElementsDialog", "ElementsName", "ElementsSearch"})
        EXPECT_NE(text.find(std::string("attribute = ") + title), std::string::npos) << title;
}

// Without any device the user picks the Quandor in the selector: no synthesizer answers its
// librarian, which says so.
TEST(Program, TheQuandorPickedWithoutItsSynthesizerShowsThatNoneAnswered)
{
    NRV_REQUIRE_DISPLAY();
    const juce::File log = LogTo("logs/alone.log", "description notice\nmidi notice\n");
    nrv::test::WindowManager windowManager;
    Program program({"NORVANE_UPDATE_SERVER="});
    // Nothing is connected: the selector takes its first entry, which is not the Quandor.
    ASSERT_TRUE(WaitFor([&] { return ReadFile(log).find("Update device OK") != std::string::npos; })) << ReadFile(log);
    ASSERT_EQ(ReadFile(log).find("Update device Quandor"), std::string::npos) << ReadFile(log);

    // Entry after entry down to the Quandor; a step that comes before the window takes input is
    // lost and repeated.
    const auto picked = [&] { return ReadFile(log).find("Update device Quandor") != std::string::npos; };
    for (int step = 0; step < 12 && !picked(); ++step)
    {
        // The next entry once the last pick has been taken up.
        const std::size_t updates = Count(ReadFile(log), "Update device OK");
        const auto pick = [&] { return PickDeviceWithXdotool(program.GetPid()); };
        ASSERT_TRUE(RepeatUntil(pick, [&] { return Count(ReadFile(log), "Update device OK") > updates; }))
            << ReadFile(log);
    }
    ASSERT_TRUE(picked()) << ReadFile(log);

    ASSERT_TRUE(WaitFor([&] { return ReadFile(log).find("[CONNECTION STATUS CHANGED] 12") != std::string::npos; }))
        << ReadFile(log);
    EXPECT_EQ(program.Interrupt(), 0);
    const std::string text = ReadFile(log);
    EXPECT_EQ(text.find("[CONNECTION STATUS CHANGED] 11"), std::string::npos) << text;
    EXPECT_TRUE(EndsWithTheEngine(text));
}

// The drum controller, simulated for the running program, takes a template: Store To sends the
// whole template and the device acknowledges every frame.
TEST(Program, SimulatedDrumControllerTakesATemplateStoredFromTheWindow)
{
    NRV_REQUIRE_DISPLAY();
    const juce::File log = LogTo("logs/norvane.log", "description notice\nmidi info\n");
    nrv::test::WindowManager windowManager;
    Program program({"NORVANE_SIMULATED_DEVICES=Brask8", "NORVANE_UPDATE_SERVER="});
    ASSERT_TRUE(WaitFor([&] { return ReadFile(log).find("Update device OK") != std::string::npos; })) << ReadFile(log);

    // The Store To button under the device's memories, in the window's first layout: below the
    // menu bar (24), the column (at 4, 6), the device group and its separator (105), the memory
    // tree (31 + 90) and a gap (4); the button is 98 x 26.
    constexpr int kStoreX = 4 + 8 + 49;
    constexpr int kStoreY = 24 + 6 + 105 + 31 + 90 + 4 + 13;
    // The log reaches its file as it is written: the store has begun once its line is there.
    const std::string storeLine = "| midi            | notice | Store Memory #0 in Brask 8\n";
    const auto storeBegun = [&] { return ReadFile(log).find(storeLine) != std::string::npos; };
    // A click that comes before the window takes input is lost: it is repeated until the store
    // has begun (while it runs the views take no clicks).
    ASSERT_TRUE(
        RepeatUntil([&] { return windowManager.ClickInWindow(program.GetPid(), kStoreX, kStoreY); }, storeBegun))
        << "Store To was not reached\n"
        << ReadFile(log);
    // The quit request waits for the transfer, which runs to its end first.
    EXPECT_EQ(program.Interrupt(), 0);

    const std::string text = ReadFile(log);
    const auto store = text.find(storeLine);
    ASSERT_NE(store, std::string::npos) << text;
    EXPECT_EQ(text.find("Store Memory #", store + storeLine.size()), std::string::npos) << "stored twice\n" << text;
    EXPECT_NE(text.find("| midi            | info   | Template transfer: 188 frames sent and acknowledged\n", store),
              std::string::npos)
        << text;
    EXPECT_EQ(text.find("not acknowledged"), std::string::npos) << text;
}

// Save As chosen in the menu bar opens the new template's name editor, and what the user types
// next goes into it, not into the field clicked before: Return renames the template on disk.
TEST(Program, TheNameTypedAfterSaveAsFromTheMenuRenamesTheNewTemplate)
{
    NRV_REQUIRE_DISPLAY();
    const juce::File log = LogTo("logs/saveas.log", "description notice\ntiming notice\n");
    nrv::test::WindowManager windowManager;
    Program program({"NORVANE_SIMULATED_DEVICES=TorranPad", "NORVANE_UPDATE_SERVER="});
    ASSERT_TRUE(WaitFor([&] { return ReadFile(log).find("Update device OK") != std::string::npos; })) << ReadFile(log);

    const int pid = program.GetPid();
    // In the window's first layout: a click on the centre panel (which gives a field the focus),
    // then File (at 24, 12 under the window's top) and, once its menu shows, its Save As... entry
    // (at 60, 88). A click that comes before the window takes input is lost: the whole is asked
    // again until the template is there.
    const auto chooseSaveAs = [&]
    {
        if (!windowManager.ClickInWindow(pid, 500, 300) || !windowManager.ClickInWindow(pid, 24, 12))
            return false;
        if (!nrv::test::WaitUntil([&] { return windowManager.CountWindows(pid) > 1; }, std::chrono::seconds(10)))
            return true;
        // A JUCE menu takes no click in its first 250 ms.
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        return windowManager.ClickInWindow(pid, 60, 88);
    };
    ASSERT_TRUE(RepeatUntil(chooseSaveAs, [&] { return UserTemplates() == 1; })) << "Save As was not reached\n"
                                                                                 << ReadFile(log);
    // Keys typed before the editor shows go elsewhere, for the user as for the test.
    ASSERT_TRUE(WaitFor([&] { return ReadFile(log).find("Name editor shown") != std::string::npos; }))
        << ReadFile(log);

    ASSERT_TRUE(RunXdotool({"type", "--delay", "50", "Stage"}));
    ASSERT_TRUE(RunXdotool({"key", "Return"}));
    EXPECT_TRUE(WaitFor([&] { return TorranTemplates().getChildFile("Stage.trnpad").existsAsFile(); }))
        << TorranTemplates().findChildFiles(juce::File::findFiles, false, "*.trnpad")[0].getFileName();
    EXPECT_EQ(UserTemplates(), 1);
    EXPECT_EQ(program.Interrupt(), 0);
}
