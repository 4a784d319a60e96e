#include "platform/Modal.h"
#include "platform/OwnedWindow.h"
#include "platform/ScriptedModal.h"
#include "platform/Shell.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/Wait.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

using nrv::platform::FileRequest;
using nrv::platform::ScriptedModal;

namespace
{
juce::PopupMenu MakeMenu()
{
    juce::PopupMenu menu;
    menu.addItem(1, "Copy to all");
    menu.addItem(2, "Paste", false);
    menu.addSeparator();
    juce::PopupMenu sub;
    sub.addItem(7, "Memory 7");
    menu.addSubMenu("Memories", sub);
    return menu;
}
} // namespace

TEST(ScriptedModal, MenusAnsweredByIdOrTextAndRecorded)
{
    ScriptedModal modal;
    modal.ChooseMenuItem("Memory 7");
    modal.ChooseMenuItem(1);
    modal.DismissMenu();
    modal.ChooseMenuItem("Paste");
    auto& seam = static_cast<nrv::platform::IModal&>(modal);
    EXPECT_EQ(seam.ShowMenu(MakeMenu(), {}), 7);
    EXPECT_EQ(seam.ShowMenu(MakeMenu(), {}), 1);
    EXPECT_EQ(seam.ShowMenu(MakeMenu(), {}), 0);
    EXPECT_EQ(seam.ShowMenu(MakeMenu(), {}), 0) << "a disabled item cannot be chosen";

    EXPECT_EQ(modal.Records().front().items, juce::StringArray("Copy to all", "Paste", "Memory 7"));
    EXPECT_EQ(modal.Records().front().enabled, juce::Array<bool>(true, false, true));
    ASSERT_EQ(modal.Problems().size(), 1);
    EXPECT_TRUE(modal.Problems()[0].contains("disabled"));
}

TEST(ScriptedModal, AsynchronousCallbacksRunOnlyWhenDelivered)
{
    ScriptedModal modal;
    auto& seam = static_cast<nrv::platform::IModal&>(modal);
    const juce::File chosen("/tmp/some template.nvt");
    modal.ChooseMenuItem(1);
    modal.PressButton("Yes");
    modal.ChooseFiles({chosen});

    std::vector<juce::String> order;
    seam.ShowMenuAsync(MakeMenu(), {}, [&](int result) {
        order.push_back("menu " + juce::String(result));
        // A callback may ask again; its answer comes in the same delivery.
        seam.ChooseFilesAsync({"Import", {}, "*.nvt"}, [&](const juce::Array<juce::File>& files) {
            order.push_back("files " + files[0].getFileName());
        });
    });
    auto window = std::make_unique<juce::AlertWindow>("Question", "Go on?", juce::MessageBoxIconType::NoIcon);
    window->addButton("Yes", 5);
    window->addButton("No", 6);
    seam.ShowAlertAsync(std::move(window), [&](int result) { order.push_back("alert " + juce::String(result)); });

    EXPECT_TRUE(order.empty());
    EXPECT_EQ(modal.PendingCount(), 2);
    modal.DeliverPending();
    EXPECT_EQ(order, (std::vector<juce::String>{"menu 1", "alert 5", "files some template.nvt"}));
    EXPECT_EQ(modal.Records()[1].items, juce::StringArray("Yes", "No"));
    EXPECT_TRUE(modal.Records()[1].async);
    EXPECT_EQ(modal.Records()[2].text, "*.nvt");
    EXPECT_TRUE(modal.Problems().isEmpty()) << modal.Problems().joinIntoString("\n");
}

