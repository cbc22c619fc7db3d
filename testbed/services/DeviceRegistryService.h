#pragma once

#include <set>

#include "testbed/services/IdentityService.h"

namespace k7::testbed {

// Stands in for the device registry. It numbers new devices "registered-1" and so on, and a device
// that it knows keeps its id.
class DeviceRegistryService {
public:
    static constexpr auto kDevice = "registry.test/qrb/v1/user/device";

    DeviceRegistryService(HttpServer& web, const IdentityService& identity) {
        web.on("*", kDevice, [this, &identity](const HttpCall& call) -> HttpReply {
            if (!identity.bearerOf(call)) return {.status = 401};
            std::string id = call.header("x-orvex-device-id");
            const auto devices = devices_.lock();
            if (call.method == "DELETE") return {.status = devices->erase(id) ? 200 : 404};
            if (!devices->contains(id)) id = "registered-" + std::to_string(++issued_);
            devices->insert(id);
            return {.body = R"({"deviceId":")" + id + R"("})"};
        });
    }

    std::set<std::string> devices() const { return devices_.copy(); }

private:
    Guarded<std::set<std::string>> devices_;
    std::atomic<int> issued_ = 0;
};

}  // namespace k7::testbed
