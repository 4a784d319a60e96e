/*
 * Keeps one step editor factory for the whole program, empty until SetStepEditorFactory installs
 * one.
 */
#include "app/editor/StepEditorBinding.h"

namespace nrv
{
namespace
{
StepEditorFactory& Factory()
{
    static StepEditorFactory factory;
    return factory;
}
} // namespace

void SetStepEditorFactory(StepEditorFactory factory)
{
    Factory() = std::move(factory);
}

const StepEditorFactory& GetStepEditorFactory()
{
    return Factory();
}
} // namespace nrv
