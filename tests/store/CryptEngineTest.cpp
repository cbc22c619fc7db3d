/*
 * Checks the store's encryption against a result computed by another tool, then its handling of
 * damaged input and of keys of the wrong length, and the form of its digests. Failures come back
 * as a status, while the result goes into the string passed in.
 */
#include <gmock/gmock.h>

#include "store/CryptEngine.h"

namespace k7 {
namespace {

using Status = CryptEngine::Status;

class CryptEngineTest : public testing::Test {
protected:
    const KeyMaterial material = KeyMaterial::fromDeployment().value();
    std::string out;
};

// The key is the default one of the account "tester", derived by hand. Then:
//   printf 'sixteen letters!' | openssl enc -aes-256-cbc -iv 746573742d6265642d6f6e6c792d6976 -K
//   017373060805747604727204077470070a707f07090070707c760f720700770a
TEST_F(CryptEngineTest, AgreesWithOpenssl) {
    // The text fills one block of 16 bytes exactly, so padding adds a whole second one: 32 bytes,
    // or 64 hexadecimal digits.
    const std::string known = "1EB0B149A13774D64937FD2E240BFE01E093AE9FDE4FEB57F4CAC6DEF4268CE1";
    const CryptEngine engine{material, CryptEngine::generateDefaultKey(material).value()};
    ASSERT_EQ(engine.encrypt("sixteen letters!", out), Status::Ok);
    EXPECT_EQ(out, known);
    ASSERT_EQ(engine.decrypt(known, out), Status::Ok);
    EXPECT_EQ(out, "sixteen letters!");

    // In turn: a lower-case digit, an odd number of digits, a byte too many, and the first block
    // alone, which lacks the padding.
    for (const std::string& spoilt :
         {"1e" + known.substr(2), known + "0", known + "00", known.substr(0, 32)}) {
        EXPECT_EQ(engine.decrypt(spoilt, out), Status::DecryptionFailed) << spoilt;
    }
    EXPECT_EQ(engine.decrypt("", out), Status::EmptyInput);
}

TEST_F(CryptEngineTest, TakesOnlyAesKeys) {
    // Of these lengths only 24 is an AES key size. The others differ in the status they give, so
    // callers can tell a missing key from an unsuitable one.
    const std::pair<size_t, Status> lengths[] = {
        {0, Status::NoKey}, {8, Status::EncryptionFailed}, {20, Status::Refused}, {24, Status::Ok}};
    for (const auto& [length, expected] : lengths) {
        EXPECT_EQ(CryptEngine(material, std::string(length, 'k')).encrypt("x", out), expected)
            << length;
    }
}

TEST_F(CryptEngineTest, DigestsInUpperCase) {
    EXPECT_EQ(CryptEngine::getHashStringForType(HashType::Md5, "abc"),
              "900150983CD24FB0D6963F7D28E17F72");
    EXPECT_FALSE(CryptEngine::getHashStringForType(HashType::Sha256, ""));
}

}  // namespace
}  // namespace k7
