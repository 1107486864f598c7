// Placeholder: the contract of this layer is written with the issue that builds it.
#pragma once

namespace vantrel::platform {

class Protect {
public:
    virtual ~Protect() = default;
};

}  // namespace vantrel::platform