TEST(ScriptedModal, MissingOrMisfittingAnswersAreDismissalsAndProblems)
{
    ScriptedModal modal;
    auto& seam = static_cast<nrv::platform::IModal&>(modal);
    EXPECT_TRUE(seam.ChooseFiles({"Export", {}, "*"}).isEmpty());

    modal.ChooseFiles({juce::File("/tmp/a")});
    juce::AlertWindow window("Question", "Go on?", juce::MessageBoxIconType::NoIcon);
    window.addButton("Yes", 5);
    window.addButton("No", 6, juce::KeyPress(juce::KeyPress::escapeKey));
    EXPECT_EQ(seam.RunAlert(window), 6) << "dismissed as Escape would";
    EXPECT_EQ(modal.UnusedAnswers(), 1) << "the file answer waits for its chooser";
    EXPECT_EQ(seam.ChooseFiles({"Export", {}, "*"}).size(), 1);

    modal.PressButton("Maybe");
    EXPECT_EQ(seam.RunAlert(window), 6);
    EXPECT_EQ(modal.Problems().size(), 3);
}

// A described box is answered as its window would be, and recorded the same way.
TEST(ScriptedModal, DescribedBoxesAreAnsweredLikeTheirWindows)
{
    ScriptedModal modal;
    nrv::platform::IModal& seam = modal;
    const nrv::platform::MessageBoxRequest ask{"Export", "Replace it?", juce::MessageBoxIconType::WarningIcon,
                                               juce::StringArray{"OK", "Cancel"}, juce::Array<int>{1, 0}};
    const nrv::platform::MessageBoxRequest tell{"Import", "Import failed", juce::MessageBoxIconType::WarningIcon,
                                                juce::StringArray{"OK"}, juce::Array<int>{1}};
    modal.PressButton("OK");
    modal.PressKey(juce::KeyPress(juce::KeyPress::escapeKey));
    modal.PressKey(juce::KeyPress(juce::KeyPress::returnKey));
    modal.PressButton("Later");
    EXPECT_EQ(seam.RunMessageBox(ask), 1);
    EXPECT_EQ(seam.RunMessageBox(ask), 0);
    EXPECT_EQ(seam.RunMessageBox(tell), 1);
    EXPECT_EQ(seam.RunMessageBox(ask), 0) << "no such button: dismissed";
    ASSERT_EQ(modal.Records().size(), 4u);
    EXPECT_EQ(modal.Records()[0].kind, ScriptedModal::Kind::Alert);
    EXPECT_EQ(modal.Records()[0].title, "Export");
    EXPECT_EQ(modal.Records()[0].text, "Replace it?");
    EXPECT_EQ(modal.Records()[0].items, (juce::StringArray{"OK", "Cancel"}));
    EXPECT_EQ(modal.Problems(), juce::StringArray{"the alert \"Export\" has no button \"Later\""});
}

TEST(ScriptedModal, FormAnswersWaitForTheirForm)
{
    ScriptedModal modal;
    modal.TypeText("name", "x");
    modal.SetToggle("loop", true);
    juce::AlertWindow window("Question", "Go on?", juce::MessageBoxIconType::NoIcon);
    window.addButton("Yes", 5);
    EXPECT_EQ(static_cast<nrv::platform::IModal&>(modal).RunAlert(window), 0);
    EXPECT_EQ(modal.UnusedAnswers(), 2);
    EXPECT_TRUE(modal.Problems()[0].contains("does not fit")) << modal.Problems()[0];
}

TEST(JuceModal, AsynchronousAlertAndMenuReportThroughTheirCallbacks)
{
    nrv::platform::JuceModal modal;
    int alertResult = -1;
    auto window = std::make_unique<juce::AlertWindow>("Question", "Go on?", juce::MessageBoxIconType::NoIcon);
    window->addButton("Yes", 5, juce::KeyPress(juce::KeyPress::returnKey));
    modal.ShowAlertAsync(std::move(window), [&](int result) { alertResult = result; });
    ASSERT_TRUE(nrv::test::PumpUntil([] { return juce::Component::getCurrentlyModalComponent() != nullptr; }));
    auto* shown = juce::Component::getCurrentlyModalComponent();
    ASSERT_NE(shown, nullptr);
    ASSERT_NE(shown->getPeer(), nullptr);
    shown->getPeer()->handleKeyPress(juce::KeyPress(juce::KeyPress::returnKey));
    EXPECT_TRUE(nrv::test::PumpUntil([&] { return alertResult >= 0; }));
    EXPECT_EQ(alertResult, 5);

    int menuResult = -1;
    modal.ShowMenuAsync(MakeMenu(), {}, [&](int result) { menuResult = result; });
    ASSERT_TRUE(nrv::test::PumpUntil([] { return juce::Component::getCurrentlyModalComponent() != nullptr; }));
    juce::PopupMenu::dismissAllActiveMenus();
    EXPECT_TRUE(nrv::test::PumpUntil([&] { return menuResult >= 0; }));
    EXPECT_EQ(menuResult, 0);
}

