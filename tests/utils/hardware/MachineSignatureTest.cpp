#include <gmock/gmock.h>

#include "testbed/ScriptedHardware.h"
#include "utils/StringUtils.h"
#include "utils/hardware/ComApartment.h"
#include "utils/hardware/MachineSignature.h"

namespace k7 {
namespace {

std::string digestText(const std::string& text) {
    std::string base64;
    utilEncodeDataInBase64(signatureDigest(text), base64);
    return base64;
}

// The expected texts of these tests come from a separate script, because stored data rests on them.
TEST(SignatureDigest, IsTheBigEndianVariantAcrossBlockBoundaries) {
    EXPECT_EQ(digestText("abc"), "FC0PI0onGqlG7YWP86evPg==");
    EXPECT_EQ(digestText(std::string(55, 'x')), "7tAmcmQ8rjm9DL0b5/ea8A==");
    EXPECT_EQ(digestText(std::string(56, 'x')), "nVI6ELEhgqBaYf1Az/Mi9g==");
    EXPECT_EQ(digestText(std::string(130, 'x')), "f4TKGAIyvuMgN5VMgAFT7A==");
}

TEST(RealHardware, GivesOneSignatureInEitherApartment) {
    const MachineSignature first = GenerateMachineSignature();
    EXPECT_TRUE(first.isRepeatable);
    EXPECT_EQ(first.text.substr(0, 4), "8000");
    EXPECT_NE(first.text.substr(16, 4), digestText("empty").substr(0, 4))
        << "the board has a serial";

    const ComApartment hosts{COINIT_APARTMENTTHREADED};
    EXPECT_EQ(GenerateMachineSignature().text, first.text);
    EXPECT_EQ(ComApartment{COINIT_APARTMENTTHREADED}.result(), S_FALSE)
        << "the host's is still there";
}

class MachineSignatureTest : public testing::Test {
protected:
    MachineSignatureTest() {
        machine.adapters = {{L"Later bus", L"OTHER", L"PCI\\OTHER\\1", 3, 0},
                            {L"Later address", L"OTHER", L"PCI\\OTHER\\2", 2, 5},
                            {L"Card", L"VEN_1&DEV_2", L"PCI\\VEN_1&DEV_2\\3", 2, 4}};
        machine.interfaces = {{L"Later bus", "\x11\x11\x11\x11\x11\x11"},
                              {L"Card", {"\x00\xA0\xC9\x14\x1C\xFF", 6}}};
        machine.objects[L"Win32_NetworkAdapter"] = {
            {{L"PNPDeviceID", L"PCI\\OTHER\\1"}, {L"MACAddress", L"11:11:11:11:11:11"}},
            {{L"PNPDeviceID", L"PCI\\VEN_1&DEV_2\\3"}, {L"MACAddress", L"0A:0B:0C:0D:0E:0F"}}};
        machine.setSerials(L"Win32_BaseBoard", {L"BOARD", L"SECOND"});
        machine.setSerials(L"Win32_BIOS", {L"BIOS"});
        machine.brand = "   Test Processor ";
    }

    static bool hashes(const std::string& text, size_t at, size_t length) {
        return GenerateMachineSignature().text.substr(at, length) ==
               digestText(text).substr(0, length);
    }

    testbed::ScriptedHardware machine;
};

TEST_F(MachineSignatureTest, IsCutFromTheFirstAdapterTheSerialsAndTheProcessor) {
    EXPECT_EQ(GenerateMachineSignature().text, "8000N1GJ8w7bZ1+qC4o3LAYFn2PsgA20");
}

TEST_F(MachineSignatureTest, FallsBackFromTheInterfaceTableToWmiToFixedTexts) {
    machine.adapters[0].description = L"Card";
    EXPECT_TRUE(hashes("0a0b0c0d0e0f", 4, 8));
    machine.objects[L"Win32_NetworkAdapter"][1][L"ConfigManagerErrorCode"] = L"22";
    EXPECT_TRUE(hashes("empty", 4, 8));
    machine.adapters[2].disabled = true;
    EXPECT_TRUE(hashes("disabled", 4, 8));
    machine.adapters.clear();
    EXPECT_TRUE(hashes("none", 4, 8) && hashes("none", 12, 4));

    machine.setSerials(L"Win32_BaseBoard", {L" "});
    machine.setSerials(L"Win32_BIOS", {L"  "});
    machine.brand.reset();
    machine.objects[L"Win32_Processor"] = {{{L"Name", L" Old"}}};
    EXPECT_TRUE(hashes("empty", 16, 4) && hashes("  ", 20, 8) && hashes("Old", 28, 4));
}

TEST_F(MachineSignatureTest, IsNotRepeatableWhenWmiFails) {
    machine.failure = WmiFailure::Step::Query;
    EXPECT_TRUE(hashes("empty", 16, 4));
    EXPECT_FALSE(GenerateMachineSignature().isRepeatable);

    machine.failure = WmiFailure::Step::Connect;
    const auto [text, isRepeatable] = GenerateMachineSignature();
    EXPECT_FALSE(isRepeatable);
    EXPECT_THAT(text, testing::AllOf(testing::SizeIs(32), testing::MatchesRegex("F000\\d+")));
}

}  // namespace
}  // namespace k7
