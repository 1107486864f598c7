// Placeholder: the contract of this layer is written with the issue that builds it.
#pragma once

namespace vantrel::platform {

class Services {
public:
    virtual ~Services() = default;
};

}  // namespace vantrel::platform
