#pragma once

#include "utilities/DescribedError.h"

namespace kavoro {

// No terminal program could be found or started; displayText() says which were looked for.
class TerminalLaunchError : public DescribedError {
public:
    using DescribedError::DescribedError;
};

} // namespace kavoro
