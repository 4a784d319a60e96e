// One base widget built by the basic builder from a fuzzed element: the input's first line picks
// the element name (its number modulo the list, or the name itself), the next lines up to "---"
// are the element's attributes and content, the rest a parameter file's body. A view or a logged
// failure, never a crash or a leak; the built widget is then clicked, toggled, opened and painted.
#include "tests/support/FuzzScratchFolder.h"
#include "uilibrary/declarative/BasicUIBuilder.h"
#include "uilibrary/elements/ViewElements.h"
#include "uilibrary/preset/BasicParametersDescriptors.h"
#include "uilibrary/widgets/ATopLevelComponent.h"
#include "uilibrary/widgets/Button.h"
#include "uilibrary/widgets/FileNavigator.h"
#include "uilibrary/widgets/Keyboard.h"
#include "uilibrary/widgets/LoggerOutputView.h"
#include "uilibrary/widgets/MessageManager.h"
#include "uilibrary/widgets/ResizableCornerComponent.h"
#include "uilibrary/widgets/Ribbon.h"
#include "uilibrary/widgets/SCList.h"
#include "uilibrary/widgets/Slider.h"
#include "uilibrary/widgets/SoftKeyboard.h"
#include "uilibrary/widgets/VuMeter.h"
#include "uilibrary/widgets/ZoomableComponent.h"

#include "app/core/Resources.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

using namespace Velmora::JuceVelmoraLib;

