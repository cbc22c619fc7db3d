// The validation data of a package's asset: reading it, producing it, and checking with it.
#include <gmock/gmock.h>

#include "download/packages/MD5Validator.h"
#include "testbed/Files.h"
#include "testbed/net/Package.h"
#include "tests/download/engine/EngineFixture.h"
#include "utils/xml/XMLParser.h"

namespace k7 {
namespace {

using namespace testbed;

class ValidationData : public testing::Test {
protected:
    ~ValidationData() override { removeAll(folder); }

    // Each call overwrites the same file, so one test can try many variants. Data that is refused
    // gives a null pointer.
    std::unique_ptr<ValidatorBase> validatorOf(const std::string& data) {
        writeBytes(folder + L"\\validation.xml", data);
        return ValidatorFactory::createValidator(folder + L"\\validation.xml");
    }

    // Made with the operating system's MD5, not the library's.
    std::unique_ptr<ValidatorBase> validatorOf(const Package& package) {
        return validatorOf(package.validationData());
    }

    const std::wstring folder = newFolder();
    // Built from the folder, so it must stay declared after it: members are initialized in order
    // of declaration.
    const std::wstring file = folder + L"\\data.bin";
};

TEST_F(ValidationData, IsProducedForAFileAndAcceptsItSegmentBySegment) {
    // 5000000 bytes make two segments of 2097152 and a rest of 5000000 - 4194304 = 805696, hence
    // the count of 3 below.
    const Package package{.asset = randomBytes(5000000), .segmentSize = 2097152};
    writeBytes(file, package.asset);
    const std::wstring produced = folder + L"\\produced.xml";
    ASSERT_TRUE(MD5Validator{}.generateValidationData(file, produced, package.segmentSize));

    XMLParser data;
    ASSERT_TRUE(data.initWithXMLPath(produced));
    EXPECT_EQ(data.valueOf(L"//validationInfo/segmentCount"), L"3");
    EXPECT_EQ(data.valueOf(L"//validationInfo/lastSegmentSize"), L"805696");
    // Compares whole files byte by byte, so layout and order of the tags count as well as the
    // values.
    EXPECT_EQ(readBytes(produced), package.validationData()) << "as the maker's tools write it";

    const auto validator = ValidatorFactory::createValidator(produced);
    ASSERT_TRUE(validator);
    EXPECT_EQ(validator->getTotalSize(), 5000000u);
    EXPECT_EQ(validator->getSegmentSize(), 2097152u);
    EXPECT_TRUE(validator->validateFile(file));
    // Starts at byte 4194304 and runs to the end. Segment indexes start at 0, so this is index 2.
    const std::string_view last = std::string_view{package.asset}.substr(2 * 2097152);
    EXPECT_TRUE(validator->validateSegment(last, 2));
    EXPECT_FALSE(validator->validateSegment(last, 1));
    EXPECT_FALSE(validator->validateSegment(last, 3)) << "there is no fourth segment";

    std::string changed = package.asset;
    // Byte 3000000 lies in the middle segment, and flipping one bit keeps the size, so only the
    // digest can give the change away.
    changed[3000000] ^= 1;
    writeBytes(file, changed);
    EXPECT_FALSE(validator->validateFile(file));
    // One byte too many, then one too few: the total size has to match as well.
    writeBytes(file, package.asset + "x");
    EXPECT_FALSE(validator->validateFile(file));
    writeBytes(file, package.asset.substr(1));
    EXPECT_FALSE(validator->validateFile(file));
    EXPECT_FALSE(validator->validateFile(folder + L"\\missing.bin"));
}

TEST_F(ValidationData, GivesAWholeLastSegmentToAFileOfWholeSegments) {
    // 3 << 16 is 196608, exactly three segments of 65536. The plain remainder is 0, a last size
    // that the reader refuses, so the last segment has to be given its full 65536.
    const Package package{.asset = randomBytes(3 << 16), .segmentSize = 1 << 16};
    writeBytes(file, package.asset);
    ASSERT_TRUE(MD5Validator{}.generateValidationData(file, folder + L"\\produced.xml", 1 << 16));
    EXPECT_EQ(readBytes(folder + L"\\produced.xml"), package.validationData());
    EXPECT_FALSE(MD5Validator{}.generateValidationData(folder + L"\\missing.bin",
                                                       folder + L"\\other.xml", 1 << 16));
    // A segment size of 0 could never cover the file, so producing has to fail.
    EXPECT_FALSE(MD5Validator{}.generateValidationData(file, folder + L"\\other.xml", 0));
}

TEST_F(ValidationData, IsRefusedWhenItDoesNotAddUp) {
    const std::string sound =
        Package{.asset = randomBytes(150000), .segmentSize = 65536}.validationData();
    // Shows that the unchanged data is accepted, so each refusal below comes from its one change.
    ASSERT_TRUE(validatorOf(sound));
    // 150000 bytes are 2 * 65536 + 18928. The changes make the last segment larger than a whole
    // one or empty, let the count differ from the three segments listed or be no number, set the
    // segment size to 0, alter or drop the algorithm's name, whose case matters, and leave the XML
    // unclosed.
    const std::pair<std::string, std::string> changes[] = {
        {"<lastSegmentSize>18928", "<lastSegmentSize>65537"},
        {"<lastSegmentSize>18928", "<lastSegmentSize>0"},
        {"<segmentCount>3", "<segmentCount>4"},
        {"<segmentCount>3", "<segmentCount>x"},
        {"<segmentSize>65536", "<segmentSize>0"},
        {"<algorithm>TYPE1", "<algorithm>type1"},
        {"<algorithm>TYPE1</algorithm>", ""},
        {"</validationInfo>", ""},
    };
    for (const auto& [from, to] : changes) {
        SCOPED_TRACE(to);
        std::string changed = sound;
        // A text that is not found would make replace() throw for its position, so the test stops
        // here with a plain failure.
        ASSERT_NE(changed.find(from), changed.npos);
        changed.replace(changed.find(from), from.size(), to);
        EXPECT_FALSE(validatorOf(changed));
    }
    EXPECT_FALSE(ValidatorFactory::createValidator(folder + L"\\missing.xml"));
}

TEST_F(ValidationData, SkipsASegmentWithoutItsNumberAndMatchesDigestsExactly) {
    const Package package{.asset = randomBytes(150000), .segmentSize = 65536};
    std::string data = package.validationData();
    // Removes the whole attribute, 18 characters with its leading blank. Numbers in the data start
    // at 1, so number 2 is index 1 for validateSegment().
    data.replace(data.find(" segmentNumber=\"2\""), 18, "");
    auto validator = validatorOf(data);
    ASSERT_TRUE(validator);
    // The total is 84464 instead of 150000: it counts only the segments that were taken in, and
    // the data as a whole is still accepted.
    EXPECT_EQ(validator->getTotalSize(), 65536u + 18928) << "one segment less";
    EXPECT_FALSE(
        validator->validateSegment(std::string_view{package.asset}.substr(65536, 65536), 1));

    data = package.validationData();
    // Steps over the quote and bracket that close the first segment's tag, to the first of its 32
    // hex digits.
    const size_t digest = data.find("\">") + 2;
    std::transform(data.begin() + digest, data.begin() + digest + 32, data.begin() + digest,
                   [](char c) { return static_cast<char>(std::toupper(c)); });
    validator = validatorOf(data);
    ASSERT_TRUE(validator);
    // The bytes are right and only the case of the stored digits differs. Segment 1, left in lower
    // case, still passes, so the failure belongs to that digest alone.
    EXPECT_FALSE(validator->validateSegment(std::string_view{package.asset}.substr(0, 65536), 0));
    EXPECT_TRUE(
        validator->validateSegment(std::string_view{package.asset}.substr(65536, 65536), 1));
}

}  // namespace
}  // namespace k7
