/*
 * Checks DiscreteParamConverter, which turns the value of a parameter with items into one row of a
 * table and emits that row through the signal belonging to its type. The tests build a view with a
 * probe and a converter, join the converter's signals to the probe's slots, write parameter values
 * and compare the calls the probe recorded. Further tests cover descriptions that must end the
 * build with a given message, and the one emission made when the view starts.
 */
#include "tests/uilibrary/actions/ActionTestSupport.h"
#include "uilibrary/actions/DiscreteParamConverter.h"

#include <limits>

namespace nrv::test
{
namespace
{
using Velmora::JuceVelmoraLib::DiscreteParamConverter;

// "Wave" (id 1) has the four items A, B, C and D and starts at 0.25 (item B).
std::string Converter(const std::string& type, const std::string& rows, const std::string& param = "Wave")
{
    return "<discrete_param_converter title=\"Conv\" param=\"" + param + "\" type=\"" + type + "\">" + rows +
           "</discrete_param_converter>";
}

// Makes one child per value, in row order. Values go into the XML unescaped, so they must not hold
// quotes or ampersands.
std::string Rows(const std::string& attribute, const std::vector<std::string>& values)
{
    std::string rows;
    for (const std::string& value : values)
        rows += "<child " + attribute + "=\"" + value + "\"/>";
    return rows;
}

// The title is made from the signal's name, so connections for different signals in one view do
// not share a title. "Conv" and "P" must match the titles given to the converter and the probe.
std::string Connect(const std::string& signal, const std::string& slot)
{
    return "<connect title=\"c" + signal + "\" src=\"Conv\" signal=\"" + signal + "\" dest=\"P\" slot=\"" + slot +
           "\"/>";
}

class DiscreteParamConverterTest : public ActionTest
{
protected:
    // Builds a probe "P" and the converter with each of its signals joined to a probe slot.
    bool BuildConverter(const std::string& converter)
    {
        // String and colour rows both arrive at the Text slot, so a "P.Text" line alone does not
        // tell which of the two signals fired.
        return Build(Probe("P"), converter + Connect("StringChanged", "Text") + Connect("ColorChanged", "Text") +
                                     Connect("IntChanged", "Int") + Connect("StringIntChanged", "TextInt"));
    }
    // The calls made by notified writes of `values`, after the build's own.
    std::vector<std::string> Writes(int id, const std::vector<float>& values)
    {
        Calls().clear();
        for (const float value : values)
            Registry().SetValue(id, value, true);
        // Returned by value, so the next call's clearing leaves an earlier result intact.
        return Calls();
    }
};

TEST_F(DiscreteParamConverterTest, TheRowIsTheTruncatedProductOfCountAndValue)
{
    ASSERT_TRUE(BuildConverter(Converter("string", Rows("string", {"a", "b", "c", "d"}))));
    struct Case
    {
        float value;
        std::vector<std::string> calls;
    };
    // The row is the whole part of 4 * value: 0.74 gives 2.96, row 2 (c). 1.0 gives 4, one past
    // the end, and is held at row 3 (d). -0.2 gives -0.8, which truncates to row 0, while -0.3
    // gives -1.2 and so row -1, which emits nothing. Converting a float too large for an int, or
    // NaN, is undefined in C++, so such values must be sorted out before the cast: too large means
    // the last row, too small or NaN no row.
    const std::vector<Case> cases = {
        {0.0f, {"P.Text(a)"}},
        {0.5f, {"P.Text(c)"}},
        {0.74f, {"P.Text(c)"}},
        {0.75f, {"P.Text(d)"}},
        {1.0f, {"P.Text(d)"}},
        {-0.2f, {"P.Text(a)"}},
        {-0.3f, {}},
        // The registry keeps whatever float a dispatcher or an archive writes.
        {1e30f, {"P.Text(d)"}},
        {std::numeric_limits<float>::infinity(), {"P.Text(d)"}},
        {-1e30f, {}},
        {std::numeric_limits<float>::quiet_NaN(), {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Writes(1, {c.value}), c.calls) << c.value;
    // No memory of the last row: the same item twice emits twice.
    EXPECT_EQ(Writes(1, {0.5f, 0.5f}), (std::vector<std::string>{"P.Text(c)", "P.Text(c)"}));
}

TEST_F(DiscreteParamConverterTest, IntRowsAreTheItemIndexOrTheChildrensNumbers)
{
    LoadParameters("<param name=\"Five\" paramid=\"1\"><item from=\"1\" to=\"5\" text=\"S\"/></param>"
                   "<param name=\"Three\" paramid=\"2\"><item from=\"1\" to=\"3\" text=\"T\"/></param>");
    // With no children the item index itself is emitted, so no row count has to match.
    ASSERT_TRUE(BuildConverter(Converter("int", "", "Five")));
    EXPECT_EQ(Writes(1, {0.0f, 0.2f, 0.4f, 0.6f, 0.8f, 1.0f}),
              (std::vector<std::string>{"P.Int(0)", "P.Int(1)", "P.Int(2)", "P.Int(3)", "P.Int(4)", "P.Int(4)"}));
    TearDown();
    SetUp();
    LoadParameters("<param name=\"Three\" paramid=\"2\"><item from=\"1\" to=\"3\" text=\"T\"/></param>");
    // The numbers are read leniently: a leading blank, a plus sign and trailing letters are
    // accepted.
    ASSERT_TRUE(BuildConverter(Converter("int", Rows("int", {"10", " +20", "30x"}), "Three")));
    EXPECT_EQ(Writes(2, {0.0f, 0.5f, 0.9f}), (std::vector<std::string>{"P.Int(10)", "P.Int(20)", "P.Int(30)"}));
}

TEST_F(DiscreteParamConverterTest, OnlyTheSignalOfTheTypeFires)
{
    ASSERT_TRUE(
        BuildConverter(Converter("string_int", "<child string=\"a\" int=\"1\"/><child string=\"b\" int=\"2\"/>"
                                               "<child string=\"c\" int=\"3\"/><child string=\"d\" int=\"4\"/>")));
    // 4 * 0.5 is row 2, the third child. This being the only line shows that the string and int
    // signals kept silent.
    EXPECT_EQ(Writes(1, {0.5f}), (std::vector<std::string>{"P.TextInt(c,3)"}));
    TearDown();
    SetUp();
    // BuildView takes the whole description, needed here for the constants node. The name BLUE is
    // replaced inside the longer text, so "ffBLUE" becomes ff0000ff.
    ASSERT_TRUE(BuildView("<rootnode><constants><string name=\"BLUE\" value=\"0000ff\"/></constants>"
                          "<components x=\"0\" y=\"0\">" +
                          Probe("P") + "</components><actions>" +
                          Converter("color", Rows("color", {"ff336699", "ffBLUE", "0x1", "FFFFFFFF"})) +
                          Connect("ColorChanged", "Text") + Connect("StringChanged", "Text") +
                          Connect("IntChanged", "Int") + "</actions></rootnode>"));
    EXPECT_EQ(Writes(1, {0.0f, 0.25f}), (std::vector<std::string>{"P.Text(ff336699)", "P.Text(ff0000ff)"}));
}

TEST_F(DiscreteParamConverterTest, CreationErrorsEndTheBuildWithTheirText)
{
    struct Case
    {
        std::string converter;
        std::string message;
    };
    const std::string four = Rows("string", {"a", "b", "c", "d"});
    // Each row breaks one rule. 2147483648 is one more than a 32-bit int holds, and 1ffffffff
    // needs 33 bits, too many for the 32-bit unsigned long of Windows. "navy" does not begin with
    // a hexadecimal digit, so nothing can be read from it. The stoi and stoul texts have the
    // wording of the MSVC standard library.
    const std::vector<Case> cases = {
        {Converter("string", Rows("string", {"a", "b", "c"})),
         "IViewControlled - The parameter Wave(attached to None) have 4 discrete values but this not match to the "
         "component nb values (3)"},
        {Converter("Color", four), "[DISCRETE PARAM CONVERTER] Unknown type Color"},
        {"<discrete_param_converter title=\"Conv\" param=\"Wave\">" + four + "</discrete_param_converter>",
         "Attribute (type) required not defined"},
        {Converter("string", "<item string=\"a\"/>" + four), "[DISCRETE PARAM CONVERTER] Unknown node item"},
        {Converter("string_int", four), "Attribute (int) required not defined"},
        {Converter("color", Rows("string", {"a", "b", "c", "d"})), "Attribute (color) required not defined"},
        {Converter("int", Rows("int", {"1", "x", "3", "4"})), "invalid stoi argument"},
        {Converter("int", Rows("int", {"1", "2147483648", "3", "4"})), "stoi argument out of range"},
        {Converter("color", Rows("color", {"ff336699", "navy", "00", "01"})), "invalid stoul argument"},
        {Converter("color", Rows("color", {"ff336699", "1ffffffff", "00", "01"})), "stoul argument out of range"},
        {Converter("string", Rows("string", {"a"}), "Plain"),
         "IViewControlled - The parameter Plain(attached to None) should be discrete but isn't, maybe you forgot to "
         "assign an item list for this parameter."},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.message);
        SetUp();
        ExpectBuildError(Build(Probe("P"), c.converter), c.message);
        EXPECT_EQ(builder->FindListener("Conv"), nullptr);
        // Nothing of the failed converter listens any more.
        Registry().SetValue(1, 0.5f, true);
        // No check follows these two writes; they are there to reach a converter still registered
        // for the parameter, should one remain.
        Registry().SetValue(4, 0.5f, true);
        TearDown();
    }
}

TEST_F(DiscreteParamConverterTest, TheViewStartEmitsOnceAfterTheComponentsHooks)
{
    ASSERT_TRUE(BuildConverter(Converter("string", Rows("string", {"a", "b", "c", "d"}))));
    // The list is not cleared after the build, so this is all the probe received. The start value
    // 0.25 gives 4 * 0.25 = row 1, "b".
    EXPECT_EQ(Calls(), (std::vector<std::string>{"P.loaded", "P.Text(b)"}));
}

} // namespace
} // namespace nrv::test
