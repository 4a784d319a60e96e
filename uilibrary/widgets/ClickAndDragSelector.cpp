/*
 * Lets one mouse gesture carry a value across several buttons and sliders of a parent component.
 * It listens to the registered children: a click stores the child's value in mValue, each drag
 * event looks up what lies under the pointer and applies the gesture there, and the release resets
 * the shared state. Buttons take on whether mValue is above zero, while sliders are handed the
 * mouse event itself. Once a listened component is deleted, the selector detaches from the others
 * and ignores further drags.
 */
#include "uilibrary/widgets/ClickAndDragSelector.h"

#include "app/core/Exception.h"
#include "app/core/Log.h"
#include "basictools/XmlTools.h"
#include "uilibrary/base/AliasExpansion.h"
#include "uilibrary/declarative/IViewControlled.h"
#include "uilibrary/interfaces/IParameterController.h"
#include "uilibrary/widgets/Button.h"
#include "uilibrary/widgets/ButtonControlled.h"
#include "uilibrary/widgets/Slider.h"

#include <algorithm>
#include <memory>

namespace Velmora::JuceVelmoraLib
{
namespace
{
using DeclarativeUI::SmartComponent;
using DeclarativeUI::XmlAttribute;
using DeclarativeUI::XmlNode;

const char* const kClickAndDragSelectorSource = "widgets/ClickAndDragSelector";

CLog* ClickAndDragSelectorLog()
{
    return CSingleton<CLog>::GetInstance();
}

using xml_tools::Text;

std::string NameOf(const juce::Component* component)
{
    return component->getName().toStdString();
}

// The point is in the parent's coordinates. The result is null when nothing is there or when the
// component found is not a SmartComponent.
SmartComponent* SmartAt(juce::Component* parent, juce::Point<int> point)
{
    return dynamic_cast<SmartComponent*>(parent->getComponentAt(point));
}
} // namespace

ClickAndDragSelector::ClickAndDragSelector(const std::string& name, SmartComponent* parent)
    : ISmartComponentListener(name)
    , mParent(parent)
{
}

ClickAndDragSelector::~ClickAndDragSelector()
{
    // The children hold a plain pointer to this listener, so it has to be withdrawn before it
    // goes.
    for (SmartComponent* child : mChildren)
        child->RemoveListener(this);
}

ClickAndDragSelector* ClickAndDragSelector::Create(XmlNode* element, const std::string& name,
                                                   DeclarativeUI::SmartComponentAttributes& context)
{
    const XmlAttribute* parentName = element->first_attribute("parent-name");
    xml_tools::CheckAttribute(parentName, kClickAndDragSelectorSource, __LINE__, "parent-name");
    // A missing root, or one of another type, ends in the same exception as an unknown parent
    // name.
    auto* root = dynamic_cast<SmartComponent*>(context.mRootComponent);
    SmartComponent* parent =
        root != nullptr
            ? root->GetChildComponent(DeclarativeUI::ReplaceAliases(Text(parentName), context.mConstants), true)
            : nullptr;
    if (parent == nullptr)
        throw CException("Parentcomponent " + Text(parentName) + " not found for ClickAndDragSelector " + name,
                         kClickAndDragSelectorSource, __LINE__);
    // If a later child is not found, the exception destroys the selector, whose destructor
    // detaches it from the children already added.
    auto selector = std::make_unique<ClickAndDragSelector>(name, parent);
    for (const DeclarativeUI::AliasExpansionEntry& entry :
         DeclarativeUI::ReplaceNodeGetListOfAliasMap(element, context))
    {
        DeclarativeUI::ReplaceConstants(entry.aliases, context.mConstants);
        for (const XmlNode* child = entry.node->first_node("children"); child != nullptr;
             child = child->next_sibling("children"))
        {
            const XmlAttribute* component = child->first_attribute("component");
            xml_tools::CheckAttribute(component, kClickAndDragSelectorSource, __LINE__, "component");
            const std::string childName = DeclarativeUI::ReplaceAliases(Text(component), context.mConstants);
            SmartComponent* found = parent->GetChildComponent(childName, true);
            if (found == nullptr)
                throw CException("Child component " + childName + " not found for ClickAndDragSelector " + name,
                                 kClickAndDragSelectorSource, __LINE__);
            selector->AddChild(found);
        }
    }
    return selector.release();
}

void ClickAndDragSelector::AddChild(SmartComponent* component)
{
    // The value to spread is taken from the child when it is clicked, so a child that acts only on
    // release is refused. The check comes before the child is stored or listened to.
    if (!component->IsClickOnMouseDown())
        throw CException("Button " + NameOf(component) +
                             " should be trigonmousedown to be used on ClickAndDragSelector",
                         kClickAndDragSelectorSource, __LINE__);
    mChildren.push_back(component);
    component->AddListener(this);
}

void ClickAndDragSelector::onSmartComponentClicked(SmartComponent* component, const juce::MouseEvent&)
{
    if (auto* button = dynamic_cast<Button*>(component))
    {
        mValue = button->GetToggleState() ? 1.0f : 0.0f;
        ClickAndDragSelectorLog()->Log("gui", CLog::kError, "Click on button ", NameOf(component),
                                       " on the ClickAndDragSelector : ", mValue);
    }
    else if (auto* slider = dynamic_cast<Slider*>(component))
    {
        // Restores the two settings that an earlier drag across this slider may have left the
        // other way round.
        slider->SetDragDisabled(false);
        slider->SetJumpOnlyOutsideCursor(true);
        const float value = slider->ActiveController()->GetValue();
        // A reversed slider is mirrored: one whose controller holds 0.25 stores 0.75.
        mValue = slider->IsStyleReverse() ? 1.0f - value : value;
        ClickAndDragSelectorLog()->Log("gui", CLog::kError, "Click on slider ", NameOf(component),
                                       " on the ClickAndDragSelector : ", mValue);
    }
}

void ClickAndDragSelector::OnComponentMouseUp(SmartComponent* component, const juce::MouseEvent&)
{
    // A click stores a button's 0 or 1 or a slider's value, so -1 stands for no gesture in
    // progress.
    mValue = -1.0f;
    mDragging = false;
    // Undoes the SetIsView(false) that a drag applies to its source slider.
    if (auto* view = dynamic_cast<DeclarativeUI::IViewControlled*>(component))
        view->SetIsView(true);
}

void ClickAndDragSelector::OnComponentDragged(SmartComponent* component, const juce::MouseEvent& event)
{
    if (mParent == nullptr)
        return;
    // JUCE keeps sending drag events to the component that was pressed, with positions relative to
    // it, even when the pointer has left it. For a component at (40, 10) in the parent, an event
    // at (55, 5) becomes (95, 15).
    const juce::Point<int> point = mParent->getLocalPoint(component, juce::Point<int>()) + event.getPosition();
    SmartComponent* target = SmartAt(mParent, point);
    // The comparison makes repeated drag events over the same button do nothing after the first.
    // With a slider as the source, any value above zero switches the button on.
    if (auto* button = dynamic_cast<Button*>(target); button != nullptr && button->GetToggleState() != (mValue > 0.0f))
    {
        ClickAndDragSelectorLog()->Log("gui", CLog::kInfo, "Drag on button ", NameOf(component), "->", NameOf(target),
                                       " on the ClickAndDragSelector : ", mValue);
        // The qualified call changes only the plain state; a ButtonControlled then writes its
        // parameter once, where its own override would have written it as well.
        button->Button::SetToggleState(mValue > 0.0f);
        if (auto* controlled = dynamic_cast<ButtonControlled*>(button))
            controlled->WriteParameter();
    }
    auto* source = dynamic_cast<Slider*>(component);
    if (source == nullptr)
        return;
    auto* slider = dynamic_cast<Slider*>(target);
    // The pointer may stray off a row of sliders, so the search is repeated with only its movement
    // across the row. For vertical sliders pressed at (100, 50) with the pointer now at (160,
    // 300), the lookup is (160, 50); horizontal ones would use (100, 300).
    if (slider == nullptr)
    {
        juce::Component* top = component->getTopLevelComponent();
        const juce::MouseEvent relative = event.getEventRelativeTo(top);
        juce::Point<int> lookup;
        const int style = source->GetStyle();
        if (style == kVerticalFader || style == kVerticalBar || style == kVerticalFaderAndBar ||
            style == kDraggableIcon)
            lookup = {relative.getMouseDownX() + relative.getDistanceFromDragStartX(), relative.getMouseDownY()};
        else if (style == kHorizontalFader || style == kHorizontalBar || style == kHorizontalFaderAndBar)
            lookup = {relative.getMouseDownX(), relative.getMouseDownY() + relative.getDistanceFromDragStartY()};
        slider = dynamic_cast<Slider*>(top->getComponentAt(lookup));
        if (slider == nullptr)
            return;
    }
    // The pointer has reached another slider, so the source stops following the drag and is told
    // that the mouse has left it.
    if (slider != source)
    {
        mDragging = true;
        source->SetDragDisabled(true);
        source->SetIsView(false);
        source->mouseExit(event);
    }
    // Stays set until release, so returning to the source slider is handled here too. Before the
    // first crossing nothing happens here and the source keeps its own drag.
    if (mDragging)
    {
        slider->SetDragDisabled(true);
        slider->SetJumpOnlyOutsideCursor(false);
        slider->mouseDown(event);
    }
}

// One deletion retires the whole selector, not just that child: with no parent, drags return at
// once, and with no children the destructor has nothing left to detach.
void ClickAndDragSelector::OnComponentDeleted(SmartComponent* component)
{
    // The others must not keep a listener that may go before them.
    for (SmartComponent* child : mChildren)
        if (child != component)
            child->RemoveListener(this);
    mParent = nullptr;
    mChildren.clear();
}
} // namespace Velmora::JuceVelmoraLib
