/*
 * Binds the generic builder to the registry-backed parameter model. The constructor hands the two
 * shared manager singletons to the base class, and the overrides supply what depends on the
 * registry: a controller for each bound widget, a log dump and the lookup from name to id. The
 * class keeps no state of its own, so the results follow whatever the registry holds at the time
 * of the call.
 */
#include "uilibrary/declarative/BasicUIBuilder.h"

#include "app/core/Log.h"
#include "uilibrary/declarative/IViewControlled.h"
#include "uilibrary/preset/BasicMidiAssignmentManager.h"
#include "uilibrary/preset/BasicParameterController.h"
#include "uilibrary/preset/BasicParametersDescriptors.h"
#include "uilibrary/preset/BasicPresetManager.h"

#include <iomanip>
#include <sstream>

namespace Velmora::JuceVelmoraLib
{
BasicUIBuilder::BasicUIBuilder(DeclarativeUI::SmartComponent* rootComponent)
    : UIBuilder(BasicPresetManager::GetInstance(), BasicMidiAssignmentManager::GetInstance(), rootComponent, 0)
{
}

BasicUIBuilder::~BasicUIBuilder() = default;

IParameterController* BasicUIBuilder::CreateParameterController(int parameterId, DeclarativeUI::SmartComponent*,
                                                                DeclarativeUI::IViewControlled* view)
{
    return new BasicParameterController(parameterId, view);
}

void BasicUIBuilder::LogParameters()
{
    BasicParametersDescriptors* registry = BasicParametersDescriptors::GetInstance();
    // The ids counted, not the ids described: a registry with gaps lists defaults for them.
    const int count = static_cast<int>(registry->GetParamIds().size());
    for (int id = 0; id < count; ++id)
    {
        const ParameterDescriptor descriptor = registry->GetDescriptor(id);
        std::ostringstream line;
        line << "Param: " << std::setw(20) << descriptor.mName << " - Id:" << std::setw(6) << id
             << " - Val: " << std::setw(6) << descriptor.mValue;
        // The widths are minimums: a name longer than 20 characters is written whole and pushes
        // the later columns to the right.
        CSingleton<CLog>::GetInstance()->Log("gui", CLog::kNotice, line.str());
    }
}

std::uint32_t BasicUIBuilder::GetParameterIdFromName(const std::string&, const std::string& parameter, bool)
{
    // The title and the internal flag play no part, so the name is matched against the whole
    // registry.
    const BasicParametersDescriptors* registry = BasicParametersDescriptors::GetInstance();
    for (const int id : registry->GetParamIds())
    {
        const ParameterDescriptor* descriptor = registry->FindDescriptor(id);
        if (descriptor != nullptr && descriptor->mName == parameter)
            return static_cast<std::uint32_t>(id);
    }
    // The cast yields 4294967295, so a caller has to compare with that value before using the
    // result as an id.
    return static_cast<std::uint32_t>(-1);
}
} // namespace Velmora::JuceVelmoraLib
