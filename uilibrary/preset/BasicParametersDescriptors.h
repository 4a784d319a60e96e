#pragma once

#include "app/core/Singleton.h"
#include "uilibrary/preset/ParameterDescriptor.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace Velmora::JuceVelmoraLib
{
// The process-wide parameter registry: every parameter's description, value and data block, and
// the objects bound to each parameter. Used on the message thread.
class BasicParametersDescriptors : public CSingleton<BasicParametersDescriptors>
{
public:
    ~BasicParametersDescriptors() override = default;

    // The registry if one exists, without creating it.
    static BasicParametersDescriptors* GetExisting() { return sHolder.instance.load(std::memory_order_acquire); }

    // Replaces every description by the file's (ids read as decimal integers).
    bool LoadFile(const std::string& path);
    const std::string& GetFilePath() const { return mPath; }

    // A copy of the description, or a new default one with an empty name.
    ParameterDescriptor GetDescriptor(int id) const;
    // The description itself, or nullptr; valid until the next load.
    const ParameterDescriptor* FindDescriptor(int id) const;
    std::vector<int> GetParamIds() const;

    // Absent ids are ignored. With `notify`, every bound object is told, the writer included,
    // whether or not anything changed.
    void SetValue(int id, float value, bool notify);
    void SetData(int id, const void* bytes, std::size_t size, bool notify);
    void SetData(int id, const std::string& text, bool notify);

    // Each registration of (id, listener) is counted; a listener is told once per notification
    // while its count is above 0.
    void AddListener(int id, IParameterListener* listener);
    void RemoveListener(int id, IParameterListener* listener);
    // Drops every registration, keeping descriptions, values and blocks.
    void ClearAllListeners();

    // Changes whenever registrations made before may no longer exist (a load, a clear, a new
    // registry), so a late unregistration cannot remove a newer one.
    std::uint64_t GetGeneration() const { return mGeneration; }

private:
    void Notify(int id);

    std::map<int, ParameterDescriptor> mDescriptors;
    std::string mPath;
    std::uint64_t mGeneration = NextGeneration();

    static std::uint64_t NextGeneration();
};
} // namespace Velmora::JuceVelmoraLib