namespace
{
// Later base-widget elements join this list.
const char* const kElements[] = {
    "button", "icon-button", "buttoncontrolled", "icon-buttoncontrolled", "circularbutton", "toplevel", "window",
    "knob",   "fader",       "double_knob",      "double_fader",          "ribbon",
    // The keyboards, the list, the navigator, the zoomable component and the corner.
    "keyboard", "soft-keyboard", "sclist", "file_navigator", "zoomablecomponent", "resizablecornercomponent",
    // The status bar, the meters and the log view.
    "statusbar", "vumeter", "garvine-wavedrawer", "logger_output"};

// The folders are made first because an ofstream does not create them. Truncation matters on a
// rewrite: the XML files are written again on each run, and a shorter text must leave no tail of a
// longer one. The stream closes on return, so a reader called next finds the whole text.
void Write(const std::filesystem::path& path, const std::string& text)
{
    std::filesystem::create_directories(path.parent_path());
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file << text;
}

// The left half is orange and the right half stays transparent, so a 24 x 16 picture is opaque in
// columns 0 to 11 only. Hit tests and painting can thus meet both kinds of pixel.
void WritePicture(const std::filesystem::path& path, int width, int height)
{
    std::filesystem::create_directories(path.parent_path());
    juce::Image image(juce::Image::ARGB, width, height, true);
    image.clear({0, 0, width / 2, height}, juce::Colours::orange);
    juce::File file(path.string());
    // A juce::FileOutputStream opens an existing file at its end, so a picture left by an earlier
    // process would otherwise get the new one appended.
    file.deleteFile();
    juce::FileOutputStream out(file);
    juce::PNGImageFormat().writeImageToStream(image, out);
}

// The fonts the widgets draw with and a few pictures the seeds name.
void PrepareResources(const std::filesystem::path& folder)
{
    // With an error code, copy_file reports a missing font or a target that already exists instead
    // of throwing, and the run goes on with what is there.
    std::error_code ignored;
    std::filesystem::create_directories(folder / "fonts");
    std::filesystem::copy_file("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", folder / "fonts/DejaVuSans.ttf",
                               ignored);
    std::filesystem::copy_file(std::string(NRV_RESOURCES_DIR) + "/fonts/NorvaneIcons.ttf",
                               folder / "fonts/NorvaneIcons.ttf", ignored);
    for (const char* state : {"On", "Off", "HoverOn", "HoverOff"})
        WritePicture(folder / (std::string("pics/k") + state + ".png"), 24, 16);
    // A 16-frame strip and a cursor for the sliders and the ribbon.
    WritePicture(folder / "pics/knob_16.png", 16, 256);
    WritePicture(folder / "pics/cursor.png", 20, 10);
    // A two-key image folder for "keyboard" and key pictures for "soft-keyboard".
    Write(folder / "keys/info.txt", "keys");
    // Each picture is as wide as the difference of the last two numbers in its name: 40 - 0 for
    // key 60, 50 - 30 = 20 and 50 - 28 = 22 for key 61. The two keys overlap between 30 and 40.
    WritePicture(folder / "keys/key_up_60_bounds_0_40.png", 40, 100);
    WritePicture(folder / "keys/key_down_60_bounds_0_40.png", 40, 100);
    WritePicture(folder / "keys/key_up_61_bounds_30_50.png", 20, 60);
    WritePicture(folder / "keys/key_down_61_bounds_28_50.png", 22, 60);
    WritePicture(folder / "pics/white.png", 20, 100);
    WritePicture(folder / "pics/black.png", 10, 60);
    WritePicture(folder / "pics/vu.png", 10, 110);
    for (int i = 1; i <= 4; ++i)
        WritePicture(folder / ("wave/" + std::to_string(i) + ".png"), 8, 30);
    // Two files side by side, so that the navigator, started on the first, has a neighbour to step
    // to.
    Write(folder / "files/a.ovseq", "a");
    Write(folder / "files/b.ovseq", "b");
    Velmora::Resources::GetInstance()->AddNewResourcesPath(folder.string() + "/");
}

// A negative down.x, as in the default, means the press was at the event's own position; a drag
// passes the point where it began. The event always counts one click and is not marked as dragged,
// even when it is handed to mouseDrag or mouseDoubleClick.
juce::MouseEvent MouseAt(juce::Component& component, float x, float y, juce::Point<float> down = {-1.0f, -1.0f},
                         juce::ModifierKeys modifiers = juce::ModifierKeys::leftButtonModifier)
{
    juce::MouseInputSource source = juce::Desktop::getInstance().getMainMouseSource();
    const juce::Point<float> position(x, y);
    const juce::Time now = juce::Time::getCurrentTime();
    return juce::MouseEvent(source, position, modifiers, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, &component, &component, now,
                            down.x < 0.0f ? position : down, now, 1, false);
}

// Presses, drags both ways with and without the fine key, releases, double-clicks; then the typed
// text goes through the value editor's Return path.
void ExerciseSlider(Slider& slider, const std::string& typed)
{
    const juce::ModifierKeys control(juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::ctrlModifier);
    for (const juce::ModifierKeys modifiers : {juce::ModifierKeys(juce::ModifierKeys::leftButtonModifier), control,
                                               juce::ModifierKeys(juce::ModifierKeys::rightButtonModifier)})
    {
        // Each round is a whole gesture with one set of modifiers: left button, left with control,
        // then right. The drags go to y = -400 and y = 400, far outside the 200 x 150 view, to
        // push the value towards both of its ends.
        slider.mouseDown(MouseAt(slider, 3, 3, {-1.0f, -1.0f}, modifiers));
        slider.mouseDrag(MouseAt(slider, 3, -400, {3.0f, 3.0f}, modifiers));
        slider.mouseDrag(MouseAt(slider, 300, 400, {3.0f, 3.0f}, modifiers));
        slider.mouseUp(MouseAt(slider, 300, 400, {3.0f, 3.0f}, modifiers));
    }
    slider.mouseDoubleClick(MouseAt(slider, 3, 3, {-1.0f, -1.0f}, control));
    slider.mouseDoubleClick(MouseAt(slider, 3, 3));
    // No message loop runs here, so the timer's callback is called by hand; the timer is then
    // stopped so that it is not left running.
    slider.GetResetTimer().timerCallback();
    slider.GetResetTimer().stopTimer();
    slider.OnGhostValueChanged(0, 0.3f);
    slider.hitTest(1, 1);
    slider.GetValueText(0);
    slider.SetProperties(slider.GetProperties());
    // A slider may have no value editor. The text typed into it is the same fuzzed element text
    // the widget was built from.
    if (juce::TextEditor* editor = slider.GetValueEditor())
    {
        slider.ShowValueEditor(true);
        editor->setText(juce::String::fromUTF8(typed.data(), static_cast<int>(typed.size())));
        slider.textEditorReturnKeyPressed(*editor);
    }
}

// The casts are separate tests, not a chain of else: a widget that is of several of these types
// goes through each matching block, in this order. A null widget ends the call before the painting
// too.
void Exercise(DeclarativeUI::SmartComponent& root, DeclarativeUI::SmartComponent* widget, const std::string& typed)
{
    if (widget == nullptr)
        return;
    if (auto* slider = dynamic_cast<Slider*>(widget))
        ExerciseSlider(*slider, typed);
    if (auto* ribbon = dynamic_cast<Ribbon*>(widget))
    {
        ribbon->mouseDown(MouseAt(*ribbon, 5, 1));
        ribbon->mouseDrag(MouseAt(*ribbon, 500, 1, {5.0f, 1.0f}));
        ribbon->mouseUp(MouseAt(*ribbon, 500, 1, {5.0f, 1.0f}));
        ribbon->timerCallback();
    }
    if (auto* button = dynamic_cast<Button*>(widget))
    {
        // Two clicks, so that a button that toggles can go over and back; the state is then also
        // flipped from code.
        for (int i = 0; i < 2; ++i)
        {
            button->mouseDown(MouseAt(*button, 2, 2));
            button->mouseUp(MouseAt(*button, 2, 2));
        }
        button->SetToggleState(!button->GetToggleState());
        button->hitTest(1, 1);
    }
    if (auto* panel = dynamic_cast<ATopLevelComponent*>(widget))
    {
        // Nothing reopens the panel between the click beside it, the escape key and Close, so the
        // later steps may find it closed already.
        panel->Open("");
        panel->GetTransparentPanel().mouseDown(MouseAt(panel->GetTransparentPanel(), 1, 1));
        panel->keyPressed(juce::KeyPress(juce::KeyPress::escapeKey));
        panel->Close("");
    }
    if (auto* list = dynamic_cast<SCList*>(widget))
    {
        // The count is read again on each pass, since a click could change the list.
        for (int i = 0; i < list->GetItemCount(); ++i)
            list->GetItem(i)->mouseUp(MouseAt(*list->GetItem(i), 1, 1));
        for (int key :
             {juce::KeyPress::upKey, juce::KeyPress::downKey, juce::KeyPress::pageUpKey, juce::KeyPress::pageDownKey})
            list->MoveForKey(key);
        // The two sizes lie at the edges: no item at all, and one more than the list holds.
        list->ReorganizeToFit(0);
        list->ReorganizeToFit(list->GetItemCount() + 1);
    }
    if (auto* navigator = dynamic_cast<FileNavigator*>(widget))
    {
        const std::string start = nrv::test::FuzzScratchFolder("widgets").string() + "/files/a.ovseq";
        navigator->SetCurrentPath(start, true);
        navigator->SelectNext();
        navigator->SelectPrevious();
        navigator->SetCurrentPath("", true);
    }
    if (auto* zoom = dynamic_cast<ZoomableComponent*>(widget))
    {
        zoom->Zoom(1, 1.5f, {5, 5});
        zoom->Zoom(0, 0.5f, {5, 5});
        zoom->MoveZoomedComponent(1, -20);
        zoom->ResetZoom();
        zoom->OnChildDraggedY(2);
        zoom->timerCallback();
        // The resize comes last, so the layout runs on the state that the zooming and the child's
        // drag left.
        zoom->setSize(120, 90);
    }
    if (auto* corner = dynamic_cast<ResizableCornerComponent*>(widget))
    {
        corner->BeginResize();
        corner->ResizeParent(30, -40);
    }
    if (auto* keyboard = dynamic_cast<Keyboard*>(widget))
        for (const auto& entry : keyboard->GetKeys())
            if (entry.second.mKey != nullptr)
            {
                entry.second.mKey->mouseDown(MouseAt(*entry.second.mKey, 2, 2));
                entry.second.mKey->mouseUp(MouseAt(*entry.second.mKey, 2, 2));
            }
    if (auto* soft = dynamic_cast<SoftKeyboard*>(widget))
        for (int x = -5; x <= soft->getWidth() + 5; x += 7)
        {
            soft->mouseDown(MouseAt(*soft, static_cast<float>(x), 3));
            soft->mouseDrag(MouseAt(*soft, static_cast<float>(x + 3), 80));
            soft->mouseUp(MouseAt(*soft, static_cast<float>(x + 3), 80));
        }
    if (auto* bound = dynamic_cast<DeclarativeUI::IViewControlled*>(widget))
        if (dynamic_cast<StatusBar*>(widget) != nullptr || dynamic_cast<VuMeter*>(widget) != nullptr ||
            dynamic_cast<GarvineWaveDrawer*>(widget) != nullptr)
            for (const float value : {0.0f, 0.5f, 1.0f, 0.0001f})
            {
                const int id = bound->GetParamIdFromIndex(0);
                bound->SetValue(id, value, false);
                bound->OnParameterChanged(id);
                if (auto* meter = dynamic_cast<VuMeter*>(widget))
                    for (int tick = 0; tick < 12; ++tick)
                        meter->timerCallback();
                if (auto* bar = dynamic_cast<StatusBar*>(widget))
                    bar->timerCallback();
            }
    if (auto* wave = dynamic_cast<GarvineWaveDrawer*>(widget))
    {
        const juce::ModifierKeys control(juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::ctrlModifier);
        wave->mouseDown(MouseAt(*wave, 3, 3, {-1.0f, -1.0f}, control));
        wave->mouseDrag(MouseAt(*wave, 500, 400, {3.0f, 3.0f}, control));
        wave->mouseDrag(MouseAt(*wave, -50, -40, {3.0f, 3.0f}));
        wave->mouseDoubleClick(MouseAt(*wave, 3, 3, {-1.0f, -1.0f}, juce::ModifierKeys::shiftModifier));
        wave->mouseDoubleClick(MouseAt(*wave, 3, 3));
        // The added 1 keeps the width above zero: 200 becomes 101, and a width of 0 or 1 becomes
        // 1.
        wave->setSize(wave->getWidth() / 2 + 1, wave->getHeight() + 3);
    }
    if (auto* log = dynamic_cast<LoggerOutputView*>(widget))
    {
        log->Write(typed + "\n");
        log->FlushPendingLines();
    }
    // Painted into an image, so no window is needed, and last, so that it draws the state all the
    // events above left.
    root.createComponentSnapshot(root.getLocalBounds());
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::filesystem::path folder = nrv::test::FuzzScratchFolder("widgets");
    const std::string input(reinterpret_cast<const char*>(data), size);
    // Without a line break find returns npos, and the minimum makes the whole input the selector,
    // with an empty element.
    const std::size_t firstLine = std::min(input.find('\n'), input.size());
    // The separator starts with a line break itself, so it is never found before firstLine. For
    // "knob", "a=1", "---", "<p/>" on four lines, firstLine is 4 and separator 8: the element is
    // the 3 characters from 5, "a=1", and the parameters start at 8 + 5 = 13.
    const std::size_t separator = input.find("\n---\n");
    const std::string selector = input.substr(0, firstLine);
    const std::string element = firstLine < input.size() ? input.substr(firstLine + 1, separator == std::string::npos
                                                                                           ? std::string::npos
                                                                                           : separator - firstLine - 1)
                                                         : std::string();
    const std::string parameters = separator == std::string::npos ? std::string() : input.substr(separator + 5);

    std::string name;
    for (const char* known : kElements)
        if (selector == known)
            name = known;
    // Any other selector is hashed, digits included: "5" has the code 53, and 53 % 22 = 9 picks
    // "double_knob"; an empty one picks "button". A longer list changes these picks, while
    // selectors that are names keep theirs.
    if (name.empty())
    {
        std::size_t index = 0;
        for (const char c : selector)
            index = index * 31 + static_cast<unsigned char>(c);
        name = kElements[index % (sizeof(kElements) / sizeof(kElements[0]))];
    }

    // Made before any component and destroyed after them all, since they need JUCE's GUI running.
    const juce::ScopedJuceInitialiser_GUI gui;
    // Once per process: the pictures, the resource path and the element registrations serve every
    // later run.
    static const bool prepared = [&]
    {
        PrepareResources(folder);
        RegisterAllElements();
        return true;
    }();
    (void)prepared;

    Write(folder / "params.xml", "<rootnode>" + parameters + "</rootnode>");
    // Loaded before the view is built, so that the widgets can find their parameters as they are
    // made.
    BasicParametersDescriptors::GetInstance()->LoadFile((folder / "params.xml").string());
    // The fuzzed text lands inside the open tag, so it must close the tag and the element itself:
    // w="10"/> gives a whole widget, while plain words give broken XML. The title "F" is what
    // FindComponent looks for below.
    Write(folder / "view.xml", "<rootnode><components x=\"0\" y=\"0\" w=\"200\" h=\"150\"><" + name + " title=\"F\" " +
                                   element + "</components></rootnode>");

    auto root = std::make_unique<DeclarativeUI::SmartComponent>("Root");
    root->setSize(200, 150);
    {
        BasicUIBuilder builder(root.get());
        if (builder.BuildUI((folder / "view.xml").string(), ""))
            Exercise(*root, builder.FindComponent("F"), element);
        // The view deletes its root before its builder.
        root.reset();
    }
    // Drops the descriptors once the view is gone, so that one input's parameters do not reach the
    // next run.
    BasicParametersDescriptors::ReleaseInstance();
    return 0;
}
