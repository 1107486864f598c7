// Placeholder: the contract of this layer is written with the issue that builds it.
#pragma once

namespace vantrel::platform {

class IpHelper {
public:
    virtual ~IpHelper() = default;
};

}  // namespace vantrel::platform
