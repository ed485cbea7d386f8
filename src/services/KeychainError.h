#pragma once

#include "utilities/DescribedError.h"

namespace kavoro {

// The keychain refused to store an item (no Secret Service, a locked or refusing keyring);
// displayText() is the system's description of why.
class KeychainError : public DescribedError {
public:
    using DescribedError::DescribedError;
};

} // namespace kavoro
