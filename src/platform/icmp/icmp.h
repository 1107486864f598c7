// Placeholder: the contract of this layer is written with the issue that builds it.
#pragma once

namespace vantrel::platform {

class Icmp {
public:
    virtual ~Icmp() = default;
};

}  // namespace vantrel::platform
