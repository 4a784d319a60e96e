#include "uilibrary/declarative/ParameterAttributes.h"

#include "app/core/Exception.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>

using namespace Velmora::JuceVelmoraLib::DeclarativeUI;

namespace
{
// Parses element texts and reads their parameters against a context whose resolver knows the name
// "Cutoff" (40).
class ParameterReaderTest : public testing::Test
{
protected:
    ParameterReaderTest()
    {
        mContext.mParameterIdFromName = [](const std::string& text) { return text == "Cutoff" ? 40 : -1; };
        mContext.mConstants["VOICE"] = "3";
        mContext.mPredefinedStyles["quiet"] = Parse(R"(<style param-tooltip="0" internal="1"/>)");
    }

    XmlNode* Parse(const std::string& xml)
    {
        mTexts.push_back(std::make_unique<std::string>(xml));
        mDocuments.push_back(std::make_unique<rapidxml::xml_document<>>());
        mDocuments.back()->parse<0>(mTexts.back()->data());
        return mDocuments.back()->first_node();
    }

    // The ids read, main first, or the failure text.
    std::string Read(const std::string& xml, ParametersAttributes* out = nullptr)
    {
        try
        {
            const ParametersAttributes result = GetParametersAttributes(Parse(xml), "Knob1", mContext);
            if (out != nullptr)
                *out = result;
            std::string text = std::to_string(result.mMainParameter.mParameterId) + ":";
            for (int id : result.mParameterIds)
                text += " " + std::to_string(id);
            return text;
        }
        catch (const Velmora::CException& error)
        {
            const std::string what = error.what();
            return "error " + what.substr(0, what.rfind('('));
        }
        catch (const std::exception& error)
        {
            return std::string("std ") + error.what();
        }
    }

    SmartComponentAttributes mContext;

private:
    std::vector<std::unique_ptr<std::string>> mTexts;
    std::vector<std::unique_ptr<rapidxml::xml_document<>>> mDocuments;
};
} // namespace

