#pragma once

#include "identity/SignInState.h"
#include "utils/threads/LockObject.h"

namespace k7 {

struct SignInTransition;

struct SignInStatus {
    SignInState state = SignInState::SIGNING_IN_DEFAULT_USER;
    SignInWorkflow workflow = SignInWorkflow::IDLE_SIGN_IN_WORKFLOW;
    SignInErrorState error = SignInErrorState::IVX_ERROR_NONE;
    // An answer has come that ends the workflow, and its thread is seeing to that.
    bool isEnding = false;
    // Changes whenever a sign-out falls due, so that an answer can tell that its user has gone.
    unsigned session = 0;

    bool awaitsAnswerIn(SignInState expected) const { return state == expected && !isEnding; }
};

// The status of the sign-in state machine, which only a transition changes. Callable from any
// thread.
class SignInProgress {
public:
    SignInStatus status() const;

    // Tests and moves in one step. False, and no change, when the transition does not apply.
    bool take(const SignInTransition& transition);
    // Marks the status as ending, until the next transition that names a state.
    void beginEnding();

    // Keeps other threads from reading or changing the status. Its holder sends no message.
    ScopedLock hold() const { return ScopedLock{lock_}; }

private:
    mutable LockObject lock_{L"OQZK.CONTAINER.BL.CURRENTSIGNINSTATE.LOCK.ID"};
    SignInStatus status_;
};

}  // namespace k7
