// Placeholder: the contract of this layer is written with the issue that builds it.
#pragma once

namespace vantrel::platform {

class Hotkey {
public:
    virtual ~Hotkey() = default;
};

}  // namespace vantrel::platform
