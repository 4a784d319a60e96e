// Arbitrary bytes as a whole UI description, built into a root component with fake factories for a
// few element names: false and a log line, or a view, never a crash or a leak.
#include "tests/support/FuzzScratchFolder.h"
#include "uilibrary/declarative/ISmartComponentListener.h"
#include "uilibrary/declarative/UIBuilder.h"
#include "uilibrary/elements/ViewElements.h"
#include "uilibrary/interfaces/SharedElements.h"
#include "uilibrary/preset/BasicMidiAssignmentManager.h"

#include "app/core/Exception.h"

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

using namespace Velmora::JuceVelmoraLib;
using namespace Velmora::JuceVelmoraLib::DeclarativeUI;

namespace
{
// Writes each input to a scratch file and has a builder turn it into components under a fresh
// root, then switches the resolution and fits the view to the screen. The first call registers the
// element factories for the whole process, so later calls renew only the file, the root and the
// builder. The fakes make plain objects, return null or throw, which takes the builder through
// each of these outcomes. No result is compared here: trouble shows as a crash, a sanitizer report
// or an exception that leaves the entry point.
struct FakeAction : ISmartComponentListener
{
    using ISmartComponentListener::ISmartComponentListener;
    void onSmartComponentClicked(SmartComponent*, const juce::MouseEvent&) override {}
};

// An action with a signal and a slot, for the connection elements.
struct FakeWiredAction : ISmartComponentListener, Signals, Slots
{
    explicit FakeWiredAction(const std::string& title)
        : ISmartComponentListener(title)
    {
        // Registered by address, so the signal has to live as long as the registration; as a
        // member it shares the object's lifetime. It is already constructed here, because members
        // are initialised before the constructor body runs.
        RegisterSignal("Fire", 0, &fire);
        // Takes no arguments, matching the signal above, so a description can connect the two. The
        // slot body is empty: only the wiring is exercised.
        RegisterSlot<>("OpenOrCloseVoid", 0, SlotFunction<>([] {}));
    }
    void onSmartComponentClicked(SmartComponent*, const juce::MouseEvent&) override {}
    Signal<> fire;
};

// Derives from both interfaces so that one class can fill the text and the parameter tooltip
// manager of a shared element.
struct FakeTooltips : ITextTooltipManager, IParamTooltipManager
{
    void AddComponent(SmartComponent*) override {}
};

// Stands in for shared elements that hand out an object but no component.
struct FakeShared
{
};

// Gives no controllers and skips the look (its fonts are not part of the corpus).
struct FuzzBuilder : UIBuilder
{
    using UIBuilder::UIBuilder;
    IParameterController* CreateParameterController(int, SmartComponent*, IViewControlled*) override { return nullptr; }
    bool LoadLookAndFeel(const XmlNode*) override { return true; }
};

// Must run before any description is built, and runs once per process. The component fakes differ
// in what their factory does and in the flag after it; the shared ones differ in which fields of
// the result they fill.
void RegisterFakes()
{
    RegisterComponentElement("fake", {ComponentElementKind::Create,
                                      [](const ComponentFactoryArguments& a) -> SmartComponent*
                                      { return new SmartComponent(a.title); },
                                      true, nullptr});
    // Same factory as "fake" with the flag turned off, so descriptions can reach both settings.
    RegisterComponentElement("fakeleaf", {ComponentElementKind::Create,
                                          [](const ComponentFactoryArguments& a) -> SmartComponent*
                                          { return new SmartComponent(a.title); },
                                          false, nullptr});
    // A factory that gives nothing without throwing, so the builder has to cope with a null
    // component.
    RegisterComponentElement("fakenull", {ComponentElementKind::Create,
                                          [](const ComponentFactoryArguments&) -> SmartComponent* { return nullptr; },
                                          true, nullptr});
    // Throws the program's own exception type. The entry point has no try block, so the builder
    // has to catch it or the run ends there.
    RegisterComponentElement("fakethrow", {ComponentElementKind::Create,
                                           [](const ComponentFactoryArguments&) -> SmartComponent*
                                           { throw Velmora::CException("fake failure", "fuzz", 1); },
                                           true, nullptr});
    RegisterActionElement("fakeaction", [](XmlNode*, const std::string& title, SmartComponentAttributes&,
                                           IPresetManager*) { return new FakeAction(title); });
    RegisterActionElement("fakewired", [](XmlNode*, const std::string& title, SmartComponentAttributes&,
                                          IPresetManager*) { return new FakeWiredAction(title); });
    // The shared objects of the other subsystems, as plain objects and components.
    RegisterSharedElement("text_tooltip",
                          [](const SharedElementArguments&)
                          {
                              // Only the tooltip manager is filled; the object and component
                              // fields keep their defaults.
                              SharedElementObjects made;
                              made.textTooltipManager = std::make_unique<FakeTooltips>();
                              return made;
                          });
    // Both names share one maker, and each call creates a new object.
    for (const char* name : {"preferences", "multimodulations"})
        RegisterSharedElement(name,
                              [](const SharedElementArguments&)
                              {
                                  SharedElementObjects made;
                                  made.object = MakeSharedObjectHandle(new FakeShared());
                                  return made;
                              });
    RegisterSharedElement("dialog_midi_assign",
                          [](const SharedElementArguments& arguments)
                          {
                              auto* dialog = new SmartComponent(arguments.name);
                              SharedElementObjects made;
                              made.object = MakeSharedObjectHandle(dialog);
                              // The handle and the component field refer to the same dialog, not
                              // to two.
                              made.component = dialog;
                              return made;
                          });
    RegisterSharedElement("messagemanager",
                          [](const SharedElementArguments& arguments)
                          {
                              auto* line = new SmartComponent(arguments.name);
                              SharedElementObjects made;
                              made.object = MakeSharedObjectHandle(line);
                              // The component goes out as the message line here, not through the
                              // component field, and the two tooltip managers are separate
                              // objects.
                              made.messageLine = line;
                              made.textTooltipManager = std::make_unique<FakeTooltips>();
                              made.paramTooltipManager = std::make_unique<FakeTooltips>();
                              return made;
                          });
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::filesystem::path folder = nrv::test::FuzzScratchFolder("uidescription");
    // The initialiser of a static runs on the first call only, so the registrations and the font
    // copy are not repeated for later inputs.
    static const bool registered = [&]
    {
        RegisterFakes();
        // Every element, as the program registers them; the real shared makers replace the fakes.
        RegisterAllElements();
        // Resolution switching sets the look's default font.
        std::filesystem::create_directories(folder / "fonts");
        std::error_code ignored;
        // Without an overwrite option the copy reports an error when the font is already there
        // from an earlier process. The error code takes that, and a missing system font too,
        // without throwing.
        std::filesystem::copy_file("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", folder / "fonts/DejaVuSans.ttf",
                                   ignored);
        return true;
    }();
    (void)registered;
    const std::string path = (folder / "fuzz.xml").string();
    {
        // The inner scope closes the stream, so all bytes are on file before the builder reads it.
        // Truncation keeps the tail of a longer earlier input out of this one.
        std::ofstream file(path, std::ios::binary | std::ios::trunc);
        file.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    auto root = std::make_unique<SmartComponent>("Root");
    root->setSize(400, 300);
    {
        FuzzBuilder builder(nullptr, BasicMidiAssignmentManager::GetInstance(), root.get(), 0);
        // The result is ignored on purpose of coverage: the two calls below also run on whatever a
        // refused description left behind.
        builder.BuildUI(path, "");
        builder.SetResolution("big");
        builder.FitToScreen();
        // Deletes the components while their builder still exists. The root is declared outside
        // this scope, so without the reset it would outlive the builder.
        root.reset();
    }
    return 0;
}