// Runs JUCE's own chooser for `request` and, once its list shows the folder, `act` on the
// chooser's box and list; closes the box if it is still open. The files chosen.
// The folder is read and the list shows all of it: it takes in what was read by a message of its
// own, so its rows can lag the reading.
static bool ShowsTheFolder(juce::FileListComponent& list)
{
    if (list.directoryContentsList.isStillLoading())
        return false;
    const int last = list.directoryContentsList.getNumFiles() - 1;
    const juce::Point<int> centre = list.getRowPosition(last, true).getCentre();
    return last < 0 || list.getRowContainingPosition(centre.x, centre.y) == last;
}

juce::Array<juce::File> RunOwnChooser(const FileRequest& request,
                                      const std::function<void(juce::Component&, juce::FileListComponent&)>& act)
{
    struct Driver : juce::Timer
    {
        std::function<void(juce::Component&, juce::FileListComponent&)> act;
        bool acted = false;
        // `act` pumps the message loop itself, which calls this timer again meanwhile: it must not
        // then close the box it is still acting on.
        bool acting = false;
        juce::Time giveUp = juce::Time::getCurrentTime() + juce::RelativeTime::milliseconds(nrv::test::kPatienceMs);

        static juce::FileListComponent* ListIn(juce::Component& component)
        {
            for (juce::Component* child : component.getChildren())
            {
                if (auto* list = dynamic_cast<juce::FileListComponent*>(child))
                    return list;
                if (auto* list = ListIn(*child))
                    return list;
            }
            return nullptr;
        }

        void timerCallback() override
        {
            juce::Component* box = juce::Component::getCurrentlyModalComponent();
            if (box == nullptr || acting)
                return;
            juce::FileListComponent* list = ListIn(*box);
            if (!acted && list != nullptr && ShowsTheFolder(*list))
            {
                acted = true;
                acting = true;
                act(*box, *list);
                acting = false;
            }
            else if (acted || juce::Time::getCurrentTime() > giveUp)
                box->exitModalState(0);
        }
    } driver;
    driver.act = act;
    driver.startTimer(20);
    nrv::platform::JuceModal modal;
    const juce::Array<juce::File> chosen = modal.ChooseFiles(request);
    driver.stopTimer();
    return chosen;
}

// Gives `component` the keyboard focus as a click on it does, once its window has the display's
// focus, which the window manager gives it in the program (the test's display has none).
bool FocusAsAClickDoes(juce::Component& component)
{
    juce::ComponentPeer* peer = component.getPeer();
    if (peer == nullptr || !nrv::test::PumpUntil(
                               [&]
                               {
                                   peer->grabFocus();
                                   return peer->isFocused();
                               }))
        return false;
    component.grabKeyboardFocus();
    return component.hasKeyboardFocus(false);
}

juce::File ShownFolder(const std::vector<std::string>& names)
{
    const juce::File folder = nrv::test::DataRoot().getChildFile("choose");
    folder.createDirectory();
    for (const std::string& name : names)
        folder.getChildFile(name).replaceWithText(name);
    return folder;
}

// JUCE's own chooser, given no pattern, lists every file of its folder, as juce::FileChooser reads
// no pattern as "*".
TEST(JuceModal, TheOwnChooserWithoutAPatternListsEveryFile)
{
    if (std::getenv("DISPLAY") == nullptr)
        GTEST_SKIP() << "needs an X display (the test command runs under Xvfb)";
    if (juce::FileChooser::isPlatformDialogAvailable())
        GTEST_SKIP() << "the platform's chooser is shown";
    const juce::File folder = ShownFolder({"firmware.bin", "notes.txt"});
    int listed = -1;
    const auto count = [&](juce::Component&, juce::FileListComponent& list)
    { listed = list.directoryContentsList.getNumFiles(); };
    EXPECT_TRUE(RunOwnChooser({"Firmware", folder, ""}, count).isEmpty());
    EXPECT_EQ(listed, 2);
}

