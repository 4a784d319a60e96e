#pragma once

#include "uilibrary/preset/BasicParameterController.h"

namespace Velmora::TorvikRodaru
{
class TorvikRodaruController;

// The librarian's parameter controller: the registry's controller that also hands every value it
// sets to the librarian controller, which sends it on to the synthesizer. Lists itself with the
// librarian controller while it lives.
class TorvikParameterController : public JuceVelmoraLib::BasicParameterController
{
public:
    // `owner` is not owned and must outlive the controller (or be null).
    TorvikParameterController(int id, JuceVelmoraLib::IParameterListener* listener, TorvikRodaruController* owner);
    ~TorvikParameterController() override;

    // Stores the value in the registry, then tells the owner the value the registry holds.
    void SetValue(float value, bool notify) override;

private:
    TorvikRodaruController* mOwner;
};
} // namespace Velmora::TorvikRodaru
