// Placeholder: the contract of this layer is written with the issue that builds it.
#pragma once

namespace vantrel::platform {

class DnsConfig {
public:
    virtual ~DnsConfig() = default;
};

}  // namespace vantrel::platform
