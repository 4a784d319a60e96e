/*
 * Checks the outlines that shapes produce for a given box, the errors for unusable path
 * descriptions, and how companion data reaches the shape, control and field tables. The shape
 * tests flatten a juce::Path into a list of elements, so that single points and the presence of
 * curves can be compared. The companion test runs in the order the data needs: shapes first, then
 * the controls that point into the shape table, then the param editors that change existing
 * fields.
 */
#include "app/model/CompanionUi.h"
#include "app/model/Control.h"
#include "app/model/Field.h"
#include "app/model/Shape.h"
#include "tests/app/model/ModelTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

using nrv::Shape;
using nrv::test::ParseJson;
using nrv::test::ThrownText;

namespace
{
// One path element with its first point. For a start or a line that is the point itself, for a
// curve it is a control point.
struct Element
{
    juce::Path::Iterator::PathElementType type;
    float x;
    float y;
};

std::vector<Element> Elements(const juce::Path& path)
{
    std::vector<Element> elements;
    juce::Path::Iterator it(path);
    // The iterator stands before the first element until next() is called, so its fields are read
    // after each successful step.
    while (it.next())
        elements.push_back({it.elementType, it.x1, it.y1});
    return elements;
}

bool HasCurves(const juce::Path& path)
{
    for (const Element& e : Elements(path))
        if (e.type == juce::Path::Iterator::quadraticTo || e.type == juce::Path::Iterator::cubicTo)
            return true;
    return false;
}
} // namespace

TEST(Shape, BuiltInShapesAndThePlaceholder)
{
    EXPECT_EQ(Shape(0).GetName(), "ELLIPSE");
    EXPECT_EQ(Shape(1).GetName(), "RECTANGLE");
    EXPECT_EQ(Shape(2).GetName(), "ROUNDED_RECTANGLE");
    EXPECT_EQ(Shape(7).GetName(), "");
    EXPECT_TRUE(Shape(7).CreatePath(10, 10).isEmpty());
    EXPECT_EQ(Shape().GetKind(), Shape::NO_KIND);
    EXPECT_TRUE(Shape().CreatePath(10, 10).isEmpty());

    EXPECT_EQ(Shape(Shape::ELLIPSE).CreatePath(40, 20).getBounds(), juce::Rectangle<float>(0, 0, 40, 20));
    EXPECT_EQ(Shape(Shape::RECTANGLE).CreatePath(40, 20).getBounds(), juce::Rectangle<float>(0, 0, 40, 20));
}

TEST(Shape, RoundedRectangleRadiusIsATenthOfTheShorterSidePlusOne)
{
    // The division drops the fraction: 85x120 gives 85 / 10 + 1 = 9, and 9x9 gives 0 + 1 = 1, so a
    // tiny box still has a radius.
    const std::tuple<int, int, float> cases[] = {{85, 120, 9.0f}, {40, 20, 3.0f}, {9, 9, 1.0f}, {100, 250, 11.0f}};
    for (const auto& [w, h, radius] : cases)
    {
        const juce::Path path = Shape(Shape::ROUNDED_RECTANGLE).CreatePath(w, h);
        const std::vector<Element> elements = Elements(path);
        // Stops here on an empty outline, because front() of an empty vector is undefined.
        ASSERT_FALSE(elements.empty());
        // The outline starts on the left edge where the top-left corner's arc ends.
        EXPECT_FLOAT_EQ(elements.front().x, 0.0f);
        EXPECT_FLOAT_EQ(elements.front().y, radius) << w << "x" << h;
        EXPECT_EQ(path.getBounds(), juce::Rectangle<float>(0, 0, static_cast<float>(w), static_cast<float>(h)));
    }
}

