// Placeholder: the contract of this layer is written with the issue that builds it.
#pragma once

namespace vantrel::platform {

class Ras {
public:
    virtual ~Ras() = default;
};

}  // namespace vantrel::platform
