#pragma once

#include "uilibrary/interfaces/IParameterController.h"

#include <cstdint>

namespace Velmora::JuceVelmoraLib
{
class IParameterListener;
struct ParameterDescriptor;

// The parameter controller of the basic builders: answers from the parameter's description in the
// registry and writes through the registry. Binds its listener to the parameter for its lifetime.
class BasicParameterController : public IParameterController
{
public:
    BasicParameterController(int id, IParameterListener* listener);
    ~BasicParameterController() override;

    BasicParameterController(const BasicParameterController&) = delete;
    BasicParameterController& operator=(const BasicParameterController&) = delete;

    float GetValue() override;
    void GetData(const void*& data, std::size_t& size) override;
    std::string GetDataAsText() override;
    bool IsValid() override;
    bool IsDiscrete() override;
    int GetNbItems() override;
    int GetDiscreteIndex() override;
    bool IsResetable() override;
    float GetResetValue() override;
    std::string GetName() override;
    std::string GetValueText() override;
    std::string GetUnit() override;
    std::vector<std::string> GetTextArray() override;
    MappingTools::Mapping GetMapping() override;
    bool IsMidiAssignable() override { return true; }
    bool IsData() override;
    bool BeginChange() override { return true; }
    bool EndChange() override { return true; }
    bool SetRightClick(bool) override { return false; }
    void SetValue(float value, bool notify) override;
    void SetData(const void* data, std::size_t size, bool notify) override;

    int GetParameterId() const { return mId; }

private:
    // The description, or a default one for an id the registry does not hold.
    const ParameterDescriptor& Description() const;

    int mId;
    IParameterListener* mListener;
    std::uint64_t mGeneration = 0;
};
} // namespace Velmora::JuceVelmoraLib
