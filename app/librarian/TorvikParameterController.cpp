/*
 * Links a parameter controller to the librarian for as long as it lives: it enters itself in the
 * owner's list when made, leaves it when destroyed, and reports each value after storing it.
 */
#include "app/librarian/TorvikParameterController.h"

#include "app/librarian/TorvikRodaruController.h"

namespace Velmora::TorvikRodaru
{
TorvikParameterController::TorvikParameterController(int id, JuceVelmoraLib::IParameterListener* listener,
                                                     TorvikRodaruController* owner)
    : BasicParameterController(id, listener)
    , mOwner(owner)
{
    if (mOwner != nullptr)
        mOwner->SetParameterController(this);
}

TorvikParameterController::~TorvikParameterController()
{
    // The owner's list holds plain pointers, so an entry left behind would dangle.
    if (mOwner != nullptr)
        mOwner->RemoveParameterController(this);
}

void TorvikParameterController::SetValue(float value, bool notify)
{
    BasicParameterController::SetValue(value, notify);
    // This runs whatever `notify` says, which concerns the base class alone.
    if (mOwner != nullptr)
        mOwner->OnParameterChanged(GetParameterId(), GetValue());
}
} // namespace Velmora::TorvikRodaru
