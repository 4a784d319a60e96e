#include "app/Application.h"

static juce::JUCEApplicationBase* createApplication()
{
    return new nrv::UnifiedNorvaneApplication();
}

int main(int argc, char* argv[])
{
    juce::JUCEApplicationBase::createInstance = &createApplication;
    return juce::JUCEApplicationBase::main(argc, const_cast<const char**>(argv));
}
