#pragma once

#include "utils/Shell.h"
#include "utils/Types.h"
#include "utils/threads/Guarded.h"

namespace k7::testbed {

// The linked library's shell for as long as this lives: it opens nothing, and remembers what.
class RecordingShell : public Shell {
public:
    bool open(const std::wstring& target) override {
        opened_.lock()->push_back(target);
        return true;
    }

    StringList opened() const { return opened_.copy(); }

private:
    Guarded<StringList> opened_;
    Seam<Shell>::Override override_{*this};
};

}  // namespace k7::testbed
