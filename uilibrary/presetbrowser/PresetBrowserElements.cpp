/*
 * Connects the preset browser's widgets to the UI builder and supplies the lookups those widgets
 * rely on while being built. RegisterPresetBrowser stores one factory per element tag; nothing is
 * constructed until the builder meets the tag and calls the factory with the element, title and
 * attribute context. The component factories can then fetch sizes, font names and colours from
 * that context through the three readers. Numbers and texts sit in two separate maps of the
 * context, and colours are texts that get parsed. Registration therefore has to happen before a
 * view that uses these tags is built.
 */
#include "uilibrary/presetbrowser/PresetBrowserElements.h"

#include "app/core/Exception.h"
#include "basictools/NumberReaders.h"
#include "uilibrary/interfaces/ElementTables.h"
#include "uilibrary/interfaces/IPresetManager.h"
#include "uilibrary/presetbrowser/BrowserCombobox.h"
#include "uilibrary/presetbrowser/BrowserToolbarPreset.h"
#include "uilibrary/presetbrowser/DropPresetComponent.h"
#include "uilibrary/presetbrowser/PlaylistComponent.h"
#include "uilibrary/presetbrowser/PresetBrowser.h"
#include "uilibrary/presetbrowser/PresetBrowserResultList.h"
#include "uilibrary/presetbrowser/PresetBrowserResultListHeader.h"
#include "uilibrary/presetbrowser/PresetInfoViewer.h"
#include "uilibrary/presetbrowser/PresetSavePopup.h"
#include "uilibrary/presetbrowser/SmartFilledComponent.h"
#include "uilibrary/presetbrowser/SmartSearchBar.h"
#include "uilibrary/presetdb/PresetBrowserController.h"

#include <stdexcept>

