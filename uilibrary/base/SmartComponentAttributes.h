#pragma once

#include "app/core/Paths.h"
#include "uilibrary/base/ArithmeticExpression.h"

#include <rapidxml/rapidxml.hpp>

#include <bitset>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace juce
{
class Component;
}

namespace Velmora::JuceVelmoraLib
{
class MultiModulationsCache;
class MessageManager;
class IParamTooltipManager;
} // namespace Velmora::JuceVelmoraLib

namespace Velmora::JuceVelmoraLib::DeclarativeUI
{
class ISmartComponentListener;
class UIBuilder;

using XmlNode = rapidxml::xml_node<char>;
using XmlAttribute = rapidxml::xml_attribute<char>;

// One size a view can be shown at.
struct Resolution
{
    std::string name;
    std::string path;
    int w = 0;
    int h = 0;
};

// The build context: the one record every element handler and factory of a UI description reads
// and extends. The builder owns it; what the build makes keeps a pointer to it.
struct SmartComponentAttributes
{
    // Numeric constants and the geometry variables the expressions read.
    VariableMap mVariables;
    std::vector<Resolution> mResolutions;
    std::string mCurrentResolutionName;
    // The builder's fourth construction argument (0 in this program).
    int mBuilderOption = 0;
    // String constants.
    std::map<std::string, std::string> mConstants;
    std::string mSkinName;
    std::string mCurrentSizeName;
    int mSizeParameterId = -1;
    bool mDebugToolbar = false;
    juce::Component* mRootComponent = nullptr;
    MultiModulationsCache* mMultiModulations = nullptr;
    MessageManager* mMessageManager = nullptr;
    IParamTooltipManager* mParamTooltipManager = nullptr;
    // Style title to its element (the elements live only while the description is built).
    std::map<std::string, XmlNode*> mPredefinedStyles;
    // The action directory, by title; an entry may hold no action.
    std::map<std::string, ISmartComponentListener*> mListeners;
    UIBuilder* mBuilder = nullptr;
    std::function<int(const std::string&)> mParameterIdFromName;
    // What a widget bound through a "macro-param-id" calls with its values; made by the view's
    // macro-parameter callback from the component name and the attribute's text (may be empty).
    using ValueCallback = std::function<void(float)>;
    std::function<ValueCallback(const std::string& title, const std::string& macro)> mMacroParameterCallback;
    bool mHosted = false;

    // The seven geometry variables back at -1.
    void ResetGeometryVariables();
};

// Every key of the map, in key order, replaced by its value's text. An inserted value is not
// scanned again for the same key; later keys do see it.
template <typename Value, typename ToText>
std::string ReplaceAliases(std::string text, const std::map<std::string, Value>& aliases, ToText toText)
{
    // A key can only occur where its first character does: the keys whose first character the
    // text lacks are passed over (a description has hundreds of constants). The keys are in byte
    // order, so a run of them is skipped with one search.
    std::bitset<256> present;
    const auto noteCharacters = [&]
    {
        present.reset();
        for (const char c : text)
            present.set(static_cast<unsigned char>(c));
    };
    noteCharacters();
    auto entry = aliases.begin();
    while (entry != aliases.end())
    {
        const std::string& key = entry->first;
        if (!key.empty() && !present.test(static_cast<unsigned char>(key[0])))
        {
            std::size_t next = static_cast<unsigned char>(key[0]) + 1u;
            while (next < present.size() && !present.test(next))
                ++next;
            if (next == present.size())
                break;
            entry = aliases.lower_bound(std::string(1, static_cast<char>(next)));
            continue;
        }
        if (text.find(key) != std::string::npos)
        {
            text = ReplaceAll(std::move(text), key, toText(entry->second));
            noteCharacters();
        }
        ++entry;
    }
    return text;
}
std::string ReplaceAliases(std::string text, const std::map<std::string, std::string>& aliases);

// The style named by a component's "predefined-style" attribute; nullptr when the attribute is
// absent. An unknown title throws "Style " + title + " not existing".
XmlNode* ApplyPredefinedStyle(const XmlAttribute* predefinedStyle, const std::map<std::string, XmlNode*>& styles);

// The element's own attribute, else the style's, else nullptr. A null element throws.
XmlAttribute* GetStyledAttribute(const std::string& name, const XmlNode* element, const XmlNode* style);

// An element read with the predefined style it names: each attribute on the element, else on the
// style. Naming a style the view does not define throws as ApplyPredefinedStyle does.
class StyledElement
{
public:
    StyledElement(const XmlNode* element, const SmartComponentAttributes& context);

    XmlAttribute* Find(const std::string& name) const { return GetStyledAttribute(name, mElement, mStyle); }
    // The attribute, which must be given by the element or its style ("Attribute (name) required
    // not defined" from `function`).
    XmlAttribute* Required(const std::string& name, const char* function, int line) const;
    // The attribute's text, empty when neither gives it.
    std::string Text(const std::string& name) const;

private:
    const XmlNode* mElement;
    const XmlNode* mStyle;
};
} // namespace Velmora::JuceVelmoraLib::DeclarativeUI
