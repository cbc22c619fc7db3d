// Runs the tests of one source file: <program> <path below tests/>. GTEST_FILTER narrows them.
#include <windows.h>

#include <gmock/gmock.h>

#include <cstdio>
#include <cstdlib>

#include "tests/support/TestFilter.h"

namespace {

LONG WINAPI reportCrash(EXCEPTION_POINTERS* crash) {
    std::printf("CRASH: exception %08lx at %p\n", crash->ExceptionRecord->ExceptionCode,
                crash->ExceptionRecord->ExceptionAddress);
    std::fflush(stdout);
    // Left to the system, a crash could end the program with status 0, and the suite passed.
    TerminateProcess(GetCurrentProcess(), 3);
    return EXCEPTION_CONTINUE_SEARCH;
}

// A filter that leaves out the tests of the other files. Empty when this file has none.
std::string filterFor(std::string_view file) {
    const testing::UnitTest& all = *testing::UnitTest::GetInstance();
    std::vector<std::string> others;
    bool found = false;
    for (int i = 0; i < all.total_test_suite_count(); ++i) {
        const testing::TestSuite& suite = *all.GetTestSuite(i);
        for (int j = 0; j < suite.total_test_count(); ++j) {
            const testing::TestInfo& test = *suite.GetTestInfo(j);
            if (std::string_view{test.file()}.ends_with(file)) {
                found = true;
            } else {
                others.push_back(std::string{suite.name()} + '.' + test.name());
            }
        }
    }
    return found ? k7::filterLeavingOut(GTEST_FLAG_GET(filter), others) : "";
}

// The default printer would begin with the whole filter.
class ForgetFilter : public testing::EmptyTestEventListener {
    void OnTestProgramStart(const testing::UnitTest& /*all*/) override {
        GTEST_FLAG_SET(filter, "*");
    }
};

}  // namespace

int main(int argc, char** argv) {
    testing::InitGoogleMock(&argc, argv);
    SetUnhandledExceptionFilter(reportCrash);
    if (argc > 1) {
        const std::string filter = filterFor(argv[1]);
        if (filter.empty()) {
            std::printf("%s has no tests\n", argv[1]);
            return EXIT_FAILURE;
        }
        GTEST_FLAG_SET(filter, filter);
        testing::UnitTest::GetInstance()->listeners().Append(new ForgetFilter);
    }
    return RUN_ALL_TESTS();
}