namespace Velmora::JuceVelmoraLib
{
// Looks in mVariables, the context's map of numbers, and not in mConstants where the texts are. A
// constant declared as text is therefore reported as missing here, even if its content looks like
// a number.
float ReadBrowserNumber(DeclarativeUI::SmartComponentAttributes& context, const std::string& name)
{
    const auto found = context.mVariables.find(name);
    // The lookup uses find and an explicit test because operator[] would quietly insert a zero for
    // an unknown name, and the widget would then be laid out with a size of 0.
    if (found == context.mVariables.end())
        NRV_THROW("Font size constant is missing : " + name);
    return static_cast<float>(found->second);
}

// Serves font names directly and colours through ReadBrowserColour, since both are kept as text in
// mConstants. The result is a copy, so it stays valid if the context changes or goes away
// afterwards.
std::string ReadBrowserText(DeclarativeUI::SmartComponentAttributes& context, const std::string& name)
{
    const auto found = context.mConstants.find(name);
    if (found == context.mConstants.end())
        NRV_THROW("Color constant is missing : " + name);
    return found->second;
}

// Parses the text as a base 16 number and hands it to JUCE as packed ARGB, alpha in the top byte.
// For example "ff102030" gives alpha ff, red 10, green 20 and blue 30. The alpha digits have to be
// written out: "102030" leaves the top byte at 00, which is a fully transparent colour.
juce::Colour ReadBrowserColour(DeclarativeUI::SmartComponentAttributes& context, const std::string& name)
{
    const std::string text = ReadBrowserText(context, name);
    return juce::Colour(static_cast<juce::uint32>(Numbers::ToULong(text, nullptr, 16)));
}

// Narrows the manager's controller interface to the concrete class that the browser widgets work
// with. The caller gets a reference to the manager's own object, not a copy, so it must not
// outlive that object.
PresetBrowserController& GetBrowserController(IPresetManager& manager)
{
    // The cast is made on a pointer so that a controller of another type yields null and reaches
    // the descriptive error below; a cast on the reference would throw std::bad_cast instead.
    auto* controller = dynamic_cast<PresetBrowserController*>(&manager.GetPresetBrowserController());
    if (controller == nullptr)
        throw std::runtime_error("The preset Browser Controller hasn't been created yet");
    return *controller;
}

// Tags are matched as text, so their spelling, including the mix of plain, hyphenated and
// underscored names, has to agree with the view descriptions. Each lambda captures nothing and
// takes what it needs from its arguments, which lets the stored factory be called again for
// further elements. The context pointer is dereferenced without a test, so the builder has to
// supply one.
void RegisterPresetBrowser()
{
    using namespace DeclarativeUI;
    // The list, its header, its footer and the search bar are built from the view description
    // alone and receive no preset manager. The list's factory throws if one of its size, font or
    // colour constants is absent.
    RegisterComponentElement(
        "presetbrowserresultlist",
        {ComponentElementKind::Create,
         [](const ComponentFactoryArguments& arguments) -> SmartComponent*
         { return PresetBrowserResultList::Create(arguments.element, arguments.title, *arguments.context); },
         true, nullptr});
    RegisterComponentElement(
        "presetbrowserresultlistheader",
        {ComponentElementKind::Create,
         [](const ComponentFactoryArguments& arguments) -> SmartComponent*
         { return PresetBrowserResultListHeader::Create(arguments.element, arguments.title, *arguments.context); },
         true, nullptr});
    RegisterComponentElement(
        "presetbrowserresultlistfooter",
        {ComponentElementKind::Create,
         [](const ComponentFactoryArguments& arguments) -> SmartComponent*
         { return PresetBrowserResultListFooter::Create(arguments.element, arguments.title, *arguments.context); },
         true, nullptr});
    RegisterComponentElement(
        "smartsearchbar", {ComponentElementKind::Create,
                           [](const ComponentFactoryArguments& arguments) -> SmartComponent*
                           { return SmartSearchBar::Create(arguments.element, arguments.title, *arguments.context); },
                           true, nullptr});
    // From this element on, the factories also pass the preset manager, because these widgets are
    // created with access to it.
    RegisterComponentElement("droppresetcomponent",
                             {ComponentElementKind::Create,
                              [](const ComponentFactoryArguments& arguments) -> SmartComponent*
                              {
                                  return DropPresetComponent::Create(arguments.element, arguments.title,
                                                                     arguments.presetManager, *arguments.context);
                              },
                              true, nullptr});
    RegisterComponentElement("smartfilledcomponent",
                             {ComponentElementKind::Create,
                              [](const ComponentFactoryArguments& arguments) -> SmartComponent*
                              {
                                  return SmartFilledComponent::Create(arguments.element, arguments.title,
                                                                      arguments.presetManager, *arguments.context);
                              },
                              true, nullptr});
    RegisterComponentElement("filtercharacteristicsholder",
                             {ComponentElementKind::Create,
                              [](const ComponentFactoryArguments& arguments) -> SmartComponent*
                              {
                                  return FilterCharacteristicsHolder::Create(
                                      arguments.element, arguments.title, arguments.presetManager, *arguments.context);
                              },
                              true, nullptr});
    RegisterComponentElement("editablesmartfilledcomponent",
                             {ComponentElementKind::Create,
                              [](const ComponentFactoryArguments& arguments) -> SmartComponent*
                              {
                                  return EditableSmartFilledComponent::Create(
                                      arguments.element, arguments.title, arguments.presetManager, *arguments.context);
                              },
                              true, nullptr});
    RegisterComponentElement("playlistcomponent",
                             {ComponentElementKind::Create,
                              [](const ComponentFactoryArguments& arguments) -> SmartComponent* {
                                  return PlaylistComponent::Create(arguments.element, arguments.title,
                                                                   arguments.presetManager, *arguments.context);
                              },
                              true, nullptr});
    // This factory throws std::runtime_error when no browser controller exists, so the controller
    // has to be set up before a view containing this tag is built.
    RegisterComponentElement("presetbrowser", {ComponentElementKind::Create,
                                               [](const ComponentFactoryArguments& arguments) -> SmartComponent* {
                                                   return PresetBrowser::Create(arguments.element, arguments.title,
                                                                                arguments.presetManager,
                                                                                *arguments.context);
                                               },
                                               true, nullptr});
    RegisterComponentElement("browsercombobox", {ComponentElementKind::Create,
                                                 [](const ComponentFactoryArguments& arguments) -> SmartComponent* {
                                                     return BrowserCombobox::Create(arguments.element, arguments.title,
                                                                                    arguments.presetManager,
                                                                                    *arguments.context);
                                                 },
                                                 true, nullptr});
    RegisterComponentElement("preset-save-popup",
                             {ComponentElementKind::Create,
                              [](const ComponentFactoryArguments& arguments) -> SmartComponent* {
                                  return PresetSavePopup::Create(arguments.element, arguments.title,
                                                                 arguments.presetManager, *arguments.context);
                              },
                              true, nullptr});
    // The only factory here that also forwards the builder itself, in addition to the manager and
    // the context.
    RegisterComponentElement("browser_toolbar_preset",
                             {ComponentElementKind::Create,
                              [](const ComponentFactoryArguments& arguments) -> SmartComponent*
                              {
                                  return BrowserToolbarPreset::Create(arguments.element, arguments.title,
                                                                      arguments.presetManager, *arguments.context,
                                                                      arguments.builder);
                              },
                              true, nullptr});
    RegisterComponentElement("preset-viewer", {ComponentElementKind::Create,
                                               [](const ComponentFactoryArguments& arguments) -> SmartComponent* {
                                                   return PresetInfoViewer::Create(arguments.element, arguments.title,
                                                                                   arguments.presetManager,
                                                                                   *arguments.context);
                                               },
                                               true, nullptr});
}
} // namespace Velmora::JuceVelmoraLib
