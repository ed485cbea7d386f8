#pragma once

#include "utilities/DescribedError.h"

namespace kavoro {

// The shell could not be started. Thrown by the shell runner's operations.
class ShellLaunchError : public DescribedError {
public:
    using DescribedError::DescribedError;
};

} // namespace kavoro
