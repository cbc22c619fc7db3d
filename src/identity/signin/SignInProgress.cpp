#include "identity/signin/SignInProgress.h"

#include "identity/signin/SignInLog.h"
#include "identity/signin/SignInTransitions.h"

namespace k7 {
namespace {

using namespace transition;

bool applies(const SignInTransition& move, const SignInStatus& status) {
    // The thread that ends a workflow has the last word, but for moves that apply anywhere.
    if (status.isEnding && !move.from.isAll()) return false;
    return move.from.contains(status.state) &&
           (move.during == VOID_WORKFLOW || move.during == status.workflow) &&
           (move.given == VOID_ERROR_STATE || move.given == status.error);
}

}  // namespace

SignInStatus SignInProgress::status() const {
    const ScopedLock lock{lock_};
    return status_;
}

bool SignInProgress::take(const SignInTransition& transition) {
    const ScopedLock lock{lock_};
    if (!applies(transition, status_)) return false;

    if (transition.to != VOID_STATE) {
        status_.state = transition.to;
        status_.isEnding = false;
    }
    if (transition.workflow != VOID_WORKFLOW) status_.workflow = transition.workflow;
    if (transition.error != VOID_ERROR_STATE) status_.error = transition.error;
    if (kSignOutIsDue.contains(transition.to)) ++status_.session;

    signInLog.info(L"Sign in State is changed.");
    signInLog.info(L"CurrentSignInState - %s", signInStateName(status_.state));
    signInLog.info(L"CurrentSignInWorkflow - %s", signInStateName(status_.workflow));
    signInLog.info(L"CurrentSignInErrorState - %s", signInStateName(status_.error));
    return true;
}

void SignInProgress::beginEnding() {
    const ScopedLock lock{lock_};
    status_.isEnding = true;
}

}  // namespace k7
