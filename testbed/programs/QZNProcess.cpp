// Stands in for the experience process.
#include "testbed/programs/Sibling.h"

int wmain() {
    return k7::testbed::sibling::run({
        .code = L"QZNP",
        .announcement = L"qznprocess.Initialized",
        .quitRequest = L"qznprocess.TerminateServiceRequest",
        .answers = {{L"qznprocess.in.request.app.ping", L"qznprocess.out.response.app.ping"}},
    });
}
