#pragma once

#include "utilities/DescribedError.h"

namespace kavoro {

// The Hermes chat could not be opened: the launcher was refused or not written, or no terminal
// program took it. displayText() says which, for the user.
class HermesLaunchError : public DescribedError {
public:
    using DescribedError::DescribedError;
};

} // namespace kavoro
