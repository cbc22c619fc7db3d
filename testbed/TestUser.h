#pragma once

#include <string>

namespace k7::testbed {

// An account of the identity service.
struct TestUser {
    std::wstring id;
    std::wstring email;
    std::wstring firstName;
    std::wstring lastName;
    std::wstring accountType = L"type1";

    std::wstring guid() const { return id.substr(0, id.rfind(L'@')); }
    std::wstring displayName() const { return firstName + L" " + lastName; }
    std::wstring deviceToken() const { return L"device-s3cr3t-" + firstName; }
};

inline const TestUser kAda{L"ADA0001@OrvexID", L"ada@users.test", L"Ada", L"Archer"};
inline const TestUser kBen{L"BEN0002@OrvexID", L"ben@users.test", L"Ben", L"Baker"};

}  // namespace k7::testbed
