#pragma once

namespace Velmora::JuceVelmoraLib
{
// The view's about panel, as the builder opens it by name.
class IAboutPanel
{
public:
    virtual ~IAboutPanel() = default;
    virtual void OpenAboutPanel() = 0;
};
} // namespace Velmora::JuceVelmoraLib
