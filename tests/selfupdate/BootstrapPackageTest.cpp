// The check of the bootstrap program before the library hands it on or runs a copy of it.
#include <gmock/gmock.h>

#include "selfupdate/bootstrap/BootstrapPackage.h"
#include "testbed/Files.h"
#include "testbed/Tools.h"
#include "tests/support/CapturedLog.h"
#include "utils/FileUtils.h"
#include "utils/Signers.h"

namespace k7 {
namespace {

using namespace testbed;

const std::string& unsignedProgram() {
    static const std::string bytes = readBytes(L"C:\\Tessaly\\bin\\standins\\Probe.exe");
    return bytes;
}

// As soon as the program is open, moves its folder aside and puts the maker's program where it
// was, which a hold of the file does not prevent: the path then names another file than the one
// held.
class ReplacedOnceOpen : public ProgramHolds {
public:
    Handle open(const std::wstring& path) override {
        Handle held = ProgramHolds::open(path);
        const std::wstring folder = FileUtils::removeFileSpec(path);
        hasMovedAside = MoveFileExW(folder.c_str(), (folder + L" aside").c_str(), 0);
        writeBytes(path, signedStandIn(L"Probe.exe"));
        return held;
    }

    bool hasMovedAside = false;
};

TEST(BootstrapPackage, TheProgramCheckedIsTheOneHeld) {
    const CapturedLog log;
    const std::wstring program = newFolder() + L"\\package\\" + kBootstrapProgram;
    writeBytes(program, unsignedProgram());
    ReplacedOnceOpen replacer;
    const Seam<ProgramHolds>::Override replaced{replacer};

    EXPECT_FALSE(holdGenuineProgram(program));
    ASSERT_TRUE(replacer.hasMovedAside);
    // What a check by the path would have read.
    EXPECT_TRUE(isPublisherTheMaker(getSignerNamesOfFile(program)));
    EXPECT_TRUE(log.logged(L"lacks the maker's signature"));
}

}  // namespace
}  // namespace k7
