// Stands in for the file-synchronisation process.
#include "testbed/programs/Sibling.h"

int wmain() {
    return k7::testbed::sibling::run({
        .code = L"PELA",
        .announcement = L"sync.out.broadcast.app.startedup",
        .quitRequest = L"sync.in.request.app.shutdown",
        .answers = {{L"sync.in.request.app.ping", L"sync.out.response.app.ping"},
                    {L"sync.in.request.auth.revoke", L"sync.out.response.auth.revoke"},
                    {L"sync.in.request.app.shutdown", L"sync.out.response.app.shutdown"}},
    });
}
