// Arbitrary bytes as a component element (with "replace" and "multiple_params" children) whose
// parameters are read with a resolving callable: the readers' own exceptions or a list of
// parameters, never a crash.
#include "app/core/Exception.h"
#include "basictools/NumberReaders.h"
#include "uilibrary/declarative/ParameterAttributes.h"

#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <string>

using namespace Velmora::JuceVelmoraLib::DeclarativeUI;

namespace
{
// A "multi-param" range reads one parameter per index; keep the fuzzer off ranges of millions.
bool RangeIsSmall(const XmlNode* element)
{
    const XmlAttribute* minimum = element->first_attribute("param-idx-min");
    const XmlAttribute* maximum = element->first_attribute("param-idx-max");
    try
    {
        const long long first = minimum != nullptr ? Velmora::Numbers::ToInt(minimum->value()) : 0;
        const long long last = maximum != nullptr ? Velmora::Numbers::ToInt(maximum->value()) : 3;
        return last - first < 4096;
    }
    catch (const std::logic_error&)
    {
        return true;
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::string text(reinterpret_cast<const char*>(data), size);
    rapidxml::xml_document<> document;
    try
    {
        document.parse<0>(text.data());
    }
    catch (const rapidxml::parse_error&)
    {
        return 0;
    }
    XmlNode* element = document.first_node();
    if (element == nullptr || !RangeIsSmall(element))
        return 0;

    std::string styleText = R"(<style param-tooltip="0"/>)";
    rapidxml::xml_document<> styleDocument;
    styleDocument.parse<0>(styleText.data());

    SmartComponentAttributes context;
    context.mVariables["PARAM_MIN"] = 0;
    context.mVariables["PARAM_MAX"] = 3;
    context.mConstants["PARAM_IDX"] = "";
    context.mConstants["N"] = "";
    context.mConstants["VOICE"] = "2";
    context.mPredefinedStyles["quiet"] = styleDocument.first_node();
    context.mParameterIdFromName = [](const std::string& name)
    {
        if (name == "Cutoff")
            return 40;
        return name == "Resonance" ? 41 : -1;
    };
    try
    {
        const ParametersAttributes result = GetParametersAttributes(element, "Fuzzed", context);
        if (result.mParameterIds.size() != result.mParameters.size())
            std::abort();
    }
    catch (const Velmora::CException&)
    {
    }
    catch (const std::logic_error&)
    {
    }
    return 0;
}
