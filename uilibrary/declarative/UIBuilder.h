#pragma once

#include "uilibrary/base/SmartComponentAttributes.h"
#include "uilibrary/declarative/IParameterControllerGenerator.h"
#include "uilibrary/declarative/SmartComponent.h"
#include "uilibrary/interfaces/ElementTables.h"
#include "uilibrary/interfaces/ITooltipManagers.h"
#include "uilibrary/interfaces/SharedElements.h"

#include <rapidxml/rapidxml.hpp>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace Velmora::JuceVelmoraLib
{
class IMidiAssignmentManager;
class IPresetManager;
class ColorSelector;
} // namespace Velmora::JuceVelmoraLib

namespace Velmora::JuceVelmoraLib::DeclarativeUI
{
// Registers the elements the builder itself answers ("label", "smartcomponent", "toolbar_preset",
// the skipped names, "array", "xmlfile_component"); the builder calls it too.
void RegisterDeclarativeElements();

// Builds a view from its UI description into the view's root component. The view deletes its
// root component before the builder.
class UIBuilder : public IParameterControllerGenerator
{
public:
    // Throws Velmora::CException when the MIDI assignments are not 16 channels of 130 controllers.
    UIBuilder(IPresetManager* presetManager, IMidiAssignmentManager* midiAssignmentManager,
              SmartComponent* rootComponent, int option);
    ~UIBuilder() override;

    UIBuilder(const UIBuilder&) = delete;
    UIBuilder& operator=(const UIBuilder&) = delete;

    // An element name no factory knows; none here.
    virtual SmartComponent* CreateCustomComponent(XmlNode* element, const std::string& title);
    // The parameter text read as a decimal int.
    virtual std::uint32_t GetParameterIdFromName(const std::string& title, const std::string& parameter, bool internal);
    virtual bool LoadLookAndFeel(const XmlNode* element);

    // Builds the whole view; true when every step succeeded. The product name is not used.
    bool BuildUI(const std::string& path, const std::string& productName);

    SmartComponent* FindComponent(const std::string& name) const;
    // Opens the view's component called "AboutPanel" when it is an about panel (else logs).
    void ShowAboutPanel();
    ISmartComponentListener* FindListener(const std::string& title) const;
    // The component an attribute names (constants substituted); throws when it is required and
    // absent or names no component.
    SmartComponent* FindComponentByAttribute(const XmlAttribute* attribute, const std::string& attributeName,
                                             const std::string& elementName, bool required);

    bool BuildConstantsAndMacrosNode(XmlNode* element, bool reset);
    bool BuildResolutionsNode(XmlNode* element);
    bool BuildPredefinedStylesNode(XmlNode* element);
    void AddPredefinedStyle(XmlNode* element);
    bool BuildSharedComponentsNode(XmlNode* element);
    bool BuildComponentsNode(XmlNode* element, SmartComponent* parent, int depth);
    bool BuildActionsNode(XmlNode* element);
    bool BuildArray(XmlNode* element, SmartComponent* parent, int depth);
    bool BuildActionsArray(XmlNode* element);
    // A "connect" element; the source is read from "src" when none is given. Throws what cannot
    // be connected; the connections made before stay.
    bool Connect(XmlNode* element, Signals* source = nullptr);
    bool MultiConnect(XmlNode* element);

    // A tab group element ("tabbed_group", "resizable_tabbed_group", "sliding_tabbed_group")
    // handed to the group build the widgets registered for its name; none when nothing is.
    ISmartComponentListener* BuildTabbedGroup(XmlNode* element, const std::string& title);
    // Whether the tab groups check their parameter's item count after they are built; off unless
    // set.
    void SetCheckParameters(bool check) { mCheckParameters = check; }
    bool GetCheckParameters() const { return mCheckParameters; }

    void SetResolution(const std::string& name);
    void FitToScreen();
    std::vector<Resolution> GetResolutions() const { return mAttributes.mResolutions; }
    std::string GetCurrentResolutionName() const { return mAttributes.mCurrentResolutionName; }

    SmartComponentAttributes& GetAttributes() { return mAttributes; }
    const std::map<std::string, SmartComponent*>& GetComponents() const { return mComponents; }
    IPresetManager* GetPresetManager() const { return mPresetManager; }
    IMidiAssignmentManager* GetMidiAssignmentManager() const { return mMidiAssignmentManager; }
    ColorSelector* GetColorSelector() const { return mColorSelector.get(); }
    ITextTooltipManager* GetTextTooltipManager() const { return mTextTooltipManager.get(); }
    IParamTooltipManager* GetParamTooltipManager() const { return mParamTooltipManager.get(); }

    // Writes the document through an atomic write; false leaves the old file as it was.
    static bool SaveXmlToFile(const std::string& path, rapidxml::xml_document<char>* document);
    // Both copy their texts into the document's pool.
    static XmlNode* CreateChildNode(rapidxml::xml_document<char>* document, const std::string& name, XmlNode* parent);
    static void AppendAttribute(rapidxml::xml_document<char>* document, XmlNode* element, const std::string& name,
                                const std::string& value);

private:
    struct ParsedDocument;

    // Parses a file and keeps it while the builder lives (styles point into it).
    XmlNode* ParseAndKeep(const std::string& path);
    SmartComponent* CreateFromIncludedFile(XmlNode* element, const std::string& title, SmartComponent* parent,
                                           int depth, XmlNode*& componentElement, XmlNode*& actions);
    void ApplySize(int width, int height, const std::string& path);
    SharedElementObjects MakeSharedElement(XmlNode* element, const std::string& name, const std::string& objectName);
    Signals* FindSignals(const std::string& name) const;
    Slots* FindSlots(const std::string& name) const;

    std::string mXmlFilePath;
    SmartComponent* mRootComponent;
    std::map<std::string, SmartComponent*> mComponents;
    SmartComponentAttributes mAttributes;
    SharedObjectHandle mMessageManager = NoSharedObject();
    // The message manager as a component of the view.
    SmartComponent* mMessageLine = nullptr;
    std::string mMessageManagerParent;
    std::unique_ptr<IParamTooltipManager> mParamTooltipManager;
    std::unique_ptr<ITextTooltipManager> mTextTooltipManager;
    SharedObjectHandle mPreferencesManager = NoSharedObject();
    SharedObjectHandle mMultiModulations = NoSharedObject();
    SharedObjectHandle mMidiAssignDialog = NoSharedObject();
    std::unique_ptr<ColorSelector> mColorSelector;
    std::map<std::string, XmlNode*> mPredefinedStyles;
    IPresetManager* mPresetManager;
    IMidiAssignmentManager* mMidiAssignmentManager;
    // Every parsed description and included file, kept until the builder goes.
    std::vector<std::unique_ptr<ParsedDocument>> mDocuments;
    // The included files being read, to refuse a file that includes itself.
    std::vector<std::string> mIncludeStack;
    bool mCheckParameters = false;
};
} // namespace Velmora::JuceVelmoraLib::DeclarativeUI
