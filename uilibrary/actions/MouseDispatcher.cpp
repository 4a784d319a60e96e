/*
 * Forwards the mouse events of a covering mask to other components. Create looks up the mask,
 * registers the new action as its listener and then reads the child nodes into the target list.
 * After that the mask's listener callbacks drive it: the press, release and drag handlers all go
 * through Dispatch, which picks targets by the button held. Mask and targets are held by safe
 * pointers, so a component destroyed in the meantime reads as null.
 */
#include "uilibrary/actions/MouseDispatcher.h"

#include "app/core/Exception.h"
#include "basictools/XmlTools.h"

#include <memory>

namespace Velmora::JuceVelmoraLib
{
namespace
{
using DeclarativeUI::SmartComponent;
using DeclarativeUI::XmlAttribute;
using DeclarativeUI::XmlNode;

const char* const kMouseDispatcherSource = "actions/MouseDispatcher";

using xml_tools::Text;

std::string MouseDispatcherRequired(const XmlNode* node, const char* attribute)
{
    const XmlAttribute* found = node->first_attribute(attribute);
    xml_tools::CheckAttribute(found, kMouseDispatcherSource, __LINE__, attribute);
    return Text(found);
}

// A missing root, or one that is not a SmartComponent, gives null just like an unknown title, so
// callers report all of these as a component not found.
SmartComponent* FindInView(DeclarativeUI::SmartComponentAttributes& context, const std::string& title)
{
    auto* root = dynamic_cast<SmartComponent*>(context.mRootComponent);
    return root != nullptr ? root->GetChildComponent(title, true) : nullptr;
}
} // namespace

MouseDispatcher::MouseDispatcher(const std::string& title, SmartComponent* mask)
    : ISmartComponentListener(title)
    , mMask(mask)
{
    mask->AddListener(this);
}

MouseDispatcher::~MouseDispatcher()
{
    // When the mask was destroyed first, the safe pointer yields null and there is nothing left to
    // unregister from.
    if (SmartComponent* mask = mMask.getComponent())
        mask->RemoveListener(this);
}

MouseDispatcher* MouseDispatcher::Create(XmlNode* element, const std::string& title,
                                         DeclarativeUI::SmartComponentAttributes& context)
{
    // The mask's name is taken as written: no constant is replaced in it.
    const std::string maskName = MouseDispatcherRequired(element, "mask-name");
    SmartComponent* mask = FindInView(context, maskName);
    if (mask == nullptr)
        NRV_THROW("Maskcomponent " + maskName + " not found for MouseDispatcher " + title);
    // Held until complete, so a failing target unregisters the half-built action from its mask.
    auto action = std::make_unique<MouseDispatcher>(title, mask);
    GetDispatcherTargets(element, context, *action);
    return action.release();
}

void MouseDispatcher::GetDispatcherTargets(XmlNode* element, DeclarativeUI::SmartComponentAttributes& context,
                                           MouseDispatcher& action)
{
    for (XmlNode* child = element->first_node(); child != nullptr; child = child->next_sibling())
    {
        const std::string name(child->name(), child->name_size());
        if (name != "smartcomponent")
            NRV_THROW("[MOUSE DISPATCHER] Unknown node " + name);
        const std::string title = MouseDispatcherRequired(child, "title");
        SmartComponent* component = FindInView(context, title);
        if (component == nullptr)
            throw CException("The MouseDispatcher target component " + title + " has not been found.",
                             kMouseDispatcherSource, __LINE__);
        const std::string eventType = MouseDispatcherRequired(child, "event_type");
        // Only the exact text right_click gives kind 0; another value, such as left_click or a
        // misspelling, gives kind 1.
        action.mTargets.push_back({component, eventType == "right_click" ? 0 : 1});
    }
}

template <typename Call> void MouseDispatcher::Dispatch(const juce::MouseEvent& event, Call&& call)
{
    if (mMask == nullptr)
        return;
    // The array index is the target's kind. With both buttons held both passes run, right-button
    // targets first. JUCE keeps the released button in the modifiers of a mouse-up, so releases
    // pass this filter too.
    const bool buttons[2] = {event.mods.isRightButtonDown(), event.mods.isLeftButtonDown()};
    for (int kind = 0; kind < 2; ++kind)
    {
        if (!buttons[kind])
            continue;
        // A forwarded call may destroy components: walk a copy and skip the ones gone.
        const std::vector<Target> targets = mTargets;
        for (const Target& target : targets)
            if (target.kind == kind && target.component != nullptr)
                call(*target.component.getComponent());
    }
}

void MouseDispatcher::onSmartComponentClicked(SmartComponent*, const juce::MouseEvent& event)
{
    Dispatch(event, [&](SmartComponent& target) { target.mouseDown(event); });
}

void MouseDispatcher::OnComponentMouseUp(SmartComponent*, const juce::MouseEvent& event)
{
    Dispatch(event, [&](SmartComponent& target) { target.mouseUp(event); });
}

void MouseDispatcher::OnComponentDragged(SmartComponent*, const juce::MouseEvent& event)
{
    Dispatch(event,
             [&](SmartComponent& target)
             {
                 // Raising a component can run callbacks that delete it, and target is a plain
                 // reference, so the guard is tested before the drag is passed on.
                 juce::Component::SafePointer<SmartComponent> guard(&target);
                 target.toFront(true);
                 if (guard != nullptr)
                     target.mouseDrag(event);
                 // Raising the target may have put it above the mask, so the mask goes back on top
                 // to keep covering it.
                 if (mMask != nullptr)
                     mMask->toFront(true);
             });
}

void MouseDispatcher::OnComponentDeleted(SmartComponent*)
{
    // The action registers with the mask alone, so the deleted component is the mask. From here on
    // Dispatch returns at once and the destructor skips RemoveListener.
    mMask = nullptr;
    mTargets.clear();
}
} // namespace Velmora::JuceVelmoraLib
