/*
 * Checks that workflow IDs are kept per type, last from one call to the next, and are repaired
 * when their file does not hold a usable one.
 */
#include <gmock/gmock.h>

#include "selfupdate/WorkflowIds.h"
#include "testbed/Files.h"

namespace k7 {
namespace {

using enum WorkflowIdType;

TEST(WorkflowIds, OnlyTheInstallersIdIsEverRenewed) {
    const std::wstring update = getWorkflowId(SelfUpdate, false);
    const std::wstring installer = getWorkflowId(BootstrapInstaller, false);
    EXPECT_NE(update, installer);
    // Asking for renewal has no effect on this type.
    EXPECT_EQ(getWorkflowId(SelfUpdate, true), update);

    const std::wstring renewed = getWorkflowId(BootstrapInstaller, true);
    EXPECT_NE(renewed, installer);
    EXPECT_EQ(getWorkflowId(BootstrapInstaller, false), renewed);
}

TEST(WorkflowIds, ALongFileIsCutAndAShortOneReplacedEvenWhenReadOnly) {
    const std::wstring path = getWorkflowIdFilePath(SelfUpdate);
    // An ID is 38 characters long, a GUID in its braces, so 50 are cut to 38 while 20 are too few
    // and are replaced.
    testbed::writeBytes(path, std::string(50, 'a'));
    EXPECT_EQ(readWorkflowId(SelfUpdate), std::wstring(38, L'a'));

    testbed::writeBytes(path, std::string(20, 'a'));
    SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_READONLY);
    const std::wstring id = readWorkflowId(SelfUpdate);
    EXPECT_THAT(id, testing::AllOf(testing::SizeIs(38), testing::StartsWith(L"{")));
    // Reading the same ID again shows that it was saved over the read-only file.
    EXPECT_EQ(readWorkflowId(SelfUpdate), id);
}

}  // namespace
}  // namespace k7
