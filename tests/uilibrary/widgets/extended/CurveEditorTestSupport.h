#pragma once

#include "tests/uilibrary/widgets/extended/ExtendedTestSupport.h"
#include "uilibrary/widgets/extended/XYParameterPin.h"

#include <string>

namespace nrv::test
{
// Parameters for curve editors: the set's four, pin coordinates 10 to 49 (pin k: x 10 + 2k,
// y 11 + 2k) and velocities 100 to 227.
class CurveEditorTest : public ExtendedWidgetTest
{
protected:
    static constexpr int kFirstVelocity = 100;

    void SetUp() override
    {
        ExtendedWidgetTest::SetUp();
        std::string file = ExtendedParameterFile();
        for (int id = 10; id < 50; ++id)
            file += "<param name=\"C" + std::to_string(id) + "\" paramid=\"" + std::to_string(id) + "\"/>";
        for (int id = kFirstVelocity; id < kFirstVelocity + 128; ++id)
            file += "<param name=\"V" + std::to_string(id) + "\" paramid=\"" + std::to_string(id) + "\"/>";
        Parameters(file);
    }

    // `count` 10 × 10 pins named Pin0, Pin1, ...
    static std::string Pins(int count)
    {
        std::string text;
        for (int k = 0; k < count; ++k)
            text += "<xyparameterpin title=\"Pin" + std::to_string(k) + R"(" x="0" y="0" w="10" h="10">)" +
                    "<multiple_params param=\"" + std::to_string(10 + 2 * k) + "\"/><multiple_params param=\"" +
                    std::to_string(11 + 2 * k) + "\"/></xyparameterpin>";
        return text;
    }

    static void SetPin(int k, float x, float y)
    {
        SetParameter(10 + 2 * k, x);
        SetParameter(11 + 2 * k, y);
    }

    Velmora::JuceVelmoraLib::XYParameterPin& Pin(int k)
    {
        auto* pin = Find<Velmora::JuceVelmoraLib::XYParameterPin>("Pin" + std::to_string(k));
        EXPECT_NE(pin, nullptr) << k;
        return *pin;
    }

    // The view's constants that the velocity editor's parameter family needs.
    static const char* Constants() { return R"(<constants><string name="PARAM_IDX" value=""/></constants>)"; }

    // The 128 velocity parameters from `first` on.
    static std::string VelocityParameters(int count = 128)
    {
        return R"(multi-param="PARAM_IDX" param-idx-min=")" + std::to_string(kFirstVelocity) + R"(" param-idx-max=")" +
               std::to_string(kFirstVelocity + count - 1) + "\"";
    }
};
} // namespace nrv::test
