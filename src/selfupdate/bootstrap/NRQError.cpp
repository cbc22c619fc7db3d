/*
 * Maps an NRQError to the text, help link and retry choice of the update screen, and to a name for
 * analytics. errorScreenOf gets a dictionary key from messageKeyOf, has it localised, and adds the
 * code and the help link unless the program reports the network as unavailable. The key comes from
 * kMessages, where type and code must both match. Nothing is kept between calls.
 */
#include "selfupdate/bootstrap/NRQError.h"

#include "core/VandrelCommonUtils.h"
#include "utils/StringUtils.h"

namespace k7 {
namespace {

using enum NRQError::Type;
using VandrelCommonUtils::getLocalizedString;

// Both ends of the range belong to it. Program code 45 falls in 41 to 49 and gets FileAccessError,
// while 212 falls between the rows for 210 to 211 and 213, so messageKeyOf gives it the generic
// text.
struct Message {
    NRQError::Type type;
    int32_t firstCode;
    int32_t lastCode;
    const wchar_t* key;
};

// The dictionary has these spellings.
constexpr Message kMessages[] = {
    {Library, 1004, 1004, L"AdminPriviledgeNeeded"},
    {Program, 4, 4, L"PackageNotGenuine"},
    {Program, 23, 23, L"InsuficientDiskSpace"},
    {Program, 41, 49, L"FileAccessError"},
    {Program, 81, 81, L"AnotherInstallerRunning"},
    {Program, 82, 82, L"VKMRunning"},
    {Program, 84, 84, L"VKMNotifierRunning"},
    {Program, 87, 87, L"AnotherInstallerRunning"},
    {Program, 88, 88, L"CloseBrowser"},
    {Program, 201, 201, L"TAVODownloadError"},
    {Program, 202, 202, L"TAVOExtractionError"},
    {Program, 203, 205, L"TAVODownloadError"},
    {Program, 206, 206, L"NetworkUnavailableTryingToConnect"},
    {Program, 207, 207, L"ServerUnresponsive"},
    {Program, 208, 208, L"DiskFullError"},
    {Program, 209, 209, L"WritePermisionError"},
    {Program, 210, 211, L"DownloadProcessError"},
    {Program, 213, 213, L"DownloadProcessError"},
    {Program, 214, 214, L"PackageNotGenuine"},
};

// Gives nothing when the localised text lacks %1, so errorScreenOf then shows its message without
// a code.
std::wstring codeText(int32_t code) {
    std::wstring text = getLocalizedString(L"$$$/OQZK/SelfUpdate/ErrorCodeStr");
    if (text.find(L"%1") == text.npos) return {};
    StringUtils::replaceAll(text, L"%1", StringUtils::intToString(code));
    return text;
}

}  // namespace

const wchar_t* nameOf(const NRQError& error) {
    switch (error.code) {
        case NRQError::kIpc: return L"NRQ_ERROR_IPC";
        case NRQError::kLaunchFailed: return L"NRQ_ERROR_LAUNCH_FAILED";
        case NRQError::kAdminRightsRequired: return L"NRQ_ERROR_ADMIN_PRIVILEDGE_REQUIRED";
        default: return L"";
    }
}

// The first matching row wins. No two ranges of one type overlap, so the order of the rows does
// not matter as long as that holds.
std::wstring messageKeyOf(const NRQError& error) {
    const std::wstring prefix = L"$$$/OQZK/SelfUpdate/";
    for (const auto& [type, first, last, key] : kMessages) {
        if (type == error.type && first <= error.code && error.code <= last) return prefix + key;
    }
    return prefix + L"GenericUpdateFailed";
}

SelfUpdateErrorInfo errorScreenOf(const NRQError& error) {
    SelfUpdateErrorInfo screen{.isRecoverable = error.recoverable,
                               .errorMessage = getLocalizedString(messageKeyOf(error))};
    // The program keeps trying by itself, so there is nothing for the user to do.
    if (error.isFromProgram(NRQError::kNetworkUnavailable)) return screen;

    screen.retryAllowed = error.recoverable;
    // Joined without a separator, so a space between message and code has to come from the
    // dictionary.
    screen.errorMessage += codeText(error.code);
    screen.linkText = getLocalizedString(L"$$$/OQZK/GetHelp");
    screen.linkUrl = getLocalizedString(L"$$$/OQZK/goContactCustomerSupport");
    return screen;
}

}  // namespace k7
