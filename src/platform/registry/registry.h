// Placeholder: the contract of this layer is written with the issue that builds it.
#pragma once

namespace vantrel::platform {

class Registry {
public:
    virtual ~Registry() = default;
};

}  // namespace vantrel::platform