TEST(Shape, PathOutlineIsStretchedToTheBox)
{
    // The last point has a number written as text and a surplus third entry; both are accepted,
    // and the 99 has no effect.
    const Shape triangle(ParseJson(R"({"id": "tri", "path": [[0, 0], [10, 0], ["10", 10, 99]]})"));
    EXPECT_EQ(triangle.GetName(), "tri");
    EXPECT_EQ(triangle.GetKind(), Shape::PATH);

    const std::vector<Element> elements = Elements(triangle.CreatePath(50, 20));
    // One start, two lines and the closing element: the outline is closed although the description
    // does not repeat its first point.
    ASSERT_EQ(elements.size(), 4u);
    EXPECT_EQ(elements[0].type, juce::Path::Iterator::startNewSubPath);
    EXPECT_EQ(elements[3].type, juce::Path::Iterator::closePath);
    // The outline is 10x10 and the box 50x20, so x grows by 5 and y by 2: (10, 10) lands on (50,
    // 20).
    const std::pair<float, float> corners[] = {{0, 0}, {50, 0}, {50, 20}};
    for (size_t i = 0; i < 3; ++i)
    {
        EXPECT_FLOAT_EQ(elements[i].x, corners[i].first) << i;
        EXPECT_FLOAT_EQ(elements[i].y, corners[i].second) << i;
    }
    // The stored outline is not changed by scaling.
    EXPECT_EQ(triangle.GetOutline().getBounds(), juce::Rectangle<float>(0, 0, 10, 10));

    const Shape rounded(ParseJson(R"({"id": "r", "path": [[0, 0], [10, 0], [10, 10], [0, 10]], "corner": 2})"));
    // One box of the outline's own size, one stretched wide and one stretched tall. The corners
    // must stay curved and the outline must still touch all four sides.
    for (const auto& [w, h] : {std::pair{10, 10}, std::pair{300, 40}, std::pair{3, 90}})
    {
        const juce::Path path = rounded.CreatePath(w, h);
        EXPECT_TRUE(HasCurves(path)) << w << "x" << h;
        EXPECT_EQ(path.getBounds(), juce::Rectangle<float>(0, 0, static_cast<float>(w), static_cast<float>(h)));
    }
}

TEST(Shape, FlatOrSinglePointOutlinesStayFinite)
{
    // The line has no height and the dot neither width nor height, so a plain box size divided by
    // outline size would divide by zero and spread infinities or NaN into the points.
    for (const char* json : {R"({"id": "line", "path": [[5, 5], [25, 5]]})", R"({"id": "dot", "path": [[3, 4]]})"})
    {
        const juce::Path path = Shape(ParseJson(json)).CreatePath(40, 20);
        for (const Element& e : Elements(path))
        {
            EXPECT_TRUE(std::isfinite(e.x)) << json;
            EXPECT_TRUE(std::isfinite(e.y)) << json;
        }
        // The outline is also moved to the left edge: the line starts at x = 5 in its description
        // and at 0 in the box.
        EXPECT_EQ(path.getBounds().getX(), 0.0f) << json;
    }
}

TEST(Shape, UnusablePathsAreRefused)
{
    // 1e39 and 1e300 are valid doubles but lie above the largest float, about 3.4e38, hence the
    // range errors. Point numbers in the messages count from 0.
    const std::pair<const char*, const char*> cases[] = {
        {R"({"id": "a"})", "[Shape] Shape \"a\" has no path"},
        {R"({"id": "a", "path": []})", "[Shape] Shape \"a\" has no path"},
        {R"({"id": "a", "path": {"x": 1}})", "[Shape] Shape \"a\" has no path"},
        {R"({"id": "a", "path": [[1, 2], [3]]})", "[Shape] Point 1 of shape \"a\" needs x and y"},
        {R"({"id": "a", "path": [5]})", "[Shape] Point 0 of shape \"a\" needs x and y"},
        {R"({"id": "a", "path": [[1e39, 0]]})", "[Shape] Point 0 of shape \"a\" is out of range"},
        {R"({"id": "a", "path": [[0, 0], [1, 1]], "corner": 1e300})", "[Shape] Corner of shape \"a\" is out of range"},
    };
    for (const auto& [json, message] : cases)
    {
        const std::string text = ThrownText([&] { Shape shape(ParseJson(json)); });
        // The thrown text goes on with a source line number. Searching backwards from position 0
        // matches a prefix alone, so the test does not depend on that number.
        EXPECT_EQ(text.rfind(std::string(message) + "(nrv::Shape::Shape::Line ", 0), 0u) << json << ": " << text;
    }
}

