// What a copy of the DLL gives back when the host unloads it and the process goes on: the
// process-wide state of the libraries that are linked into it statically, which would otherwise
// stay behind with every load. The process's end takes it all anyway, so nothing runs then.
#pragma once

namespace k7::UnloadRelease {

// Has `release` run at the unload, after the static objects' destructors, the latest first.
// Callable from static initialisers and from any thread; a few places at most.
void add(void (*release)());

// For the DLL's entry code alone, as the last of the unload.
void runAll();

}  // namespace k7::UnloadRelease
