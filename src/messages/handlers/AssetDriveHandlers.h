// What the load and relaunch workflows use of the asset drive. Callable from any thread.
#pragma once

namespace k7 {
class XMLParser;
}

namespace k7::handlers {

// Opens the file on the asset drive that the command line's input file names, mounting the drive
// first when it must. False when it names none, or when the drive cannot be mounted unasked.
bool ParseKvdUri(const XMLParser& commandLine);

}  // namespace k7::handlers