// The boxes and the chooser are centred over the main window, wherever it is on the screen, and a
// box asked over another modal window over that one; never over the screen's centre.
TEST(JuceModal, BoxesAndTheChooserAreCentredOverTheirOwner)
{
    if (std::getenv("DISPLAY") == nullptr)
        GTEST_SKIP() << "needs an X display (the test command runs under Xvfb)";
    juce::DocumentWindow main("Main", juce::Colours::grey, 0, true);
    main.setBounds(10, 40, 700, 500);
    main.setVisible(true);
    nrv::platform::SetMainWindow(&main);
    const juce::Point<int> centre = main.getScreenBounds().getCentre();
    nrv::platform::JuceModal modal;

    // The centre of the modal window shown, taken from the event loop, which then closes it.
    const auto centreShown = [&](const std::function<void()>& show)
    {
        juce::Point<int> shownCentre;
        struct Closer : juce::Timer
        {
            juce::Point<int>* seen = nullptr;
            void timerCallback() override
            {
                if (juce::Component* shown = juce::Component::getCurrentlyModalComponent(); shown != nullptr)
                {
                    stopTimer();
                    *seen = shown->getScreenBounds().getCentre();
                    shown->exitModalState(0);
                }
            }
        } closer;
        closer.seen = &shownCentre;
        closer.startTimer(20);
        show();
        closer.stopTimer();
        return shownCentre;
    };

    juce::AlertWindow box("Question", "Go on?", juce::MessageBoxIconType::NoIcon);
    box.addButton("Yes", 1);
    EXPECT_EQ(centreShown([&] { modal.RunAlert(box); }), centre);
    if (!juce::FileChooser::isPlatformDialogAvailable())
    {
        EXPECT_EQ(centreShown([&] { modal.ChooseFiles({"Firmware", nrv::test::DataRoot(), ""}); }), centre);
    }

    // Over a dialog that is modal, the question is the dialog's.
    juce::DocumentWindow dialog("Dialog", juce::Colours::grey, 0, true);
    dialog.setBounds(900, 600, 400, 300);
    dialog.setVisible(true);
    dialog.enterModalState(false);
    juce::AlertWindow question("Question", "Replace it?", juce::MessageBoxIconType::NoIcon);
    question.addButton("Yes", 1);
    EXPECT_EQ(centreShown([&] { modal.RunAlert(question); }), dialog.getScreenBounds().getCentre());
    dialog.exitModalState(0);
    nrv::platform::SetMainWindow(nullptr);
}

// Where several files may be chosen, the files selected in the list are chosen, all of them, with
// the file box that takes a typed path.
TEST(JuceModal, TheOwnChooserGivesEveryFileSelected)
{
    if (std::getenv("DISPLAY") == nullptr)
        GTEST_SKIP() << "needs an X display (the test command runs under Xvfb)";
    if (juce::FileChooser::isPlatformDialogAvailable())
        GTEST_SKIP() << "the platform's chooser is shown";
    const juce::File folder = ShownFolder({"a.nvt", "b.nvt"});
    FileRequest request{"Import", folder, "*.nvt"};
    request.flags |= juce::FileBrowserComponent::canSelectMultipleItems;
    const auto selectBoth = [](juce::Component& box, juce::FileListComponent& list)
    {
        // As a click in the list, which takes the focus from the file box.
        ASSERT_TRUE(FocusAsAClickDoes(list));
        // The browser reads its folder again once the program has come to the front, as the focus
        // may just have made it: the rows are selected in the list as read again, and Open runs
        // at once (a posted click could come after another reading, which empties the list).
        ASSERT_TRUE(nrv::test::PumpUntil([&] { return ShowsTheFolder(list); }));
        list.selectRangeOfRows(0, 1);
        juce::Button* open = nullptr;
        std::function<void(juce::Component&)> find = [&](juce::Component& component)
        {
            for (juce::Component* child : component.getChildren())
            {
                if (auto* button = dynamic_cast<juce::Button*>(child);
                    button != nullptr && button->getButtonText() == "Open")
                    open = button;
                find(*child);
            }
        };
        find(box);
        ASSERT_TRUE(open != nullptr && open->onClick);
        open->onClick();
    };
    const juce::Array<juce::File> chosen = RunOwnChooser(request, selectBoth);
    ASSERT_EQ(chosen.size(), 2);
    EXPECT_EQ(chosen[0], folder.getChildFile("a.nvt"));
    EXPECT_EQ(chosen[1], folder.getChildFile("b.nvt"));
}

