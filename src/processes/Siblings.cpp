#include "processes/Siblings.h"

#include "utils/ProcessUtils.h"

namespace k7 {

bool Sibling::isAlive() const {
    return ProcessUtils::countCurrentUserProcesses(exeName) > 0;
}

}  // namespace k7
