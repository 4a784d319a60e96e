/*
 * Fetches a registered slot by name and calls it at once with the given arguments, failing the
 * running test when the name is unknown.
 */
#pragma once

#include "uilibrary/base/SignalsSlots.h"

#include <boost/any.hpp>
#include <gtest/gtest.h>

#include <string>

namespace nrv::test
{
// Calls a named slot.
template <typename... Args>
void CallSlot(Velmora::JuceVelmoraLib::DeclarativeUI::Slots& slots, const std::string& name, Args... args)
{
    Velmora::JuceVelmoraLib::DeclarativeUI::SignalSlotEntry entry;
    ASSERT_TRUE(slots.GetSlot(name, entry)) << name;
    // The cast needs the exact signature: an int passed to a float slot throws.
    boost::any_cast<Velmora::JuceVelmoraLib::DeclarativeUI::SlotFunction<Args...>>(entry.value)(args...);
}
} // namespace nrv::test
