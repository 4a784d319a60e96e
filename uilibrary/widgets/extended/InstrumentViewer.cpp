/*
 * Moves one named child of the component into a viewport that fills it, so that a panel larger
 * than the view can be scrolled. Once the children are loaded it listens to the panel's own
 * children, and their size and visibility notices lead to FitContent, which resizes the panel to
 * the box around them.
 */
#include "uilibrary/widgets/extended/InstrumentViewer.h"

#include "basictools/XmlTools.h"
#include "uilibrary/widgets/extended/ExtendedFactory.h"

#include <algorithm>
#include <memory>

namespace Velmora::JuceVelmoraLib
{
using DeclarativeUI::SmartComponent;

// Only the name is kept here. The child is looked up in UpdateAfterChildrenLoading, and until then
// mAttached is null and FitContent does nothing.
InstrumentViewer::InstrumentViewer(const std::string& name, const std::string& attachedName, bool fitInstrument)
    : SmartComponent(name)
    , ISmartComponentListener(name + "_Listener")
    , mAttachedName(attachedName)
    , mFitInstrument(fitInstrument)
{
}

InstrumentViewer::~InstrumentViewer()
{
    // The attached panel's children outlive this listener part: they go with the smart children.
    if (mAttached != nullptr)
        for (const DeclarativeUI::ChildComponentRecord& record : mAttached->GetChildRecords())
            record.component->RemoveListener(this);
}

InstrumentViewer* InstrumentViewer::Create(DeclarativeUI::XmlNode* element, const std::string& name)
{
    const DeclarativeUI::XmlAttribute* attached = ExtendedFactory::ElementAttribute(element, "attached_comp");
    const DeclarativeUI::XmlAttribute* fit = ExtendedFactory::ElementAttribute(element, "fit-instrument");
    // Fitting is on unless the attribute turns it off.
    const bool fitInstrument =
        fit != nullptr ? xml_tools::GetBoolAttribute(fit, ExtendedFactory::ElementName(element)) : true;
    return std::make_unique<InstrumentViewer>(name, attached != nullptr ? xml_tools::Text(attached) : std::string(),
                                              fitInstrument)
        .release();
}

void InstrumentViewer::UpdateAfterChildrenLoading()
{
    SmartComponent* attached = GetChildComponent(mAttachedName, false);
    if (attached == nullptr)
        return;
    // The viewport becomes the panel's new parent, so the panel leaves this component's child list
    // first.
    removeChildComponent(attached);
    for (const DeclarativeUI::ChildComponentRecord& record : attached->GetChildRecords())
        record.component->AddListener(this);
    mAttached = attached;
    // False leaves ownership outside the viewport, which therefore won't delete the panel.
    mViewport.setViewedComponent(attached, false);
    addAndMakeVisible(mViewport);
    // Keeps the remaining children in front of the viewport, which covers the whole area.
    mViewport.toBack();
}

void InstrumentViewer::resized()
{
    mViewport.setBounds(0, 0, getWidth(), getHeight());
    SmartComponent::resized();
}

void InstrumentViewer::OnComponentResized(SmartComponent*)
{
    FitContent(nullptr);
}

bool InstrumentViewer::OnComponentVisibilityRequest(SmartComponent* component, bool visible)
{
    // A component about to show is not yet visible, so it is passed along to be counted anyway.
    FitContent(visible ? component : nullptr);
    return true;
}

void InstrumentViewer::FitContent(SmartComponent* extra)
{
    if (mAttached == nullptr || !mFitInstrument || mAttached->GetChildCount() == 0 || mFitting)
        return;
    int right = 0;
    int bottom = 0;
    for (const DeclarativeUI::ChildComponentRecord& record : mAttached->GetChildRecords())
    {
        const SmartComponent* child = record.component.get();
        if (child->isVisible() || child == extra)
        {
            // Edges are measured from the panel's origin: children at (10, 10) sized 100 x 50 and
            // at (200, 0) sized 80 x 120 give 280 x 120.
            right = std::max(right, child->getRight());
            bottom = std::max(bottom, child->getBottom());
        }
    }
    // With nothing visible the panel keeps its last size instead of collapsing to zero.
    if (right > 0 && bottom > 0)
    {
        const juce::ScopedValueSetter<bool> fitting(mFitting, true);
        mAttached->setSize(right, bottom);
    }
}
} // namespace Velmora::JuceVelmoraLib
