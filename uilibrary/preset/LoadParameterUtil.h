#pragma once

#include "uilibrary/preset/ParameterDescriptor.h"

#include <functional>
#include <map>
#include <string>

namespace Velmora::LoadParameterUtil
{
// Reads a parameter file into `descriptions` (emptied first); ids go through `idConverter`, which
// throws for a text it cannot read. True on success; after a failure the descriptions stored
// before it stay.
bool LoadXML(const std::string& path, std::map<int, JuceVelmoraLib::ParameterDescriptor>& descriptions,
             const std::function<int(const std::string&)>& idConverter);
} // namespace Velmora::LoadParameterUtil
