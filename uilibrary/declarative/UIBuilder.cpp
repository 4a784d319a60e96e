/*
 * Turns an XML description into a live component tree under a given root and wires components and
 * action listeners together by name. BuildUI parses the main file and takes its sections in a
 * fixed order (look and feel, constants, resolutions, styles, shared components, components,
 * actions), because later sections read what earlier ones left in mAttributes. BuildComponentsNode
 * recurses through elements, arrays and included files and enters new components in mComponents,
 * while actions go into mAttributes.mListeners; Connect and MultiConnect look names up in both
 * maps. Parsed documents are kept, since styles are stored as pointers to their nodes.
 * SetResolution and FitToScreen later size the root for the display it is on, and the last
 * functions create and write XML.
 */
#include "uilibrary/declarative/UIBuilder.h"

#include "app/core/Exception.h"
#include "app/core/Log.h"
#include "app/core/Paths.h"
#include "app/core/Resources.h"
#include "basictools/LocatedLog.h"
#include "basictools/NumberReaders.h"
#include "basictools/XmlTools.h"
#include "platform/AtomicFile.h"
#include "platform/ScreenMetrics.h"
#include "uilibrary/base/AliasExpansion.h"
#include "uilibrary/base/ArithmeticExpression.h"
#include "uilibrary/declarative/ActionElements.h"
#include "uilibrary/declarative/ColorSelector.h"
#include "uilibrary/declarative/ISmartComponentListener.h"
#include "uilibrary/declarative/ParameterAttributes.h"
#include "uilibrary/interfaces/IAboutPanel.h"
#include "uilibrary/interfaces/IMidiAssignmentManager.h"
#include "uilibrary/interfaces/IParameterController.h"
#include "uilibrary/look/ALookAndFeel.h"
#include "uilibrary/look/IDrawable.h"
#include "uilibrary/look/VelmoraImageManager.h"

