#pragma once

#include "utilities/DescribedError.h"

namespace kavoro {

// The relaunch could not be prepared or started (the running app is no bundle, the script
// helper or bash cannot be started); displayText() says why.
class RelaunchError : public DescribedError {
public:
    using DescribedError::DescribedError;
};

} // namespace kavoro
