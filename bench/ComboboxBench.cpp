// The combobox case of the base widgets' benchmark, on its own until it joins the others.
#include "bench/ComboboxBenchCase.h"
#include "bench/QuickRun.h"

#include <juce_events/juce_events.h>

int main()
{
    juce::ScopedJuceInitialiser_GUI juce;
    return nrv::bench::RunComboboxValueChanges() ? 0 : 1;
}
