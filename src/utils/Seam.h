#pragma once

#include <atomic>

namespace k7 {

// The place where a test that links the library's objects can stand in for a platform service.
// `Service` makes the real calls in virtual methods. The DLL exports no way to replace it.
template <typename Service>
class Seam {
public:
    static Service& get() {
        Service* replacement = replacement_;
        return replacement ? *replacement : real_;
    }

    class Override {
    public:
        explicit Override(Service& service) : previous_{replacement_.exchange(&service)} {}
        Override(const Override&) = delete;
        Override& operator=(const Override&) = delete;
        ~Override() { replacement_ = previous_; }

    private:
        Service* previous_;
    };

private:
    static inline Service real_;
    static inline std::atomic<Service*> replacement_;
};

}  // namespace k7
