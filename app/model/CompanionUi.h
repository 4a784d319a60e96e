#pragma once

#include "app/model/Tables.h"

#include <juce_core/juce_core.h>

// The three arrays of a description's companion ".ui" file, applied to the model's tables in the
// loader's order: shapes, then "uicontrols" (after controls and items exist), then
// "uiparameditors" (after the global field groups). A key that is missing or not an array counts
// as an empty array. Records named but not defined are inserted as placeholders by the tables'
// lookup.
namespace nrv
{
// Registers the three built-in shapes, then every shape of "shapes" under its upper-case name,
// a built-in one included. Throws Velmora::CException for a shape without a usable path.
void ApplyCompanionShapes(const juce::var& companion, ShapeTable& shapes);

// Gives each control named in "uicontrols" its box and the shape its "shape" names (in any case).
void ApplyCompanionControls(const juce::var& companion, ControlTable& controls, ShapeTable& shapes);

// Gives each field named in "uiparameditors" its editor placement.
void ApplyCompanionParamEditors(const juce::var& companion, FieldTable& fields);
} // namespace nrv