TEST(CompanionUi, ShapesControlsAndParamEditorsReachTheirRecords)
{
    nrv::ShapeTable shapes;
    nrv::ApplyCompanionShapes(ParseJson("{}"), shapes);
    // The three built-in shapes are put in even when the companion lists none.
    EXPECT_EQ(shapes.size(), 3u);
    EXPECT_EQ(shapes.at("ROUNDED_RECTANGLE").GetKind(), Shape::ROUNDED_RECTANGLE);

    // A file shape named like a built-in one replaces it; names are stored in upper case.
    nrv::ApplyCompanionShapes(ParseJson(R"({"shapes": [{"id": "Ellipse", "path": [[0, 0], [1, 1], [0, 1]]},
                                                       {"id": "pad", "path": [[0, 0], [2, 0], [2, 1]]}],
                                           "uicontrols": 7})"),
                              shapes);
    // "Ellipse" takes the place of the built-in entry and "pad" adds one, so three become four.
    // The uicontrols value of the wrong kind does not disturb the shapes.
    EXPECT_EQ(shapes.size(), 4u);
    EXPECT_EQ(shapes.at("ELLIPSE").GetKind(), Shape::PATH);
    // The upper case is used for the key alone; the shape itself keeps the name as written.
    EXPECT_EQ(shapes.at("PAD").GetName(), "pad");

    nrv::ControlTable controls;
    controls["K1"] = nrv::Control(ParseJson(R"({"id": "K1"})"));
    nrv::ApplyCompanionControls(ParseJson(R"({"uicontrols": [
        {"id": "K1", "x": 4, "y": 5, "width": 40, "height": 20, "shape": "rounded_rectangle"},
        {"id": "K9", "shape": "nothing"}]})"),
                                controls, shapes);
    // The control holds the address of the table's entry, not a copy, so the shape table has to
    // outlive the controls.
    EXPECT_EQ(controls.at("K1").GetShape(), &shapes.at("ROUNDED_RECTANGLE"));
    EXPECT_EQ(controls.at("K1").GetWidth(), 40);
    // Unknown names insert placeholders: a control without an index, a shape without a kind.
    EXPECT_EQ(controls.at("K9").GetIndex(), -1);
    // The shape name is looked up in upper case, so "nothing" creates the entry "NOTHING".
    EXPECT_EQ(controls.at("K9").GetShape(), &shapes.at("NOTHING"));
    EXPECT_TRUE(shapes.at("NOTHING").CreatePath(10, 10).isEmpty());

    nrv::FieldTable fields;
    fields.emplace(3, nrv::Field(ParseJson(R"({"id": 3, "name": "Tempo"})"), fields));
    nrv::ApplyCompanionParamEditors(
        ParseJson(R"({"uiparameditors": [{"id": 3, "componentType": "slider", "x": 9}, {"id": 8}, 5]})"), fields);
    EXPECT_EQ(fields.at(3).GetComponentType(), nrv::Field::ComponentType::SLIDER);
    EXPECT_EQ(fields.at(3).GetX(), 9);
    // The param editor is merged into the existing field: what it does not mention, such as the
    // name, survives.
    EXPECT_EQ(fields.at(3).GetName(), "Tempo");
    EXPECT_EQ(fields.count(8), 1u);
    EXPECT_EQ(fields.count(0), 1u); // the bare 5 is not an object: its id reads as 0
}
