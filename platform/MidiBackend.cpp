#include "platform/MidiBackend.h"

#include "platform/AlsaMidiBackend.h"

#include <mutex>
#include <utility>

namespace nrv::platform
{
namespace
{
std::mutex gBackendMutex;
std::shared_ptr<MidiBackend> gBackend;
} // namespace

std::shared_ptr<MidiBackend> GetMidiBackend()
{
    std::lock_guard<std::mutex> lock(gBackendMutex);
    if (gBackend == nullptr)
        gBackend = CreateAlsaMidiBackend();
    return gBackend;
}

void SelectMidiBackend(std::shared_ptr<MidiBackend> backend)
{
    std::shared_ptr<MidiBackend> previous;
    {
        std::lock_guard<std::mutex> lock(gBackendMutex);
        previous = std::exchange(gBackend, std::move(backend));
    }
    // The previous backend may end threads when it goes; not under the lock.
}
} // namespace nrv::platform
