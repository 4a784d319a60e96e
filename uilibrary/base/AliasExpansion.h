#pragma once

#include "uilibrary/base/SmartComponentAttributes.h"

#include <map>
#include <string>
#include <vector>

namespace Velmora::JuceVelmoraLib::DeclarativeUI
{
using AliasMap = std::map<std::string, std::string>;

// One copy of a repeated block: its aliases and the element whose children form the copy.
struct AliasExpansionEntry
{
    AliasMap aliases;
    XmlNode* node = nullptr;
};

// Writes each alias, in key order, into the string constant of the same name, with the current
// constants substituted into its text. An alias that is not a constant yet throws.
void ReplaceConstants(const AliasMap& aliases, std::map<std::string, std::string>& constants);

// ReplaceConstants, then each alias whose whole text is a number (as the C locale reads one) is also
// the numeric variable of the same name.
void ApplyAliases(const AliasMap& aliases, SmartComponentAttributes& context);

// Expands an element's "replace" and "group" children into the list of copies to build, in build
// order. Ranges are read against the context's numeric constants.
std::vector<AliasExpansionEntry> ReplaceNodeGetListOfAliasMap(XmlNode* element, SmartComponentAttributes& context);
} // namespace Velmora::JuceVelmoraLib::DeclarativeUI
