// Identifies the machine by its hardware. The preference store derives a key from the signature, so
// every rule that decides which bytes are hashed belongs to that store's format.
#pragma once

#include <string>
#include <string_view>

namespace k7 {

struct MachineSignature {
    // 32 characters: "8000" and pieces of five digests, or, without WMI, "F000" and random digits.
    std::string text;
    // False when WMI failed, so that another run may well give another text.
    bool isRepeatable = false;
};

// Reads the hardware afresh. Callable from any thread.
MachineSignature GenerateMachineSignature();

// The 16 bytes that the pieces are cut from: MD5, but with the words read and written big-endian.
std::string signatureDigest(std::string_view bytes);

}  // namespace k7
