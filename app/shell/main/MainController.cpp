#include "app/shell/main/MainController.h"

#include "app/core/Log.h"
#include "app/core/ProgramFolders.h"

namespace nrv
{
MainController::MainController()
{
    // A fresh installation checks for updates until the user turns it off.
    if (ReadSetting(kAutoUpdateKey).isEmpty())
        WriteSetting(kAutoUpdateKey, kAutoUpdateEnabled);
}

MainController::~MainController()
{
    CSingleton<CLog>::ReleaseInstance();
}

void MainController::CheckApplicationUpdate()
{
}
} // namespace nrv
