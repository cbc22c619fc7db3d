#pragma once

#include "testbed/host/TestHost.h"

namespace k7::testbed {

// The host with every stand-in around it, each in the state in which the client works.
struct World {
    explicit World(Library library) : host{std::move(library)} {}
    // The stand-ins must outlive the library's calls to them.
    ~World() { host.finalize(); }

    TestHost host;
};

}  // namespace k7::testbed
