#include "selfupdate/SelfUpdatePolicy.h"

#include "core/context/ApplicationContext.h"
#include "selfupdate/SelfUpdateStateMachine.h"
#include "utils/StringUtils.h"
#include "utils/log/Log.h"

namespace k7 {
namespace {

const Log log{L"VandrelMessageHandler"};

}  // namespace

bool isSelfUpdateEnabled() {
    log.trace(L"Inside isSelfUpdateEnabled");
    ApplicationContext& context = ApplicationContext::getInstance();
    SelfUpdateStateMachine& selfUpdate = context.selfUpdateStateMachine();
    if (selfUpdate.state() < SelfUpdateState::UpdateAvailable) {
        selfUpdate.readPrefAndUpdateService();
    }

    const StringMap settings = context.admin.itAdminSettings.copy();
    const auto setting = settings.find(L"selfupdate");
    if (setting != settings.end()) return StringUtils::equalsIgnoringCase(setting->second, L"true");
    return !context.admin.hidesPanel(L"appspanel");
}

}  // namespace k7