// A folder whose names are not UTF-8 (a lone continuation byte, a cut sequence, an overlong one)
// beside a good file: the chooser lists each name with U+FFFD for each piece it could not read
// (JUCE copied such a name past the text it had measured, and read an overlong "/" as a folder's
// end). That text names no file: opened in the list, it is
// refused with a box naming it, and the chooser stays for the good file, which is chosen.
TEST(JuceModal, TheOwnChooserShowsUnreadableNamesReplacedAndRefusesThem)
{
    if (std::getenv("DISPLAY") == nullptr)
        GTEST_SKIP() << "needs an X display (the test command runs under Xvfb)";
    if (juce::FileChooser::isPlatformDialogAvailable())
        GTEST_SKIP() << "the platform's chooser is shown";
    const juce::File folder = ShownFolder({"good.nvt"});
    for (const char* name : {"a\x80"
                             "tail-copied-whole.nvt",
                             "b\xC3.nvt", "c\xC0\xAF.nvt"})
        std::ofstream(folder.getFullPathName().toStdString() + "/" + name) << name;
    const juce::String r = juce::String::charToString(0xFFFD);
    juce::StringArray listed;
    juce::String refusal;
    bool stayed = false;
    const auto chooseEach = [&](juce::Component& box, juce::FileListComponent& list)
    {
        for (int i = 0; i < list.directoryContentsList.getNumFiles(); ++i)
            listed.add(list.directoryContentsList.getFile(i).getFileName());
        const auto choose = [&](const juce::String& name)
        {
            ASSERT_TRUE(listed.contains(name)) << name;
            // Return in the list opens the file, as a double click does.
            list.selectRowsBasedOnModifierKeys(listed.indexOf(name), {}, false);
            list.keyPressed(juce::KeyPress(juce::KeyPress::returnKey));
        };
        ASSERT_TRUE(FocusAsAClickDoes(list));
        choose("c" + r + r + ".nvt");
        ASSERT_TRUE(nrv::test::PumpUntil(
            [&]
            {
                juce::Component* shown = juce::Component::getCurrentlyModalComponent();
                return shown != nullptr && shown != &box;
            }));
        juce::Component* shown = juce::Component::getCurrentlyModalComponent();
        refusal = shown->getName();
        shown->exitModalState(0);
        stayed = nrv::test::PumpUntil([&] { return juce::Component::getCurrentlyModalComponent() == &box; });
        ASSERT_TRUE(stayed);
        choose("good.nvt");
        // The box takes the file by a message of its own; the driver closes a box still open.
        EXPECT_TRUE(nrv::test::PumpUntil([&] { return juce::Component::getCurrentlyModalComponent() != &box; }));
    };
    FileRequest request{"Import", folder, "*.nvt"};
    request.flags |= juce::FileBrowserComponent::canSelectMultipleItems;
    const juce::Array<juce::File> chosen = RunOwnChooser(request, chooseEach);
    listed.sort(false);
    EXPECT_EQ(listed.joinIntoString("|"),
              ("a" + r + "tail-copied-whole.nvt|b" + r + ".nvt|c" + r + r + ".nvt|good.nvt"));
    EXPECT_EQ(refusal, "Unreadable name: c" + r + r + ".nvt");
    EXPECT_TRUE(stayed);
    EXPECT_EQ(chosen, juce::Array<juce::File>(folder.getChildFile("good.nvt")));
}

