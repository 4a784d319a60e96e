/*
 * Applies the drawing data of a companion description to model tables that the caller owns. Shapes
 * are stored by upper-case name, controls then take the address of their shape's table entry, and
 * fields receive their editor placement. The shape table must therefore outlive the controls' use
 * of it.
 */
#include "app/model/CompanionUi.h"

#include "app/model/Control.h"
#include "app/model/Field.h"
#include "app/model/JsonReading.h"
#include "app/model/Shape.h"

namespace nrv
{
void ApplyCompanionShapes(const juce::var& companion, ShapeTable& shapes)
{
    using namespace json;

    // The built-in shapes go in first so that a described shape can replace one: an id of
    // "ellipse" overwrites ELLIPSE.
    shapes["ELLIPSE"] = Shape(Shape::ELLIPSE);
    shapes["RECTANGLE"] = Shape(Shape::RECTANGLE);
    shapes["ROUNDED_RECTANGLE"] = Shape(Shape::ROUNDED_RECTANGLE);

    const juce::var& elements = Get(companion, "shapes");
    for (int i = 0; i < ArraySize(elements); ++i)
    {
        const juce::var element = ElementAt(elements, i);
        // Built before the table is touched, so a shape that throws leaves no placeholder under
        // its name.
        Shape shape(element);
        shapes[ReadText(Get(element, "id")).toUpperCase()] = std::move(shape);
    }
}

void ApplyCompanionControls(const juce::var& companion, ControlTable& controls, ShapeTable& shapes)
{
    using namespace json;

    const juce::var& elements = Get(companion, "uicontrols");
    for (int i = 0; i < ArraySize(elements); ++i)
    {
        const juce::var element = ElementAt(elements, i);
        Control& control = controls[ReadText(Get(element, "id"))];
        control.ReadGeometry(element);
        control.SetShape(&shapes[ReadText(Get(element, "shape")).toUpperCase()]);
    }
}

void ApplyCompanionParamEditors(const juce::var& companion, FieldTable& fields)
{
    using namespace json;

    const juce::var& elements = Get(companion, "uiparameditors");
    for (int i = 0; i < ArraySize(elements); ++i)
    {
        const juce::var element = ElementAt(elements, i);
        fields[ReadLenientInteger(Get(element, "id"))].ReadParamEditor(element);
    }
}
} // namespace nrv
