/*
 * Shows each effect of a chain as the one picture that matches its position, and keeps positions
 * distinct. Once the children exist, UpdateAfterChildrenLoading sorts the pictures by effect and
 * records the parameters' values. From then on OnParameterChanged compares a changed value with
 * the recorded ones, hands the old position to the displaced effect and switches the pictures. A
 * resize runs the same path to refresh what is visible.
 */
#include "uilibrary/widgets/extended/Stomps.h"

#include "basictools/NumberReaders.h"
#include "basictools/XmlTools.h"
#include "uilibrary/interfaces/IParameterController.h"
#include "uilibrary/widgets/extended/ExtendedFactory.h"

#include <algorithm>
#include <memory>

namespace Velmora::JuceVelmoraLib
{
namespace
{
using DeclarativeUI::SmartComponent;
using DeclarativeUI::XmlAttribute;
using DeclarativeUI::XmlNode;

// An effect's number is the last character of its child's name: no list beyond 9 can fill.
constexpr int kMaxEffectNumber = 9;

int RequiredInt(const XmlNode* element, const char* name, int line)
{
    const XmlAttribute* attribute = ExtendedFactory::ElementAttribute(element, name);
    xml_tools::CheckAttribute(attribute, __FILE__, line, name);
    return Numbers::Atoi(xml_tools::Text(attribute).c_str());
}
} // namespace

StompCable::StompCable(const std::string& name, int fromSlot, int toSlot)
    : SmartComponent(name)
    , mFromSlot(fromSlot)
    , mToSlot(toSlot)
{
}

StompCable* StompCable::Create(XmlNode* element, const std::string& name)
{
    const int from = RequiredInt(element, "from-slot", __LINE__);
    const int to = RequiredInt(element, "to-slot", __LINE__);
    return std::make_unique<StompCable>(name, from, to).release();
}

// The number of lists is held between 0 and 9 while mNbEffects keeps the number as given: 12
// yields nine lists, -1 none. Without the clamp a negative count would turn into a huge size_t.
Stomps::Stomps(const std::string& name, DeclarativeUI::IParameterControllerGenerator* generator,
               const std::vector<int>& parameterIds, int nbEffects)
    : SmartComponent(name)
    , IViewControlled(generator, parameterIds, this)
    , mStompLists(static_cast<std::size_t>(std::clamp(nbEffects, 0, kMaxEffectNumber)))
    , mNbEffects(nbEffects)
    , mParameterIds(parameterIds)
{
}

Stomps::~Stomps() = default;

Stomps* Stomps::Create(XmlNode* element, const std::string& name,
                       DeclarativeUI::IParameterControllerGenerator* generator,
                       DeclarativeUI::SmartComponentAttributes& context)
{
    const DeclarativeUI::ParametersAttributes parameters = ExtendedFactory::Parameters(element, name, context);
    const std::vector<int>& ids = ExtendedFactory::ParameterIds(parameters, 1, element, name);
    const int effects = RequiredInt(element, "nb-effects", __LINE__);
    return std::make_unique<Stomps>(name, generator, ids, effects).release();
}

void Stomps::UpdateAfterChildrenLoading()
{
    for (const DeclarativeUI::ChildComponentRecord& record : GetChildRecords())
    {
        const std::string name = record.component->getName().toStdString();
        if (name.rfind("Effect", 0) != 0)
            continue;
        // Only the last character counts: "Effect12" is effect 2.
        const int effect = Numbers::ToInt(name.substr(name.size() - 1));
        // An effect number of 0 or past the last list leaves the child as it is, outside the
        // switching.
        if (effect >= 1 && effect <= static_cast<int>(mStompLists.size()))
        {
            // The order of the child records gives the position: an effect's first picture stands
            // for index 0.
            mStompLists[static_cast<std::size_t>(effect - 1)].push_back(record.component.get());
            record.component->setVisible(false);
            record.component->setAlwaysOnTop(true);
        }
    }
    for (const int id : mParameterIds)
        mLastValues[id] = GetParameterController(id)->GetValue();
    // Until this is set OnParameterChanged returns at once, because it needs both the lists and
    // the recorded values.
    mReady = true;
}

void Stomps::resized()
{
    SmartComponent::resized();
    // An id that is not recorded skips the exchange, so only the pictures are refreshed.
    if (!mStompLists.empty())
        OnParameterChanged(0);
}

void Stomps::OnParameterChanged(int parameterId)
{
    if (!mReady)
        return;
    const auto last = mLastValues.find(parameterId);
    if (last != mLastValues.end())
    {
        // The effect that stood where this one goes takes its old place.
        const float value = GetParameterController(parameterId)->GetValue();
        // With A at 0 and B at 0.5, moving A to 0.5 sends B to 0. The match is exact float
        // equality.
        const float old = last->second;
        for (auto& [id, held] : mLastValues)
            if (id != parameterId && held == value)
            {
                held = old;
                SetValue(id, old, false);
            }
        last->second = value;
    }

    for (const auto& pictures : mStompLists)
        for (SmartComponent* picture : pictures)
            picture->setVisible(false);
    // Parameter i drives list i. A list without a parameter stays hidden, and an index without a
    // picture shows nothing for that effect.
    for (std::size_t i = 0; i < mParameterIds.size() && i < mStompLists.size(); ++i)
    {
        const auto& pictures = mStompLists[i];
        const int position = GetParameterController(mParameterIds[i])->GetDiscreteIndex();
        if (position >= 0 && static_cast<std::size_t>(position) < pictures.size())
            pictures[static_cast<std::size_t>(position)]->setVisible(true);
    }
    repaint();
}
} // namespace Velmora::JuceVelmoraLib