TEST(Shell, OnlyWebAndMailAddressesAreOpened)
{
    const struct
    {
        const char* url;
        bool openable;
    } cases[] = {
        {"https://example.com/help", true},
        {"HTTP://example.com", true},
        {"mailto:support@example.com", true},
        {"https://", false},
        {"file:///etc/passwd", false},
        {"javascript:alert(1)", false},
        {"--help", false},
        {"example.com", false},
        {"https://example.com/\nsecond", false},
        {"", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(nrv::platform::IsOpenableUrl(c.url), c.openable) << c.url;

    nrv::platform::RecordingShell shell;
    EXPECT_TRUE(shell.OpenUrl("https://example.com"));
    EXPECT_FALSE(shell.OpenUrl("javascript:alert(1)"));
    EXPECT_TRUE(shell.OpenFile(juce::File("/tmp/User_Guide.pdf")));
    EXPECT_EQ(shell.Opened(), juce::StringArray("url:https://example.com", "url:javascript:alert(1)",
                                                "file:/tmp/User_Guide.pdf"));
}

TEST(Shell, XdgOpenGetsTheTargetAsOneUninterpretedArgument)
{
    // A stand-in xdg-open that writes its arguments, one per line, where the test can read them.
    const juce::File folder = juce::File::createTempFile("");
    folder.createDirectory();
    const juce::File record = folder.getChildFile("arguments.txt");
    const juce::File fake = folder.getChildFile("xdg-open");
    fake.replaceWithText("#!/bin/sh\nprintf '%s\\n' \"$#\" \"$@\" > \"" + record.getFullPathName() + ".part\"\nmv \"" +
                         record.getFullPathName() + ".part\" \"" + record.getFullPathName() + "\"\n",
                         false, false, "\n");
    fake.setExecutePermission(true);

    const auto openedWith = [&](const std::function<bool()>& open) {
        record.deleteFile();
        EXPECT_TRUE(open());
        EXPECT_TRUE(nrv::test::WaitUntil([&] { return record.existsAsFile(); }));
        return record.loadFileAsString();
    };

    EXPECT_EQ(nrv::platform::XdgShell().UrlCommand("https://example.com"),
              (std::vector<std::string>{"xdg-open", "https://example.com"}));
    nrv::platform::XdgShell shell(fake.getFullPathName().toStdString());
    const juce::File manual = folder.getChildFile("User Guide; $(touch pwned).pdf");
    manual.create();
    EXPECT_EQ(openedWith([&] { return shell.OpenFile(manual); }), "1\n" + manual.getFullPathName() + "\n");
    const juce::String url = "https://example.com/a b?x=`id`&y=$HOME";
    EXPECT_EQ(openedWith([&] { return shell.OpenUrl(url); }), "1\n" + url + "\n");
    EXPECT_FALSE(folder.getChildFile("pwned").exists());

    EXPECT_FALSE(shell.OpenFile(folder.getChildFile("missing.pdf")));
    EXPECT_FALSE(shell.OpenUrl("-h"));
    EXPECT_FALSE(nrv::platform::XdgShell("/no/such/program").OpenUrl("https://example.com"));

    folder.deleteRecursively();
}

// JUCE's own chooser reads its folder again when the program is brought back to the front. The
// user has clicked a file; a file put beside it since, whose name sorts above it, moves it down a
// row as the list is read again: the highlight moves with it, and stays on the file the box names.
TEST(JuceModal, TheOwnChoosersHighlightStaysOnTheFileItsBoxNames)
{
    if (std::getenv("DISPLAY") == nullptr)
        GTEST_SKIP() << "needs an X display (the test command runs under Xvfb)";
    if (juce::FileChooser::isPlatformDialogAvailable())
        GTEST_SKIP() << "the platform's chooser is shown";
    const juce::File folder = ShownFolder({"a.nvt", "b.nvt", "c.nvt"});
    juce::String named, highlighted;
    const auto clickThenReadAgain = [&](juce::Component&, juce::FileListComponent& list)
    {
        // The click, on a row the list shows (it takes in the folder read by a message of its own):
        // the list takes the focus and the row.
        const juce::Point<int> second = list.getRowPosition(1, true).getCentre();
        ASSERT_TRUE(nrv::test::PumpUntil([&] { return list.getRowContainingPosition(second.x, second.y) == 1; }));
        ASSERT_TRUE(FocusAsAClickDoes(list));
        list.selectRowsBasedOnModifierKeys(1, {}, false);
        ASSERT_EQ(list.getSelectedFile(0).getFileName(), "b.nvt");
        folder.getChildFile("a0.nvt").replaceWithText("a0");
        list.directoryContentsList.refresh();
        nrv::test::PumpUntil(
            [&]
            {
                // Read again, and the changes the list has sent taken.
                if (list.directoryContentsList.isStillLoading() || list.directoryContentsList.getNumFiles() != 4)
                    return false;
                highlighted = list.getSelectedFile(0).getFileName();
                return highlighted == "b.nvt";
            });
        for (juce::Component* child : list.getParentComponent()->getChildren())
            if (auto* box = dynamic_cast<juce::TextEditor*>(child))
                named = box->getText();
    };
    RunOwnChooser({"Import", folder, "*.nvt"}, clickThenReadAgain);
    EXPECT_EQ(named, "b.nvt");
    EXPECT_EQ(highlighted, "b.nvt");
}

// A list opened under a still pointer, Down pressed before the menu first reads the pointer: the
// item Down reached is the one Return takes, as when the pointer was read first.
TEST(JuceMenu, AKeyPressedBeforeThePointerIsFirstReadKeepsItsItem)
{
    if (std::getenv("DISPLAY") == nullptr)
        GTEST_SKIP() << "needs an X display (the test command runs under Xvfb)";
    juce::Component owner;
    owner.setBounds(100, 100, 300, 300);
    owner.addToDesktop(0);
    owner.setVisible(true);
    // The pointer rests inside the owner, where the menu's first row will be.
    const juce::Point<int> pointer = owner.localPointToGlobal(juce::Point<int>(50, 40));
    juce::MouseInputSource mouse = juce::Desktop::getInstance().getMainMouseSource();
    mouse.setScreenPosition(pointer.toFloat());
    ASSERT_TRUE(nrv::test::PumpUntil([&] { return mouse.getScreenPosition().roundToInt() == pointer; }));

    juce::PopupMenu menu;
    for (int id = 1; id <= 4; ++id)
        menu.addItem(id, "Item " + juce::String(id));
    int chosen = -1;
    const auto options = juce::PopupMenu::Options()
                             .withTargetScreenArea({pointer.x - 20, pointer.y - 8, 1, 1})
                             .withInitiallySelectedItem(1)
                             .withStandardItemHeight(20);
    menu.showMenuAsync(options, [&](int result) { chosen = result; });
    auto* shown = juce::Component::getCurrentlyModalComponent();
    ASSERT_NE(shown, nullptr);
    ASSERT_TRUE(shown->getScreenBounds().contains(pointer)) << shown->getScreenBounds().toString();

    // Down before any tick of the menu; then the pointer, unmoved, is read through the menu's window.
    ASSERT_TRUE(shown->keyPressed(juce::KeyPress(juce::KeyPress::downKey)));
    ASSERT_NE(shown->getPeer(), nullptr);
    shown->getPeer()->handleMouseEvent(juce::MouseInputSource::InputSourceType::mouse,
                                       shown->getLocalPoint(nullptr, pointer).toFloat(), {}, 0.0f, 0.0f,
                                       juce::Time::getMillisecondCounter());
    ASSERT_TRUE(shown->keyPressed(juce::KeyPress(juce::KeyPress::returnKey)));
    ASSERT_TRUE(nrv::test::PumpUntil([&] { return chosen >= 0; }));
    EXPECT_EQ(chosen, 2);
}
