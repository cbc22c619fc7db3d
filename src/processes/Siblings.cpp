#include "processes/Siblings.h"

#include "core/context/ApplicationContext.h"
#include "utils/ProcessUtils.h"
#include "utils/threads/Wait.h"

namespace k7 {

bool Sibling::isAlive() const {
    return ProcessUtils::countCurrentUserProcesses(exeName) > 0;
}

bool maySiblingsStart() {
    return !isStopping() && !ApplicationContext::getInstance().quit.quitInProgress;
}

}  // namespace k7