TEST_F(ParameterReaderTest, ReadsEachFormOfTheParameterAttributes)
{
    mContext.mConstants["PARAM_IDX"] = "";
    mContext.mConstants["N"] = "";
    const struct
    {
        const char* xml;
        const char* expected;
    } cases[] = {
        {R"(<knob param="Cutoff"/>)", "40:"},
        {R"(<knob param="12"/>)", "12:"},
        {R"(<knob param=" -12abc"/>)", "-12:"},
        {R"(<knob param="1VOICE"/>)", "13:"},
        {R"(<knob param="abc"/>)", "std invalid stoi argument"},
        {R"(<knob param="99999999999"/>)", "std stoi argument out of range"},
        {R"(<knob multi-param="1PARAM_IDX" param-idx-min="1" param-idx-max="3"/>)", "11: 11 12 13"},
        {R"(<knob param="7" multi-param="2PARAM_IDX" param-idx-min="3" param-idx-max="2"/>)", "7:"},
        {R"(<knob><replace src="N" from="1" to="2"/><multiple_params param="2N"/><multiple_params param="3N"/></knob>)",
         "21: 21 31 22 32"},
        {R"(<knob param="Cutoff" multi-param="PARAM_IDX" param-idx-min="5" param-idx-max="5"><multiple_params param="6"/></knob>)",
         "40: 5 6"},
        {R"(<knob><group><replace src="N" from="4" to="5"/><multiple_params param="N"/></group></knob>)", "4: 4 5"},
        {R"(<knob><group><replace src="N" from="a" to="b"/><multiple_params param="N"/></group></knob>)",
         "std invalid stoi argument"},
        {R"(<knob><multiple_params/></knob>)", "error Attribute (param) required not defined"},
        {R"(<knob multi-param="PARAM_IDX" param-idx-max="2"/>)",
         "error PARAM_MIN need to be defined as double when using multi-param"},
        {R"(<knob multi-param="PARAM_IDX" param-idx-min="2"/>)",
         "error PARAM_MAX need to be defined when using multi-param"},
        {R"(<knob multi-param="PARAM_IDX" param-idx-min="x" param-idx-max="2"/>)", "std invalid stoi argument"},
        {R"(<knob title="x"/>)", "error No parameter passed to component: Knob1"},
        {R"(<knob param="4" predefined-style="loud"/>)", "error Style loud not existing"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Read(c.xml), c.expected) << c.xml;

    EXPECT_EQ(mContext.mConstants["PARAM_IDX"], "5") << "the last index stays, as an alias does";
    EXPECT_EQ(mContext.mVariables.count("PARAM_MIN"), 0u) << "the range is set in a copy";
}

TEST_F(ParameterReaderTest, MultiParamNeedsItsTextConstantAndMayTakeTheRangeFromTheVariables)
{
    EXPECT_EQ(Read(R"(<knob multi-param="1PARAM_IDX" param-idx-min="1" param-idx-max="3"/>)"),
              "error PARAM_IDX need to be defined as string when using multi-param");
    mContext.mConstants["PARAM_IDX"] = "";
    mContext.mVariables["PARAM_MIN"] = 2.9;
    mContext.mVariables["PARAM_MAX"] = 4;
    EXPECT_EQ(Read(R"(<knob multi-param="9PARAM_IDX"/>)"), "92: 92 93 94");
}

// Each index of a range is a record: a range wider than a repeated block may be is refused before
// any is made, however the bounds are given.
TEST_F(ParameterReaderTest, MultiParamRangesAreCappedAsArraysAre)
{
    mContext.mConstants["PARAM_IDX"] = "";
    const struct
    {
        double minimum;
        double maximum;
        std::size_t records; // 0: refused.
    } cases[] = {
        {1, 10000, 10000},
        {-5000, 4999, 10000},
        {0, 10000, 0},
        {0, 2000000000, 0},
        {-2147483648.0, 2147483647.0, 0},
        {0, 1e30, 0},
        {-1e30, 0, 0},
    };
    for (const auto& c : cases)
    {
        mContext.mVariables["PARAM_MIN"] = c.minimum;
        mContext.mVariables["PARAM_MAX"] = c.maximum;
        ParametersAttributes read;
        const std::string result = Read(R"(<knob multi-param="PARAM_IDX"/>)", &read);
        SCOPED_TRACE(std::to_string(c.minimum) + " .. " + std::to_string(c.maximum));
        if (c.records == 0)
        {
            EXPECT_EQ(result, "error Array too large in knob");
        }
        else
        {
            EXPECT_EQ(read.mParameterIds.size(), c.records);
            EXPECT_EQ(read.mParameterIds.back(), static_cast<int>(c.maximum));
        }
    }
    EXPECT_EQ(Read(R"(<slider multi-param="PARAM_IDX" param-idx-min="0" param-idx-max="2000000000"/>)"),
              "error Array too large in slider");
}

TEST_F(ParameterReaderTest, InternalAndTooltipFlagsComeFromTheElementAndTheTooltipAlsoFromTheStyle)
{
    const struct
    {
        const char* xml;
        bool internal;
        bool tooltip;
    } cases[] = {
        {R"(<knob param="5"/>)", false, true},
        {R"(<knob param="5" internal="1" param-tooltip="0"/>)", true, false},
        {R"(<knob param="5" internal="0" param-tooltip="2"/>)", false, true},
        {R"(<knob param="5" predefined-style="quiet"/>)", false, false},
        {R"(<knob param="5" predefined-style="quiet" param-tooltip="1"/>)", false, true},
    };
    for (const auto& c : cases)
    {
        ParametersAttributes result;
        ASSERT_EQ(Read(c.xml, &result), "5:") << c.xml;
        EXPECT_EQ(result.mMainParameter.mInternal, c.internal) << c.xml;
        EXPECT_EQ(result.mMainParameter.mShowTooltip, c.tooltip) << c.xml;
        EXPECT_EQ(result.mMainParameter.mParameterText, "5");
    }

    ParameterAttributes record;
    try
    {
        GetParameterAttributes(record, Parse(R"(<knob param="5"/>)"), "other-param", mContext);
        ADD_FAILURE() << "no exception";
    }
    catch (const Velmora::CException& error)
    {
        EXPECT_THAT(error.what(), testing::StartsWith("No parameter attribute for node knob("));
    }
}