#include <rapidxml/rapidxml_print.hpp>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace Velmora::JuceVelmoraLib::DeclarativeUI
{
namespace
{
CLog* Log()
{
    return CSingleton<CLog>::GetInstance();
}

using xml_tools::Name;
using xml_tools::Text;

// Callers use the result without a null test, so a missing node has to end in CheckNode, which
// gets the name for its message.
XmlNode* RequiredNode(XmlNode* parent, const char* name)
{
    XmlNode* node = parent->first_node(name);
    xml_tools::CheckNode(node, __FILE__, __LINE__, name);
    return node;
}

// True when either name holds the other.
bool Collides(const std::string& name, const std::string& other)
{
    // Equal names collide too. "size" and "fontsize" collide because the second holds the first;
    // "width" and "height" do not.
    return name.find(other) != std::string::npos || other.find(name) != std::string::npos;
}

// Compares against every key, because a map lookup would only find equal names and not names that
// contain one another.
template <typename Value> bool CollidesWithAny(const std::string& name, const std::map<std::string, Value>& map)
{
    return std::any_of(map.begin(), map.end(), [&](const auto& entry) { return Collides(name, entry.first); });
}

// A size from a description or the display as whole pixels: "1/0", "0/0" or a width of
// 99999999999 stay inside the bound every drawable keeps.
int Truncated(double value)
{
    return DrawableDetail::WholePixel(value);
}

// Hands back a raw pointer; BuildComponentsNode wraps it in a unique_ptr until the parent has
// recorded the component.
SmartComponent* CreatePlain(const ComponentFactoryArguments& arguments)
{
    return new SmartComponent(arguments.title);
}

std::string CannotConnect(const std::string& signal, const std::string& source, const std::string& slot,
                          const std::string& destination)
{
    return "Cannot connect signal " + signal + " from component  (" + source + ") to slot " + slot +
           " for component (" + destination + ")";
}
} // namespace

// Document and text buffer live and die together: rapidxml parses in place, so the names and
// values of the nodes point into the buffer, while the nodes themselves lie in the document's
// pool.
struct UIBuilder::ParsedDocument
{
    rapidxml::xml_document<char> document;
    std::string buffer;
};

// Fills the tables that BuildComponentsNode and BuildActionsNode look element names up in. It runs
// for every builder constructed, so the same names are registered again with the same entries.
void RegisterDeclarativeElements()
{
    // BuildComponentsNode passes over these names without asking for a title. Without an entry
    // they would count as unknown elements and go to CreateCustomComponent, whose null result is
    // an error.
    for (const char* name : {"graphics", "multiple_params", "submenu", "input-submenu", "output-submenu"})
        RegisterComponentElement(name, {ComponentElementKind::Skip, nullptr, false, nullptr});
    // An array has no factory, as BuildArray handles it before one would be called. The same holds
    // for xmlfile_component, which goes to CreateFromIncludedFile; its "true" lets the caller
    // build the included children afterwards.
    RegisterComponentElement("array", {ComponentElementKind::Array, nullptr, false, nullptr});
    RegisterComponentElement("xmlfile_component", {ComponentElementKind::XmlFile, nullptr, true, nullptr});
    for (const char* name : {"label", "smartcomponent", "toolbar_preset"})
        RegisterComponentElement(name, {ComponentElementKind::Create, CreatePlain, true, nullptr});
    RegisterLayoutAndAnimationActions();
    // Both connect actions do their work at once and return null, so BuildActionsNode stores their
    // title with a null listener. Code that walks mListeners has to allow for such entries.
    RegisterActionElement("connect",
                          [](XmlNode* element, const std::string&, SmartComponentAttributes& context,
                             IPresetManager*) -> ISmartComponentListener*
                          {
                              context.mBuilder->Connect(element);
                              return nullptr;
                          });
    RegisterActionElement("multi_connect",
                          [](XmlNode* element, const std::string&, SmartComponentAttributes& context,
                             IPresetManager*) -> ISmartComponentListener*
                          {
                              context.mBuilder->MultiConnect(element);
                              return nullptr;
                          });
}

// Keeps the root without owning it and hands the shared reading context (mAttributes) the root,
// the option and the builder itself, which action factories reach through mBuilder.
UIBuilder::UIBuilder(IPresetManager* presetManager, IMidiAssignmentManager* midiAssignmentManager,
                     SmartComponent* rootComponent, int option)
    : mRootComponent(rootComponent)
    , mPresetManager(presetManager)
    , mMidiAssignmentManager(midiAssignmentManager)
{
    RegisterDeclarativeElements();
    mAttributes.mBuilderOption = option;
    mAttributes.ResetGeometryVariables();
    mAttributes.mRootComponent = rootComponent;
    mAttributes.mBuilder = this;
    // The function captures this, so it must not be called once the builder is gone.
    mAttributes.mParameterIdFromName = [this](const std::string& name)
    { return static_cast<int>(GetParameterIdFromName("", name, false)); };
    // Under this name the root can be found, connected and initialised like the components built
    // below it. A description cannot reuse the name: BuildComponentsNode throws on duplicates.
    mComponents["View Component"] = rootComponent;
    // A null manager is refused with the same message as one whose dimensions differ from 16 by
    // 130.
    if (mMidiAssignmentManager == nullptr || !mMidiAssignmentManager->CheckMidiConfigDimensions(16, 130))
        NRV_THROW("MidiAssignmentConfig NbChannels/kNbControllersPerChannel not linked to values on VST3 side");
}

// Takes things down by hand in a set order instead of leaving it to member destruction. Components
// are not deleted here: mComponents only refers to them, and their parents own them.
UIBuilder::~UIBuilder()
{
    // The listeners go first, while the managers below still exist. Each entry is nulled after its
    // delete, so a lookup during the rest of the teardown finds null and not a deleted object.
    // Deleting the null entries of connect actions does nothing.
    for (auto& [title, listener] : mAttributes.mListeners)
    {
        delete listener;
        listener = nullptr;
    }
    mPredefinedStyles.clear();
    mAttributes.mPredefinedStyles.clear();
    mColorSelector.reset();
    mMidiAssignDialog.reset();
    // The context's plain pointer is cleared before the owner releases the object, here and for
    // the managers below, so that nothing reached through mAttributes during the release can see a
    // dying object.
    mAttributes.mMultiModulations = nullptr;
    mMultiModulations.reset();
    mPreferencesManager.reset();
    mTextTooltipManager.reset();
    mAttributes.mParamTooltipManager = nullptr;
    mParamTooltipManager.reset();
    mMessageManagerParent.clear();
    mAttributes.mMessageManager = nullptr;
    mMessageLine = nullptr;
    mMessageManager.reset();
}

// Null tells BuildComponentsNode that the element is unknown, which it turns into an exception.
SmartComponent* UIBuilder::CreateCustomComponent(XmlNode*, const std::string&)
{
    return nullptr;
}

// Takes the parameter text itself as the number; the other two arguments play no part here.
std::uint32_t UIBuilder::GetParameterIdFromName(const std::string&, const std::string& parameter, bool)
{
    return static_cast<std::uint32_t>(Numbers::ToInt(parameter));
}

bool UIBuilder::LoadLookAndFeel(const XmlNode* element)
{
    return ALookAndFeel::GetInstance()->InitFromXML(element, mAttributes);
}

// The record is stored before parsing and lives on the heap, so the reference stays valid when
// mDocuments grows, and nodes taken from it can be used for as long as the builder keeps the
// record.
XmlNode* UIBuilder::ParseAndKeep(const std::string& path)
{
    auto parsed = std::make_unique<ParsedDocument>();
    ParsedDocument& kept = *parsed;
    mDocuments.push_back(std::move(parsed));
    return xml_tools::ParseFileRootNode(path, kept.document, kept.buffer, nrv::platform::kLayoutFileBound);
}

// Returns false when the file does not exist, when a section reports a problem, or when anything
// throws. A reported problem lets the remaining sections run; an exception ends the build at once,
// and components already handed to their parents stay there.
bool UIBuilder::BuildUI(const std::string& path, const std::string&)
{
    CTiming timer("Velmora::JuceVelmoraLib::DeclarativeUI::UIBuilder::BuildUI");
    mXmlFilePath = path;
    // The file system's bytes, whatever the folder's name: a name that is no UTF-8 still reads.
    std::error_code error;
    // The overload with an error code does not throw, which matters because this test stands
    // outside the try block. An unreadable path simply counts as no file.
    if (!std::filesystem::is_regular_file(path, error))
    {
        Log()->Log("gui", 4, "[XML] File not existing ", path);
        return false;
    }
    Log()->Log("gui", 2, "[XML] Parse file ", path);
    // Registered before parsing, because CreateFromIncludedFile asks the same Resources object for
    // the files this description names.
    const std::string folder = GetParentFolder(path);
    if (!folder.empty())
        Resources::GetInstance()->AddNewResourcesPath(folder);

    bool result = true;
    try
    {
        XmlNode* root = ParseAndKeep(path);
        if (root == nullptr)
            NRV_LOG_LOCATED("gui", 4, " Error on opening XML document ", path);
        xml_tools::CheckNode(root, __FILE__, __LINE__, "rootnode");

        // "&=" does not short-circuit: after a false result the later sections are still built.
        // The order matters: resolutions evaluate their sizes with the constants and check
        // themselves against the size parameter a constant may have named.
        result &= LoadLookAndFeel(root->first_node("lookandfeel"));
        result &= BuildConstantsAndMacrosNode(root->first_node("constants"), true);
        result &= BuildResolutionsNode(root->first_node("resolutions"));
        result &= BuildPredefinedStylesNode(root->first_node("predefined-styles"));
        result &= BuildSharedComponentsNode(root->first_node("sharedcomponents"));
        {
            CTiming componentsTimer("BuildComponentsNode");
            XmlNode* components = RequiredNode(root, "components");
            // The root takes its own attributes from the components element, and must do so before
            // its children are built, since their bounds are recorded as fractions of their
            // parent's size.
            SmartComponent::GetSmartComponentAttribute(components, mRootComponent, mAttributes);
            auto& resolutions = mAttributes.mResolutions;
            // A nameless first entry is the placeholder BuildResolutionsNode adds when there is no
            // resolutions node. It gets the root's size only now, as that size was not known
            // before the attributes were read.
            if (!resolutions.empty() && resolutions.front().name.empty())
            {
                resolutions.front().w = mRootComponent->getWidth();
                resolutions.front().h = mRootComponent->getHeight();
            }
            result &= BuildComponentsNode(components, mRootComponent, 0);
        }
        if (XmlNode* actions = root->first_node("actions"))
            result &= BuildActionsNode(actions);

        if (mMessageLine != nullptr)
        {
            if (!mMessageManagerParent.empty())
            {
                // The parent could not be looked up when the shared components were built, because
                // no component of the description existed then. Entering the line in mComponents
                // also includes it in the two initialisation passes below.
                SmartComponent* parent = FindComponent(mMessageManagerParent);
                if (parent == nullptr)
                    NRV_THROW("Couldn't find component " + mMessageManagerParent + " (parent of messagemanager)");
                parent->addAndMakeVisible(mMessageLine);
                mComponents["Message Manager"] = mMessageLine;
            }
            mMessageLine->UpdateAfterChildrenLoading();
        }
        {
            CTiming initTimer("InitAfterAllGUILoaded");
            // Runs after all components, actions and connections exist, so an implementation may
            // look up any of them. Listeners follow the components, and null entries left by
            // connect actions are skipped.
            for (auto& [name, component] : mComponents)
                component->InitAfterAllGUILoaded(mRootComponent);
            for (auto& [title, listener] : mAttributes.mListeners)
                if (listener != nullptr)
                    listener->OnUIBuilt();
        }
        {
            CTiming asyncTimer("InitAsynchronouslyAtTheEnd (not asynchronous for now)");
            for (auto& [name, component] : mComponents)
                component->InitAsynchronouslyAtTheEnd();
        }
        Log()->Log("timing", 2, "[Images] Loading time : ", VelmoraImageManager::GetInstance()->GetTotalLoadingTime(),
                   " ms.");
        Log()->Log("timing", 2, "[XML] Parse file OK. (", mComponents.size(), " Components)");
        return result;
    }
    catch (const std::exception& error)
    {
        Log()->Log("gui", 4, "[XML] Error on parse file ", path, " : ", error.what());
    }
    catch (...)
    {
        Log()->Log("gui", 4, "[XML] Error on parse file ", path);
    }
    return false;
}

// Matches the whole name exactly and gives null when there is none.
SmartComponent* UIBuilder::FindComponent(const std::string& name) const
{
    const auto found = mComponents.find(name);
    return found != mComponents.end() ? found->second : nullptr;
}

// The cast of a null pointer is null as well, so a missing component and one that is no
// IAboutPanel both end in the same log entry.
void UIBuilder::ShowAboutPanel()
{
    auto* panel = dynamic_cast<IAboutPanel*>(FindComponent("AboutPanel"));
    if (panel == nullptr)
    {
        Log()->Log("gui", CLog::kError, "No component called AboutPanel");
        return;
    }
    panel->OpenAboutPanel();
}

ISmartComponentListener* UIBuilder::FindListener(const std::string& title) const
{
    const auto found = mAttributes.mListeners.find(title);
    return found != mAttributes.mListeners.end() ? found->second : nullptr;
}

// "required" only decides what an absent attribute means: an error or null. A name that is given
// but matches no component throws in either case.
SmartComponent* UIBuilder::FindComponentByAttribute(const XmlAttribute* attribute, const std::string& attributeName,
                                                    const std::string& elementName, bool required)
{
    if (attribute == nullptr)
    {
        if (required)
            xml_tools::CheckAttribute(attribute, __FILE__, __LINE__, attributeName);
        return nullptr;
    }
    const std::string name = ReplaceAliases(Text(attribute), mAttributes.mConstants);
    SmartComponent* component = FindComponent(name);
    if (component == nullptr)
        NRV_THROW("Widget (" + name + ") not found on node " + elementName);
    return component;
}

// Doubles go into mVariables for arithmetic, strings into mConstants for alias replacement. The
// main file passes reset as true; included files pass false and add to the same maps, so their
// constants stay visible to what is built after them. An unknown kind ends the section with false
// and leaves the remaining constants unread.
bool UIBuilder::BuildConstantsAndMacrosNode(XmlNode* element, bool reset)
{
    CTiming timer("Velmora::JuceVelmoraLib::DeclarativeUI::UIBuilder::BuildConstantsAndMacrosNode");
    if (reset)
        mAttributes.ResetGeometryVariables();
    if (element == nullptr)
        return true;
    for (XmlNode* child = element->first_node(); child != nullptr; child = child->next_sibling())
    {
        const std::string name = Text(xml_tools::RequiredAttribute(child, "name"));
        // An empty name is refused here too, with the same message; the test has to come first,
        // because name[0] is read after it.
        if (name.empty() || name[0] == '-' || (name[0] >= '0' && name[0] <= '9'))
            NRV_THROW("Constants can't begin with a '-' or a number: " + name);
        const std::string kind = Name(child);
        if (kind == "double")
        {
            XmlAttribute* value = xml_tools::RequiredAttribute(child, "value");
            // Names may not contain one another: with "width" defined, "knob_width" is refused,
            // and so is a second "width". Doubles are compared only with variables and strings
            // only with constants, so the two kinds do not clash.
            if (CollidesWithAny(name, mAttributes.mVariables))
                NRV_THROW("Constants already existing in map (substring or extrastring) : " + name);
            mAttributes.mVariables[name] = Numbers::Atof(Text(value).c_str());
        }
        else if (kind == "string")
        {
            if (CollidesWithAny(name, mAttributes.mConstants))
                NRV_THROW("Constants already existing in map (substring or extrastring) : " + name);
            // These two names are settings and are not stored in mConstants, so they do not take
            // part in alias replacement through that map.
            if (name == "__SKIN__" || name == "__SIZE__")
            {
                // Only the skin may be given as a literal value. The size has to come from a
                // parameter, because its id is needed later to match the resolutions.
                const XmlAttribute* value = name == "__SKIN__" ? child->first_attribute("value") : nullptr;
                std::string text;
                if (value != nullptr)
                    text = Text(value);
                else
                {
                    ParameterAttributes parameter;
                    GetParameterAttributes(parameter, child, "param", mAttributes);
                    // The controller is needed only to read the parameter's current text and is
                    // destroyed at the end of this block. Without a controller the text stays
                    // empty.
                    std::unique_ptr<IParameterController> controller(
                        CreateParameterController(parameter.mParameterId, nullptr, nullptr));
                    if (controller != nullptr)
                        text = controller->GetValueText();
                    // From here on mSizeParameterId differs from its unset value -1, which turns
                    // on the check in BuildResolutionsNode and the parameter updates in
                    // SetResolution and FitToScreen.
                    if (name == "__SIZE__")
                        mAttributes.mSizeParameterId = parameter.mParameterId;
                }
                if (name == "__SKIN__")
                {
                    mAttributes.mSkinName = text;
                    VelmoraImageManager::GetInstance()->SetSkin(text);
                    Log()->Log("gui", 2, "[XML] Set Current skin to ", text);
                }
                else
                    mAttributes.mCurrentSizeName = text;
            }
            else
                mAttributes.mConstants[name] = Text(xml_tools::RequiredAttribute(child, "value"));
        }
        else
        {
            Log()->Log("gui", 4, "[XML] Constants Node not existing ", kind, " title = ", name);
            return false;
        }
    }
    return true;
}

// Rebuilds the list from the element. When a size parameter is set, the list must match its items
// in number, order and name, because SetResolution and FitToScreen use one index for both.
bool UIBuilder::BuildResolutionsNode(XmlNode* element)
{
    auto& resolutions = mAttributes.mResolutions;
    resolutions.clear();
    if (element == nullptr)
    {
        // One nameless entry keeps the list from being empty; BuildUI fills in its size. Returning
        // here also skips the comparison with the size parameter.
        resolutions.push_back({});
        return true;
    }
    for (XmlNode* child = element->first_node(); child != nullptr; child = child->next_sibling())
    {
        Resolution resolution;
        resolution.name = Text(xml_tools::RequiredAttribute(child, "name"));
        const XmlAttribute* path = child->first_attribute("path");
        resolution.path = path != nullptr ? Text(path) : resolution.name;
        // Width and height may be expressions over the constants, so the constants section has to
        // be read first.
        resolution.w = Truncated(
            ArithmeticExpression::Evaluate(Text(xml_tools::RequiredAttribute(child, "w")), mAttributes.mVariables));
        resolution.h = Truncated(
            ArithmeticExpression::Evaluate(Text(xml_tools::RequiredAttribute(child, "h")), mAttributes.mVariables));
        resolutions.push_back(resolution);
    }
    if (mAttributes.mSizeParameterId != -1)
    {
        std::unique_ptr<IParameterController> controller(
            CreateParameterController(mAttributes.mSizeParameterId, nullptr, nullptr));
        const std::vector<std::string> items =
            controller != nullptr ? controller->GetTextArray() : std::vector<std::string>();
        // A negative item count is raised to 0 before the cast, which would otherwise turn it into
        // a huge unsigned number. A missing controller also counts as 0 items.
        const std::size_t count =
            controller != nullptr ? static_cast<std::size_t>(std::max(0, controller->GetNbItems())) : 0;
        // The image manager is set to the parameter's last item. Comparing count with the size of
        // the text array keeps the index in range.
        if (count > 0 && count <= items.size())
            VelmoraImageManager::GetInstance()->SetSize(items[count - 1]);
        if (count != resolutions.size())
            NRV_THROW("The resolutions node doesn't match the size parameter: The number of resolutions is not the "
                      "same.");
        // Compares position by position: items "S", "M", "L" against resolutions "S", "L", "M"
        // throw at index 1. An item without a text is compared as an empty string.
        for (std::size_t i = 0; i < count; ++i)
        {
            const std::string item = i < items.size() ? items[i] : std::string();
            if (item != resolutions[i].name)
                NRV_THROW("The resolutions node doesn't match the size parameter: Got \"" + item + "\" in param, \"" +
                          resolutions[i].name + "\" in resolution node.");
        }
    }
    return true;
}

// Included files call this as well, so styles of all files gather in one map. The context works on
// a copy, which is renewed only after every child has been added.
bool UIBuilder::BuildPredefinedStylesNode(XmlNode* element)
{
    if (element == nullptr)
        return true;
    for (XmlNode* child = element->first_node(); child != nullptr; child = child->next_sibling())
    {
        if (Name(child) != "predefined-style")
            NRV_THROW("predefined-styles\t- Node not existing\t" + Name(child));
        AddPredefinedStyle(child);
    }
    mAttributes.mPredefinedStyles = mPredefinedStyles;
    return true;
}

// Titles must be unique across the main file, the included files and the shared components. Only
// the node pointer is stored, which holds because ParseAndKeep retains the document.
void UIBuilder::AddPredefinedStyle(XmlNode* element)
{
    const std::string title = Text(xml_tools::RequiredAttribute(element, "title"));
    if (mPredefinedStyles.count(title) != 0)
        NRV_THROW("Style\t" + title + " already found\tin predefined styles");
    mPredefinedStyles[title] = element;
}

// Calls the maker registered for the element name. The result carries the new objects, and the
// caller moves those it needs into the builder's members.
SharedElementObjects UIBuilder::MakeSharedElement(XmlNode* element, const std::string& name,
                                                  const std::string& objectName)
{
    const auto& table = SharedElementTable();
    const auto maker = table.find(name);
    if (maker == table.end())
        NRV_THROW("sharedcomponent - Node not existing " + name);
    SharedElementArguments arguments;
    arguments.element = element;
    arguments.name = objectName;
    arguments.context = &mAttributes;
    arguments.presetManager = mPresetManager;
    arguments.midiAssignmentManager = mMidiAssignmentManager;
    return maker->second(arguments);
}

// First drops what an earlier run left, clearing the context's pointers ahead of their owners,
// then makes one object per child. A null element still does the clearing and the copy of the
// styles.
bool UIBuilder::BuildSharedComponentsNode(XmlNode* element)
{
    CTiming timer("Velmora::JuceVelmoraLib::DeclarativeUI::UIBuilder::BuildSharedComponentsNode");
    // What an earlier call made goes; the preferences stay.
    mAttributes.mParamTooltipManager = nullptr;
    mParamTooltipManager.reset();
    mTextTooltipManager.reset();
    mAttributes.mMultiModulations = nullptr;
    mMultiModulations.reset();
    mAttributes.mMessageManager = nullptr;
    mMessageManagerParent.clear();
    // The entry is erased only if it really is this message line. Left in place, it would have
    // later passes over mComponents call a line the builder has dropped.
    if (mMessageLine != nullptr)
    {
        const auto entry = mComponents.find("Message Manager");
        if (entry != mComponents.end() && entry->second == mMessageLine)
            mComponents.erase(entry);
        mMessageLine = nullptr;
    }
    mMessageManager.reset();
    mColorSelector.reset();
    mMidiAssignDialog.reset();

    if (element != nullptr)
        for (XmlNode* child = element->first_node(); child != nullptr; child = child->next_sibling())
        {
            const std::string name = Name(child);
            if (name == "text_tooltip")
            {
                SharedElementObjects made = MakeSharedElement(child, name, "Tooltip");
                mTextTooltipManager = std::move(made.textTooltipManager);
            }
            else if (name == "preferences")
                mPreferencesManager = MakeSharedElement(child, name, "PreferencesManager").object;
            else if (name == "multimodulations")
            {
                SharedElementObjects made = MakeSharedElement(child, name, "MultiModulations");
                mAttributes.mMultiModulations = made.multiModulations;
                mMultiModulations = std::move(made.object);
            }
            else if (name == "dialog_midi_assign")
            {
                SharedElementObjects made = MakeSharedElement(child, name, "ParamMidiAssignDialog");
                mMidiAssignDialog = std::move(made.object);
                // This is JUCE's own addChildComponent, not AddChildComponent of SmartComponent:
                // the root gets no child record, so it neither owns the dialog nor lays it out
                // proportionally, and the dialog is not made visible here.
                if (made.component != nullptr)
                    mRootComponent->addChildComponent(made.component);
            }
            else if (name == "messagemanager")
            {
                // Both elements fill mTextTooltipManager, so they cannot be used side by side.
                if (mTextTooltipManager != nullptr)
                    NRV_THROW("Can't have both \"text_tooltip\" and \"messagemanager\".");
                SharedElementObjects made = MakeSharedElement(child, name, "Message Manager");
                mMessageManager = std::move(made.object);
                mMessageLine = made.messageLine;
                mAttributes.mMessageManager = made.messageManager;
                // With a parent attribute only the name is kept, and BuildUI attaches the line
                // once the components exist. Without one the root takes it at once.
                if (const XmlAttribute* parent = child->first_attribute("parent"))
                    mMessageManagerParent = Text(parent);
                else if (mMessageLine != nullptr)
                {
                    mRootComponent->addAndMakeVisible(mMessageLine);
                    mComponents.emplace("Message Manager", mMessageLine);
                }
                mParamTooltipManager = std::move(made.paramTooltipManager);
                mAttributes.mParamTooltipManager = mParamTooltipManager.get();
                mTextTooltipManager = std::move(made.textTooltipManager);
            }
            else if (name == "debugtoolbar")
                mAttributes.mDebugToolbar = true;
            else if (name == "color_selector")
            {
                mColorSelector = std::make_unique<ColorSelector>();
                mColorSelector->SetColours({{juce::Colour(255, 0, 0), "MyColor"}});
                mColorSelector->Show();
            }
            else if (name == "predefined-style")
                AddPredefinedStyle(child);
            else
                NRV_THROW("sharedcomponent - Node not existing " + name);
        }
    mAttributes.mPredefinedStyles = mPredefinedStyles;
    return true;
}

// Builds an xmlfile_component in one of two ways. If the file's components element has no
// attributes, its children go straight into the parent and null is returned. Otherwise a new
// component is returned, and componentElement is redirected to the file's element, from which the
// caller reads attributes and children. The actions node is passed back in both cases, since it
// may only run after the children exist.
SmartComponent* UIBuilder::CreateFromIncludedFile(XmlNode* element, const std::string& title, SmartComponent* parent,
                                                  int depth, XmlNode*& componentElement, XmlNode*& actions)
{
    const std::string fileName = Text(xml_tools::RequiredAttribute(element, "filename"));
    std::string folder;
    const bool found = Resources::GetInstance()->FindConfigFile(fileName, folder, false);
    const std::string path = folder + fileName;
    Log()->Log("gui", 1, "Read xmlfilecomponent ", path);
    if (!found)
        NRV_THROW("File not found " + path);
    // Makes different spellings of one path comparable: "skins/../knob.xml" and "knob.xml" give
    // the same text. It works on the text of the path and does not resolve symbolic links.
    const auto canonicalOf = [](const std::string& file)
    {
        std::error_code error;
        return std::filesystem::absolute(file, error).lexically_normal().string();
    };
    const std::string canonical = canonicalOf(path);
    // Only files still being built are on the stack. If a.xml includes b.xml and that includes
    // a.xml again, the stack holds a and b and the third step throws; including a.xml twice side
    // by side is allowed.
    if (canonical == canonicalOf(mXmlFilePath) ||
        std::find(mIncludeStack.begin(), mIncludeStack.end(), canonical) != mIncludeStack.end())
        NRV_THROW("File included recursively " + path);

    XmlNode* root = ParseAndKeep(path);
    xml_tools::CheckNode(root, __FILE__, __LINE__, "rootnode in file " + path);
    // Constants and styles are read before the components of the file, which may use them.
    BuildConstantsAndMacrosNode(root->first_node("constants"), false);
    BuildPredefinedStylesNode(root->first_node("predefined-styles"));
    actions = root->first_node("actions");
    XmlNode* components = RequiredNode(root, "components");
    if (components->first_attribute() == nullptr)
    {
        mIncludeStack.push_back(canonical);
        // The entry must come off on both ways out; otherwise a later, harmless use of the same
        // file would be taken for recursion.
        try
        {
            BuildComponentsNode(components, parent, depth);
        }
        catch (...)
        {
            mIncludeStack.pop_back();
            throw;
        }
        mIncludeStack.pop_back();
        return nullptr;
    }
    componentElement = components;
    // This entry is left on the stack on purpose: the caller still has to build the children, and
    // its IncludeGuard removes the entry afterwards.
    mIncludeStack.push_back(canonical);
    return new SmartComponent(title);
}

// Builds the element's children into parent and calls itself for their children, so a subtree is
// finished before the next sibling starts. Depth only serves the log's indentation and messages.
// The first error throws out of the whole recursion.
bool UIBuilder::BuildComponentsNode(XmlNode* element, SmartComponent* parent, int depth)
{
    CTiming timer("Velmora::JuceVelmoraLib::DeclarativeUI::UIBuilder::BuildComponentsNode");
    const std::string indent(static_cast<std::size_t>(depth) * 4, ' ');
    const auto& table = ComponentElementTable();
    int index = 0;
    for (XmlNode* child = element->first_node(); child != nullptr; child = child->next_sibling(), ++index)
    {
        const std::string name = Name(child);
        const auto entry = table.find(name);
        const ComponentElement* known = entry != table.end() ? &entry->second : nullptr;
        if (known != nullptr && known->kind == ComponentElementKind::Skip)
            continue;
        // Handled before the title is read, so an array needs none. Its expanded components get
        // the same parent and depth as if they stood here directly.
        if (known != nullptr && known->kind == ComponentElementKind::Array)
        {
            BuildArray(child, parent, depth);
            continue;
        }
        const std::string title =
            ReplaceAliases(Text(xml_tools::RequiredAttribute(child, "title")), mAttributes.mConstants);
        Log()->Log("gui", 2, "[XML] ", indent, "(", depth, ") Add node ", index, ":", name, ", attribute = ", title);

        XmlNode* componentElement = child;
        XmlNode* includedActions = nullptr;
        bool included = false;
        SmartComponent* component = nullptr;
        // A null result is normal here: the file's components have then already been built into
        // the parent, and only its actions remain to be run.
        if (known != nullptr && known->kind == ComponentElementKind::XmlFile)
        {
            component = CreateFromIncludedFile(child, title, parent, depth, componentElement, includedActions);
            included = component != nullptr;
        }
        else if (known != nullptr)
        {
            ComponentFactoryArguments arguments{child, title, &mAttributes, mPresetManager, mMidiAssignmentManager,
                                                this};
            component = known->create(arguments);
            if (component != nullptr && known->afterCreate)
                known->afterCreate(component);
        }
        else
        {
            component = CreateCustomComponent(child, title);
            if (component == nullptr)
                NRV_THROW("[XML] " + indent + "(" + std::to_string(depth) + ") Node not existing " + name +
                          " title = " + title);
        }

        if (component != nullptr)
        {
            // Until its parent records it, the new component is ours to delete.
            std::unique_ptr<SmartComponent> owned(component);
            // Keeps an included file on the stack while its children are built below, and takes it
            // off on every exit, exceptions included. For other elements it does nothing.
            struct IncludeGuard
            {
                std::vector<std::string>& stack;
                bool active;
                ~IncludeGuard()
                {
                    if (active)
                        stack.pop_back();
                }
            } guard{mIncludeStack, included};

            // Attached before anything else, so that the OpenGL context can be inherited and the
            // attributes read with the parent in place. If reading them throws, the unique_ptr
            // deletes the component and JUCE's destructor detaches it from the parent.
            parent->addAndMakeVisible(component);
            component->InheritOpenGLContext();
            mAttributes.ResetGeometryVariables();
            SmartComponent::GetSmartComponentAttribute(componentElement, component, mAttributes);
            // Must follow the reading of the attributes, since the tooltip text is empty until
            // then.
            if (mTextTooltipManager != nullptr && !component->GetTooltip().empty())
                mTextTooltipManager->AddComponent(component);
            // Also follows the attributes, because the bounds they set are what gets recorded as
            // fractions. From here the parent owns the component, so the unique_ptr lets go right
            // after; keeping both would delete it twice.
            parent->AddChildComponent(component);
            owned.release();
            SmartComponent* recorded = parent->GetChildComponent(component->getName().toStdString(), false);
            // Uses the name the component has after its attributes were read, not the title, as
            // the parent's record is looked up by it as well.
            const std::string componentName = component->getName().toStdString();
            // Names share one space over the whole description, whatever the nesting or the file.
            // At this point the parent already owns the component, so the throw does not leak it.
            if (mComponents.count(componentName) != 0)
                NRV_THROW("Component " + componentName + " already found.");
            mComponents[componentName] = recorded != nullptr ? recorded : component;
            // Elements registered without buildChildren do not have their child elements built as
            // components. Custom components, which have no entry, always do.
            if (known == nullptr || known->buildChildren)
                BuildComponentsNode(componentElement, component, depth + 1);
            // Called from the inside out: when a component gets this call, its own children have
            // already had theirs.
            component->UpdateAfterChildrenLoading();
        }
        // Runs after the file's components are in mComponents, so its connections can find them.
        // Siblings that follow the included file do not exist yet and cannot be named by these
        // actions.
        if (includedActions != nullptr)
            BuildActionsNode(includedActions);
    }
    return true;
}

// Runs each action's factory and files the listener under its title. An unknown name is logged and
// makes the result false, but the loop goes on and stores the title with a null listener.
bool UIBuilder::BuildActionsNode(XmlNode* element)
{
    bool result = true;
    const auto& table = ActionElementTable();
    for (XmlNode* child = element->first_node(); child != nullptr; child = child->next_sibling())
    {
        const std::string name = Name(child);
        if (name == "array")
        {
            BuildActionsArray(child);
            continue;
        }
        const std::string title =
            ReplaceAliases(Text(xml_tools::RequiredAttribute(child, "title")), mAttributes.mConstants);
        Log()->Log("gui", 2, "[XML] Add actions ", name, " (", title, ")");
        std::unique_ptr<ISmartComponentListener> action;
        const auto factory = table.find(name);
        if (factory != table.end())
            action.reset(factory->second(child, title, mAttributes, mPresetManager));
        else
        {
            result = false;
            Log()->Log("gui", 4, "[XML] Actions - Node not existing ", name);
        }
        // Components and listeners must not share a title, because FindSignals and FindSlots look
        // in both maps by name and would only ever reach the component. The new action is deleted
        // before the throw.
        if (mComponents.count(title) != 0)
        {
            action.reset();
            NRV_THROW("Name already used for component " + title + ".");
        }
        if (mAttributes.mListeners.count(title) != 0)
        {
            action.reset();
            NRV_THROW("ComponentListener " + title + " already found.");
        }
        // Ownership passes to the map, whose entries the destructor deletes.
        mAttributes.mListeners[title] = action.release();
    }
    return result;
}

// Null means the element's name has no registered action. The result is not entered in mListeners
// here, so the destructor does not delete it unless the caller registers it.
ISmartComponentListener* UIBuilder::BuildTabbedGroup(XmlNode* element, const std::string& title)
{
    const auto& table = ActionElementTable();
    const auto factory = table.find(Name(element));
    if (factory == table.end())
        return nullptr;
    return factory->second(element, title, mAttributes, mPresetManager);
}

bool UIBuilder::BuildArray(XmlNode* element, SmartComponent* parent, int depth)
{
    const XmlAttribute* titleAttribute = element->first_attribute("title");
    CTiming timer("Build Array " + (titleAttribute != nullptr ? Text(titleAttribute) : std::string()) +
                  " - parent : " + parent->getName().toStdString());
    // Each entry pairs an expanded node with its aliases. They are applied right before that node
    // is built, because its titles are resolved against the constants at that moment.
    for (const AliasExpansionEntry& entry : ReplaceNodeGetListOfAliasMap(element, mAttributes))
    {
        ApplyAliases(entry.aliases, mAttributes);
        BuildComponentsNode(RequiredNode(entry.node, "components"), parent, depth);
    }
    return true;
}

bool UIBuilder::BuildActionsArray(XmlNode* element)
{
    for (const AliasExpansionEntry& entry : ReplaceNodeGetListOfAliasMap(element, mAttributes))
    {
        // Replaces the aliases in the constants alone, working on a copy of the entry's map,
        // before the titles and the src and dest names of the actions are resolved.
        ReplaceConstants(AliasMap(entry.aliases), mAttributes.mConstants);
        BuildActionsNode(RequiredNode(entry.node, "actions"));
    }
    return true;
}

// Components win over listeners. The cast is needed because a listener need not have signals; one
// without them gives null, just like an unknown name.
Signals* UIBuilder::FindSignals(const std::string& name) const
{
    if (SmartComponent* component = FindComponent(name))
        return component;
    return dynamic_cast<Signals*>(FindListener(name));
}

Slots* UIBuilder::FindSlots(const std::string& name) const
{
    if (SmartComponent* component = FindComponent(name))
        return component;
    return dynamic_cast<Slots*>(FindListener(name));
}

// Connects one signal to one slot by name. A caller may pass the source itself; then "src" is not
// read, and its name stays empty in error messages.
bool UIBuilder::Connect(XmlNode* element, Signals* source)
{
    const auto substituted = [&](const char* name)
    { return ReplaceAliases(Text(xml_tools::RequiredAttribute(element, name)), mAttributes.mConstants); };
    std::string src;
    if (source == nullptr)
    {
        src = substituted("src");
        source = FindSignals(src);
        if (source == nullptr)
            NRV_THROW("Connector src (" + src + ") not found on component or listener");
    }
    const std::string signal = substituted("signal");
    const std::string slot = substituted("slot");
    const std::string dest = substituted("dest");
    const XmlAttribute* subname = element->first_attribute("subname");
    // A positive subname turns dest into a substring pattern: "knob" then matches both "knob_1"
    // and "bigknob". An absent or zero subname asks for the exact name.
    const bool pattern = subname != nullptr && Numbers::Atoi(Text(subname).c_str()) > 0;

    if (dest == "*" || pattern)
    {
        const auto taken = [&](const std::string& name) { return dest == "*" || name.find(dest) != std::string::npos; };
        // Every matching component must accept the connection, and the first that does not throws;
        // with "*" this covers the root too. Connections made before the throw remain.
        for (const auto& [name, component] : mComponents)
            if (taken(name) && !SignalConnector(source, component).Connect(signal, slot))
                NRV_THROW(CannotConnect(signal, src, slot, name));
        // Listeners are treated more leniently than components: those without the slot are passed
        // over, and a failed connection is not reported.
        for (const auto& [title, listener] : mAttributes.mListeners)
        {
            Slots* slots = dynamic_cast<Slots*>(listener);
            if (slots != nullptr && slots->HasSlot(slot) && taken(title))
                SignalConnector(source, slots).Connect(signal, slot);
        }
        return true;
    }

    Slots* destination = FindSlots(dest);
    if (destination == nullptr)
        NRV_THROW("Component dest (" + dest + ") not found on component or listener");
    if (!SignalConnector(source, destination).Connect(signal, slot))
        NRV_THROW(CannotConnect(signal, src, slot, dest));
    return true;
}

// Collects all names first and then connects every source with every destination: 2 sources and 3
// destinations make 6 connections. The order of src and dest children among each other is
// therefore free.
bool UIBuilder::MultiConnect(XmlNode* element)
{
    const std::string signal =
        ReplaceAliases(Text(xml_tools::RequiredAttribute(element, "signal")), mAttributes.mConstants);
    const std::string slot =
        ReplaceAliases(Text(xml_tools::RequiredAttribute(element, "slot")), mAttributes.mConstants);
    std::vector<std::string> sources;
    std::vector<std::string> destinations;
    for (XmlNode* child = element->first_node(); child != nullptr; child = child->next_sibling())
    {
        const std::string kind = Name(child);
        const XmlAttribute* name = child->first_attribute("name");
        if (name == nullptr || (kind != "src" && kind != "dest"))
            NRV_THROW("[multi_connect] Unknown node " + kind + ", or missing name attribute");
        (kind == "src" ? sources : destinations).push_back(ReplaceAliases(Text(name), mAttributes.mConstants));
    }
    if (sources.empty() || destinations.empty())
        NRV_THROW("[multi_connect] Missing sources or destinations");
    for (const std::string& src : sources)
        for (const std::string& dest : destinations)
        {
            Signals* source = FindSignals(src);
            if (source == nullptr)
                NRV_THROW("[multi_connect] Connector src (" + src + ") not found on component or listener");
            Slots* destination = FindSlots(dest);
            if (destination == nullptr)
                NRV_THROW("[multi_connect] Component dest (" + dest + ") not found on component or listener");
            if (!SignalConnector(source, destination).Connect(signal, slot))
                NRV_THROW("[multi_connect] " + CannotConnect(signal, src, slot, dest));
        }
    return true;
}

// Width and height are in the root's own units, already divided by the display scale by both
// callers.
void UIBuilder::ApplySize(int width, int height, const std::string& path)
{
    mRootComponent->setSize(width, height);
    mRootComponent->SetSkinSize(mAttributes.mCurrentResolutionName, path);
}

// Switches to a named resolution and carries it through the size parameter, the images, the
// default font and the root's bounds. Resolution sizes are in physical pixels, hence the divisions
// by the scale: a width of 1400 at scale 2 makes the root 700 wide.
void UIBuilder::SetResolution(const std::string& name)
{
    const auto& screen = nrv::platform::ScreenMetrics::Get();
    const nrv::platform::DisplayMetrics display = screen.GetDisplay(mRootComponent->getScreenPosition());
    const double s = display.scale > 0 ? display.scale : 1.0;
    if (name == mAttributes.mCurrentResolutionName)
        return;
    // Stored before the parameter is set below, so a call with the same name made during that step
    // returns at the test above instead of running again.
    mAttributes.mCurrentResolutionName = name;

    const auto& resolutions = mAttributes.mResolutions;
    const auto found = std::find_if(resolutions.begin(), resolutions.end(),
                                    [&](const Resolution& resolution) { return resolution.name == name; });
    if (found == resolutions.end())
    {
        Log()->Log("gui", 4, "Resolution ", name, " not found in UIBuilder");
        // An unknown name falls back to the size of the last resolution in the list; parameter,
        // images and font stay as they are.
        if (!resolutions.empty())
            mRootComponent->setSize(Truncated(resolutions.back().w / s), Truncated(resolutions.back().h / s));
        return;
    }
    const int index = static_cast<int>(std::distance(resolutions.begin(), found));
    if (mAttributes.mSizeParameterId != -1)
    {
        std::unique_ptr<IParameterController> controller(
            CreateParameterController(mAttributes.mSizeParameterId, nullptr, nullptr));
        if (controller != nullptr)
        {
            const int items = controller->GetNbItems();
            // Spreads the index over 0 to 1: index 2 of 5 items gives 2 / 4 = 0.5. A single item
            // gives 0, which avoids dividing by zero.
            const float value = items > 1 ? static_cast<float>(index) / static_cast<float>(items - 1) : 0.0f;
            if (value != controller->GetValue())
                controller->SetValue(value, true);
        }
    }
    VelmoraImageManager::GetInstance()->SetSize(found->path);

    // A last resolution of width 0 cannot scale the font: it stays as it is.
    if (resolutions.back().w != 0)
    {
        ALookAndFeel* look = ALookAndFeel::GetInstance();
        // Scales the font by the chosen width against that of the last resolution. With scale 2
        // and half the last width this gives 44 / 2 * 0.5 = 11.
        const double height = 22.0 * 2.0 / s * (static_cast<double>(found->w) / resolutions.back().w);
        look->SetDefaultFont(look->GetDefaultFont().withHeight(static_cast<float>(height)));
    }

    const int width = Truncated(found->w / s);
    const int byScale = Truncated(found->h / s);
    // The room from the root's top edge down to the end of the usable screen area. A root inside a
    // parent also leaves space for the window's borders and caption.
    int available = display.userArea.getHeight() - mRootComponent->getY();
    if (mRootComponent->getParentComponent() != nullptr)
        available -= 2 * screen.GetPaddedBorderWidth() + screen.GetCaptionHeight();
    // A root of width 0 has no aspect to keep: the height follows the resolution.
    int height = byScale;
    // Keeps the root's present aspect when that makes it taller than the resolution. A root of 800
    // by 600 going to width 400 needs 300; with 280 from the resolution, 300 is taken.
    if (mRootComponent->getWidth() != 0)
        height = std::max(
            byScale, Truncated(static_cast<double>(mRootComponent->getHeight()) * width / mRootComponent->getWidth()));
    // Applied last so that the screen has the final word: with 290 available, a wanted height of
    // 300 becomes 290.
    height = std::min(available, height);
    ApplySize(width, height, found->path);
}

// Chooses a resolution that fits the display. The size parameter's current choice is kept if it
// fits; otherwise the list is searched and the parameter is set to the result.
void UIBuilder::FitToScreen()
{
    const auto& screen = nrv::platform::ScreenMetrics::Get();
    const nrv::platform::DisplayMetrics display = screen.GetDisplay(mRootComponent->getScreenPosition());
    const auto& resolutions = mAttributes.mResolutions;
    if (resolutions.empty())
    {
        Log()->Log("gui", 4, "Resolution list empty in UIBuilder");
        return;
    }
    const float s = static_cast<float>(display.scale > 0 ? display.scale : 1.0);
    // Limits are turned into physical pixels, the unit of the resolutions. A usable height of 900,
    // borders of 4 and a caption of 23 at scale 2 give (900 - 8 - 23) * 2 = 1738.
    const int limitW = Truncated(display.userArea.getWidth() * s);
    const int limitH =
        Truncated((display.userArea.getHeight() - 2 * screen.GetPaddedBorderWidth() - screen.GetCaptionHeight()) * s);
    // Strictly smaller: a resolution exactly as wide or as high as the limit does not fit.
    const auto fits = [&](const Resolution& resolution) { return resolution.w < limitW && resolution.h < limitH; };

    std::unique_ptr<IParameterController> controller;
    if (mAttributes.mSizeParameterId != -1)
    {
        controller.reset(CreateParameterController(mAttributes.mSizeParameterId, nullptr, nullptr));
        if (controller != nullptr)
        {
            // The index comes from the parameter, so it is checked against the list before use.
            // When the resolution fits, the parameter is left untouched.
            const int current = controller->GetDiscreteIndex();
            if (current >= 0 && current < static_cast<int>(resolutions.size()) && fits(resolutions[current]))
            {
                const Resolution& resolution = resolutions[current];
                ApplySize(Truncated(resolution.w / s), Truncated(resolution.h / s), resolution.path);
                return;
            }
        }
    }
    // Takes the last fitting entry in list order, which is the largest only if the list ascends.
    // With widths 1000, 1500 and 2000 and a limit of 1920, index 1 is chosen. If none fits, index
    // 0 is used all the same.
    std::size_t chosen = 0;
    for (std::size_t i = 0; i < resolutions.size(); ++i)
        if (fits(resolutions[i]))
            chosen = i;
    const Resolution& resolution = resolutions[chosen];
    Log()->Log("gui", 2, "[XML] Set Current size to ", resolution.name);
    if (controller != nullptr)
    {
        // Brings the parameter in line with the choice, by the same mapping of index to 0..1 as in
        // SetResolution.
        const int items = controller->GetNbItems();
        controller->SetValue(items > 1 ? static_cast<float>(chosen) / static_cast<float>(items - 1) : 0.0f, true);
    }
    ApplySize(Truncated(resolution.w / s), Truncated(resolution.h / s), resolution.path);
}

// The whole text is built in memory first and then replaces the file in one step. A null document
// and a failed write both return false.
bool UIBuilder::SaveXmlToFile(const std::string& path, rapidxml::xml_document<char>* document)
{
    if (document == nullptr)
        return false;
    std::string text;
    rapidxml::print(std::back_inserter(text), *document);
    return nrv::platform::WriteFileAtomically(path, text.data(), text.size(), nrv::platform::ExistingTarget::Replace);
}

// The node belongs to the document's pool and lives only as long as the document. With a null
// parent it stays unattached, and the caller has to append it.
XmlNode* UIBuilder::CreateChildNode(rapidxml::xml_document<char>* document, const std::string& name, XmlNode* parent)
{
    // rapidxml stores pointers and copies nothing, so the name goes into the document's pool;
    // pointing at the caller's string would dangle once that is gone.
    char* copied = document->allocate_string(name.c_str(), name.size() + 1);
    XmlNode* node = document->allocate_node(rapidxml::node_element, copied, nullptr, name.size(), 0);
    if (parent != nullptr)
        parent->append_node(node);
    return node;
}

void UIBuilder::AppendAttribute(rapidxml::xml_document<char>* document, XmlNode* element, const std::string& name,
                                const std::string& value)
{
    // The extra character copies the terminating zero. It is needed for an empty value: given a
    // length of 0, rapidxml measures the text up to its terminator.
    char* copiedName = document->allocate_string(name.c_str(), name.size() + 1);
    char* copiedValue = document->allocate_string(value.c_str(), value.size() + 1);
    element->append_attribute(document->allocate_attribute(copiedName, copiedValue, name.size(), value.size()));
}
} // namespace Velmora::JuceVelmoraLib::DeclarativeUI
