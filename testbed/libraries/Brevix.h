// What the stand-in flag library and the test bed agree on (see testbed/FlagService.h).
#pragma once

namespace k7::testbed::brevix {

// Lines of "init <status>", "list <result>", "event <number>" and "flag <name> <base64 or ->".
constexpr auto kScriptPath = "C:\\Tessaly\\Brevix.script";
// One line for each call that the library took.
constexpr auto kCallsPath = "C:\\Tessaly\\Brevix.calls";
// Each time this is set, the session's thread calls back with the script's event.
constexpr auto kDeliverEvent = L"Brevix.deliver";

}  // namespace k7::testbed::brevix
