// Placeholder: the contract of this layer is written with the issue that builds it.
#pragma once

namespace vantrel::platform {

class Http {
public:
    virtual ~Http() = default;
};

}  // namespace vantrel::platform
