/*
 * Checks how the text messages of the bootstrap program become progress and error values, and how
 * an error is turned into the key of its message. Parsing does not fail on bad input: what is
 * missing or unreadable takes a default, so each table pairs a text with the complete value
 * expected.
 */
#include <gmock/gmock.h>

#include "selfupdate/bootstrap/NRQIPCHelper.h"

namespace k7 {
namespace {

using enum NRQError::Type;

std::wstring message(const std::wstring& children) {
    return L"<message>" + children + L"</message>";
}

// A fraction is cut off, so 57.9 gives 57, and anything above 100, even a number too long for an
// integer, gives 100. Hexadecimal digits and a capitalised True leave the defaults, as does a
// wrong root element.
TEST(BootstrapMessages, WhatAProgressLacksKeepsItsDefault) {
    const std::pair<std::wstring, SelfUpdateProgressInfo> cases[] = {
        {message(L"<percent>57.9</percent><isComplete>true</isComplete><isCancelEnabled>no"
                 L"</isCancelEnabled><IpcPackageUpdateStarted>true</IpcPackageUpdateStarted>"),
         {57, false, true, true}},
        {message(L"<percent>0x10</percent><isComplete>True</isComplete><isCancelEnabled/>"), {}},
        {message(L"<percent>99999999999999999999</percent>"), {100}},
        {message(L"<percent>101</percent>"), {100}},
        {message(L"<percent>100</percent>"), {100}},
        {L"<other><percent>5</percent></other>", {}},
        {L"Terminate channel", {}},
    };
    for (const auto& [text, expected] : cases) {
        EXPECT_EQ(NRQIPCHelper::parseProgress(text), expected) << text;
    }
}

// The comparison respects case, so True is not recoverable. Without a code the error becomes kIpc.
TEST(BootstrapMessages, AnErrorIsRecoverableOnlyWhenItSaysExactlySo) {
    const std::pair<std::wstring, NRQError> cases[] = {
        {L"<errorCode>45</errorCode><isRecoverable>true</isRecoverable>", {Program, 45, true}},
        {L"<errorCode>45</errorCode><isRecoverable>True</isRecoverable>", {Program, 45, false}},
        {L"", {Program, NRQError::kIpc, false}},
    };
    for (const auto& [children, expected] : cases) {
        EXPECT_EQ(NRQIPCHelper::parseError(message(children)), expected) << children;
    }
}

// Codes 41 and 49 share a text that their neighbours 40 and 50 do not. Code 1004 asks for
// administrator rights only when the library found the error.
TEST(BootstrapMessages, AnErrorsTextDependsOnItsCodeAndWhoFoundIt) {
    const std::pair<NRQError, const wchar_t*> cases[] = {
        {{Program, 40}, L"/GenericUpdateFailed"},     {{Program, 41}, L"/FileAccessError"},
        {{Program, 49}, L"/FileAccessError"},         {{Program, 50}, L"/GenericUpdateFailed"},
        {{Program, 202}, L"/TAVOExtractionError"},    {{Program, 205}, L"/TAVODownloadError"},
        {{Library, 1004}, L"/AdminPriviledgeNeeded"}, {{Program, 1004}, L"/GenericUpdateFailed"},
    };
    for (const auto& [error, key] : cases) {
        EXPECT_THAT(messageKeyOf(error), testing::EndsWith(key)) << error.code;
    }
}

}  // namespace
}  // namespace k7
