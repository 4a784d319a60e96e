/*
 * Turns the XML attributes of one component into its bounds, pictures, flags, colours and extra
 * graphics. The order of the steps matters: the parent and the previous sibling fill the geometry
 * variables, the expressions for position and size read them, the result is checked against the
 * parent, and only then are the bounds set and the drawables built on the final pixel size. A
 * scoped guard lends those variables to the shared context for the duration of the read. Bad input
 * ends the read with an exception, and settings already applied to the component stay applied.
 */
#include "uilibrary/declarative/SmartComponent.h"

#include "app/core/Exception.h"
#include "basictools/IntConversion.h"
#include "basictools/NumberReaders.h"
#include "basictools/XmlTools.h"
#include "uilibrary/base/ArithmeticExpression.h"
#include "uilibrary/look/AColour.h"
#include "uilibrary/look/DrawableLine.h"
#include "uilibrary/look/VelmoraImageManager.h"

#include <array>
#include <climits>
#include <cmath>

namespace Velmora::JuceVelmoraLib::DeclarativeUI
{
namespace
{
// The component's geometry variables live in the context's map while its attributes and drawables
// are read (copying the map per component would cost more than the whole rest); the values they had
// come back on every way out, so the context looks as if it had never been touched.
class ScopedGeometryVariables
{
public:
    explicit ScopedGeometryVariables(VariableMap& variables)
        : mVariables(variables)
    {
        // A name that is already present keeps its value until the reader overwrites it; a missing
        // one is added as -1, which the reader takes to mean unknown.
        for (std::size_t i = 0; i < kNames.size(); ++i)
        {
            const auto found = mVariables.find(kNames[i]);
            mSaved[i].present = found != mVariables.end();
            if (mSaved[i].present)
                mSaved[i].value = found->second;
            else
                mVariables.emplace(kNames[i], -1.0);
        }
    }
    ~ScopedGeometryVariables()
    {
        // Names that were absent are erased rather than left at -1, so a later lookup in the
        // context does not find them.
        for (std::size_t i = 0; i < kNames.size(); ++i)
        {
            if (mSaved[i].present)
                mVariables[kNames[i]] = mSaved[i].value;
            else
                mVariables.erase(kNames[i]);
        }
    }
    // A copy would restore the same map a second time, possibly over newer values.
    ScopedGeometryVariables(const ScopedGeometryVariables&) = delete;
    ScopedGeometryVariables& operator=(const ScopedGeometryVariables&) = delete;

private:
    // Each name shares its index with its entry in mSaved, so a new name needs both arrays
    // enlarged.
    static constexpr std::array<const char*, 7> kNames = {"PW", "PH", "PXB", "PXE", "PYB", "PYE", "FILL"};
    struct Saved
    {
        bool present = false;
        double value = 0;
    };
    VariableMap& mVariables;
    std::array<Saved, 7> mSaved{};
};
} // namespace

bool GetBoolAttribute(const XmlAttribute* attribute, const std::string& elementName, const VariableMap& variables)
{
    // Here a missing attribute is an error, so callers with an optional one test for null first.
    if (attribute == nullptr)
        NRV_THROW("Attribute empty for node " + elementName);
    std::string text = xml_tools::Text(attribute);
    // Only text that is exactly a variable's name is replaced; expressions are not evaluated.
    const auto variable = variables.find(text);
    if (variable != variables.end())
    {
        // Halves round away from zero, so 0.5 becomes "1" and 0.4 becomes "0". The range test
        // comes before the cast because converting an out-of-range double to int is undefined;
        // such values, and NaN, become "0".
        const double rounded = std::round(variable->second);
        text = std::to_string(rounded >= INT_MIN && rounded <= INT_MAX ? static_cast<int>(rounded) : 0);
    }
    return xml_tools::ParseBool(text, elementName, std::string(attribute->name(), attribute->name_size()));
}

void SmartComponent::GetSmartComponentAttribute(const XmlNode* element, SmartComponent* component,
                                                SmartComponentAttributes& context)
{
    VelmoraImageManager* images = VelmoraImageManager::GetInstance();
    const std::string name = component->getName().toStdString();
    const std::string elementName(element->name(), element->name_size());

    // 1. The style, and this component's geometry variables.
    const XmlNode* style =
        ApplyPredefinedStyle(element->first_attribute("predefined-style"), context.mPredefinedStyles);
    const auto attribute = [&](const char* key) { return GetStyledAttribute(key, element, style); };
    // The setter runs only when the attribute exists, so an absent flag leaves the component's
    // current setting alone.
    const auto flag = [&](const char* key, auto apply)
    {
        if (const XmlAttribute* a = attribute(key))
            apply(xml_tools::GetBoolAttribute(a, elementName));
    };
    // Must be in place before the first expression is evaluated and live until the drawables have
    // been read.
    ScopedGeometryVariables geometry(context.mVariables);
    VariableMap& variables = context.mVariables;
    // Uses the variables as they stand at the moment of the call, so each one has to be set before
    // the attribute that may refer to it.
    const auto evaluate = [&](const XmlAttribute* a)
    { return ArithmeticExpression::Evaluate(xml_tools::Text(a), variables); };

    // 2. The parent and the previous sibling.
    juce::Component* parent = component->getParentComponent();
    // With no parent both stay at -1 and the bounds check further down is skipped.
    double pw = -1;
    double ph = -1;
    if (parent != nullptr)
    {
        pw = parent->getWidth();
        ph = parent->getHeight();
        variables["PW"] = pw;
        variables["PH"] = ph;
        SmartComponent* smartParent = dynamic_cast<SmartComponent*>(parent);
        // A parent that is a plain JUCE component supplies only PW and PH. The sibling is the
        // parent's last added child at the time of this call.
        if (smartParent != nullptr && smartParent->GetChildCount() > 0)
        {
            const SmartComponent* previous = smartParent->GetLastAddedChild();
            if (previous == nullptr)
                NRV_THROW("Error when getting previous component of component " + name);
            // The B names hold the sibling's near edge and the E names its far edge: a sibling at
            // x 10 with width 50 gives PXB 10 and PXE 60.
            variables["PXB"] = previous->getX();
            variables["PXE"] = Numbers::SaturatingSum(previous->getX(), previous->getWidth());
            variables["PYB"] = previous->getY();
            variables["PYE"] = Numbers::SaturatingSum(previous->getY(), previous->getHeight());
        }
    }

    // 3. The default size, from the background image when there is one.
    double x = -1;
    double y = -1;
    // The size the component already has is the fallback when no picture, offset or explicit size
    // replaces it.
    double width = component->getWidth();
    double height = component->getHeight();
    if (const XmlAttribute* background = attribute("bg-image"))
    {
        const std::string value = ReplaceAliases(xml_tools::Text(background), context.mConstants);
        if (!component->SetImage("bg-image", value, true))
            NRV_THROW("Can't find background image " + value + " for component " + name);
        component->SetSizeFromImage("bg-image");
        // The normal picture also serves as the hover picture until "bg-image-hover", read further
        // down, replaces it.
        component->SetImage("bg-image-hover", value, true);
        int imageWidth = 0;
        int imageHeight = 0;
        if (!component->GetImageSize("bg-image", imageWidth, imageHeight))
            imageWidth = imageHeight = 0;
        width = imageWidth;
        height = imageHeight;
        // For an SVG the size comes from the drawable's own bounds, rounded to whole pixels; if no
        // drawable is found, the size obtained above stays.
        if (VelmoraImageManager::IsSvg(value))
        {
            for (const ImageEntry& entry : component->GetImageEntries())
                if (entry.key == "bg-image")
                    if (juce::Drawable* drawable = images->GetDrawable(entry.path))
                    {
                        const juce::Rectangle<int> bounds = drawable->getDrawableBounds().toNearestInt();
                        width = bounds.getWidth();
                        height = bounds.getHeight();
                    }
        }
    }

    // 4. Offsets from the previous sibling.
    const XmlAttribute* offsetX = attribute("offset-x");
    const XmlAttribute* offsetY = attribute("offset-y");
    // One offset is enough to place both axes; the axis without one lines up with the sibling's
    // near edge. After a sibling at (10, 20) sized 50 by 30, an "offset-x" of 5 gives x = 5 + 60 =
    // 65, y = 20 and the sibling's size, which takes precedence over a background picture's.
    if (offsetX != nullptr || offsetY != nullptr)
    {
        // With no sibling to measure from, offsets count from 0. The inherited size is then 0 as
        // well, so "w" and "h" have to be given or the size checks below refuse the component.
        if (variables["PXB"] == -1)
            variables["PXB"] = variables["PYB"] = variables["PXE"] = variables["PYE"] = 0;
        x = offsetX != nullptr ? evaluate(offsetX) + variables["PXE"] : variables["PXB"];
        y = offsetY != nullptr ? evaluate(offsetY) + variables["PYE"] : variables["PYB"];
        width = variables["PXE"] - variables["PXB"];
        height = variables["PYE"] - variables["PYB"];
    }

    // 5.-7. Position and size.
    const XmlAttribute* xAttribute = attribute("x");
    // The attribute may be left out only when an offset has already produced a position; when both
    // are present, the explicit value wins.
    if (x == -1)
        xml_tools::CheckAttribute(xAttribute, __FILE__, __LINE__, "x");
    if (xAttribute != nullptr)
        x = evaluate(xAttribute);
    const XmlAttribute* yAttribute = attribute("y");
    if (y == -1)
        xml_tools::CheckAttribute(yAttribute, __FILE__, __LINE__, "y");
    if (yAttribute != nullptr)
        y = evaluate(yAttribute);
    // FILL is the room from x to the parent's right edge: a parent 300 wide and x = 40 give 260.
    // It needs the final x and has to be set before "w" is evaluated.
    variables["FILL"] = pw - x;
    if (const XmlAttribute* w = attribute("w"))
        width = evaluate(w);
    // Written as a negated comparison so that NaN is refused too.
    if (!(width > 0))
        NRV_THROW("Width is negative or null for component " + name);
    // The same name now means the room down to the parent's bottom edge, so "h" never sees the
    // horizontal value.
    variables["FILL"] = ph - y;
    if (const XmlAttribute* h = attribute("h"))
        height = evaluate(h);
    if (!(height > 0))
        NRV_THROW("Height is negative or null for component " + name);

    // 8. Flags.
    flag("check-bounds", [&](bool on) { component->SetCheckBounds(on); });
    flag("should-save-bounds", [&](bool on) { component->SetShouldSaveBounds(on); });
    flag("is-resizing", [&](bool on) { component->SetResizing(on); });
    flag("save-buffer-to-image", [&](bool on) { component->setBufferedToImage(on); });
    flag("is-opaque", [&](bool on) { component->setOpaque(on); });

    // 9. Inside the parent.
    if (component->GetCheckBounds() && parent != nullptr)
    {
        // This test depends on "check-bounds" having been applied in the step before.
        const std::string parentName = parent->getName().toStdString();
        if (x < 0)
            NRV_THROW("Position X is negative for component " + name);
        if (y < 0)
            NRV_THROW("Position Y is negative for component " + name);
        // Touching the edge is allowed: x = 40 and width 260 fit a parent 300 wide. The comparison
        // uses the values before truncation.
        if (x + width > pw)
            NRV_THROW("Horizontal Bounds Failure: " + name + " (x:" + Numbers::ToText(x) + ",w:" + Numbers::ToText(width) + ")" +
                      " Parent : " + parentName + " (w:" + std::to_string(parent->getWidth()) + ")\n");
        if (y + height > ph)
            NRV_THROW("Vertical Bounds Failure: " + name + " (y:" + Numbers::ToText(y) + ",h:" + Numbers::ToText(height) + ")" +
                      " Parent : " + parentName + " (h:" + std::to_string(parent->getHeight()) + ")\n");
    }

    // 10. Bounds.
    const int pixelWidth = DrawableDetail::TruncateToInt(width);
    const int pixelHeight = DrawableDetail::TruncateToInt(height);
    // Position and size are truncated separately, so x = 10.6 with width 20.7 becomes 10 and 20,
    // ending at 30 rather than 31.
    component->setBounds(DrawableDetail::TruncateToInt(x), DrawableDetail::TruncateToInt(y), pixelWidth, pixelHeight);

    // 11.-12. Hit tests and mouse interception.
    flag("alpha-hit-test", [&](bool on) { component->SetIgnoreAlpha(!on); });
    if (const XmlAttribute* threshold = attribute("alpha-hit-test-threshold"))
        component->SetAlphaHitTestThreshold(static_cast<float>(Numbers::Atof(threshold->value())));
    const XmlAttribute* intercept = attribute("intercept-mouse");
    // Clicks on the children are considered only when the component itself refuses the mouse;
    // without "allow-click-on-children" they are refused as well.
    if (intercept != nullptr && !xml_tools::GetBoolAttribute(intercept, elementName))
    {
        const XmlAttribute* children = attribute("allow-click-on-children");
        component->setInterceptsMouseClicks(false,
                                            children != nullptr && xml_tools::GetBoolAttribute(children, elementName));
    }

    // 13.-16. Hover picture, colours, state, link, tooltip, visibility, shadow.
    if (const XmlAttribute* hover = attribute("bg-image-hover"))
    {
        const std::string value = ReplaceAliases(xml_tools::Text(hover), context.mConstants);
        if (!component->SetImage("bg-image-hover", value, true))
            NRV_THROW("Can't find background image hover " + value + " for component " + name);
    }
    if (const XmlAttribute* colour = attribute("fg-color"))
        component->SetForegroundColour(AColour::ParseColourValue(colour, context));
    if (const XmlAttribute* colour = attribute("hover-color"))
        component->SetHoverColour(AColour::ParseColourValue(colour, context));
    if (const XmlAttribute* colour = attribute("disable-color"))
        component->SetDisableColour(AColour::ParseColourValue(colour, context));
    flag("disable", [&](bool on) { component->setEnabled(!on); });
    if (const XmlAttribute* url = attribute("url"))
        component->SetUrl(xml_tools::Text(url));
    if (const XmlAttribute* tooltip = attribute("tooltip"))
        component->SetTooltip(xml_tools::Text(tooltip));
    // Read with the overload that takes the variables, so a variable's name can decide the
    // visibility; the plain flags do not have that.
    if (const XmlAttribute* hide = attribute("hide"))
        if (GetBoolAttribute(hide, elementName, variables))
            component->Close("");
    // Outside a host the attribute is not even read.
    if (context.mHosted)
        flag("hide-if-hosted",
             [&](bool on)
             {
                 if (on)
                     component->Close("");
             });
    flag("dropshadow",
         [&](bool on)
         {
             if (on)
                 component->UseDropShadow();
         });

    // 17. The drawable part covers the whole component.
    component->SetParentSize(pixelWidth, pixelHeight);
    // The guard is still active here, and FILL still holds the vertical room last set for "h".
    ADrawable::GetDrawableAttribute(element, component, context, true);

    // 18. Extra drawables.
    const XmlNode* graphics = element->first_node("graphics");
    if (graphics == nullptr)
        return;
    for (const XmlNode* child = graphics->first_node(); child != nullptr; child = child->next_sibling())
    {
        // Comments and text between the elements are skipped, or they would be refused as unknown
        // drawable types.
        if (child->type() != rapidxml::node_element)
            continue;
        const XmlAttribute* titleAttribute = child->first_attribute("title");
        // Required for every kind of graphic and checked before the kind is known, since the error
        // for an unknown kind quotes it.
        xml_tools::CheckAttribute(titleAttribute, __FILE__, __LINE__, "title");
        const std::string title = ReplaceAliases(xml_tools::Text(titleAttribute), context.mConstants);
        const std::string kind(child->name(), child->name_size());
        if (kind == "drawable")
        {
            auto drawable = std::make_unique<ADrawable>(title);
            // The size is the truncated one the component really has, and it is set before the
            // attributes are read.
            drawable->SetParentSize(pixelWidth, pixelHeight);
            ADrawable::GetDrawableAttribute(child, drawable.get(), context, false);
            // Handed over only once fully read: if reading throws, the unique_ptr frees the
            // drawable and the component never receives a half-built one.
            component->AddGraphic(std::move(drawable));
        }
        else if (kind == "line")
        {
            auto line = std::make_unique<DrawableLine>(title);
            line->SetParentSize(pixelWidth, pixelHeight);
            DrawableLine::GetDrawableLineAttribute(child, line.get(), context);
            component->AddGraphic(std::move(line));
        }
        else
            NRV_THROW("Unknown drawable type : " + kind + " for drawable " + title);
    }
}
} // namespace Velmora::JuceVelmoraLib::DeclarativeUI
