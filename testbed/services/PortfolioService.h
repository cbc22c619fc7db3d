#pragma once

#include "testbed/services/IdentityService.h"
#include "utils/StringUtils.h"

namespace k7::testbed {

// Stands in for the portfolio service. Every user is "Artist" and their first name there, and has
// the pictures https://www.test/<size>.png.
class PortfolioService {
public:
    static constexpr auto kUsers = "portfolio.test/marbleth/v2/users/*";
    static constexpr auto kETag = "\"portfolio-1\"";

    PortfolioService(HttpServer& web, const IdentityService& identity) {
        web.on("GET", kUsers, [&identity](const HttpCall& call) -> HttpReply {
            const auto user = identity.bearerOf(call);
            if (!user) return {.status = 401};
            if (call.header("If-None-Match") == kETag) return {.status = 304};
            return {
                .body = R"({"user":{"first_name":"Artist )" +
                        StringUtils::wideToUTF8String(user->firstName) +
                        R"(","images":{"50":"https://www.test/50.png",)"
                        R"("100":"https://www.test/100.png","138":"https://www.test/138.png"}}})",
                .headers = {{"ETag", kETag}}};
        });
    }
};

}  // namespace k7::testbed
