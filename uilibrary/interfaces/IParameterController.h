#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace Velmora::MappingTools
{
class Mapping;
}

namespace Velmora::JuceVelmoraLib
{
// The controller of one parameter: what a widget bound to the parameter asks and changes. Made by
// the view's parameter-controller generator and owned by whoever asked for it.
class IParameterController
{
public:
    virtual ~IParameterController() = default;

    // Normalised value, 0 to 1.
    virtual float GetValue() = 0;
    // The data block of a data parameter (nullptr and 0 when there is none).
    virtual void GetData(const void*& data, std::size_t& size) = 0;
    // The data block's bytes up to its size, ending early at a zero byte.
    virtual std::string GetDataAsText() = 0;
    virtual bool IsValid() = 0;
    virtual bool IsDiscrete() = 0;
    virtual int GetNbItems() = 0;
    virtual int GetDiscreteIndex() = 0;
    virtual bool IsResetable() = 0;
    virtual float GetResetValue() = 0;
    virtual int GetDisplayId() { return -1; }
    virtual std::string GetName() = 0;
    virtual std::string GetDisplayName() { return GetName(); }
    virtual std::string GetValueText() = 0;
    virtual std::string GetUnit() = 0;
    virtual std::vector<std::string> GetTextArray() = 0;
    virtual MappingTools::Mapping GetMapping() = 0;
    virtual bool IsMidiAssignable() { return false; }
    virtual bool IsSecondAssignable() { return false; }
    virtual bool IsThirdAssignable() { return false; }
    virtual bool IsData() = 0;
    virtual bool BeginChange() = 0;
    virtual bool EndChange() = 0;
    virtual bool SetRightClick(bool rightButtonDown) = 0;
    virtual void SetValue(float value, bool notify) = 0;
    virtual void SetData(const void* data, std::size_t size, bool notify) = 0;
    // Several values at once; controllers with one value ignore it.
    virtual void SetValues(float first, float second, float third, bool notify) {}
};
} // namespace Velmora::JuceVelmoraLib
