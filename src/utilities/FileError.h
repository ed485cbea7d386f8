#pragma once

#include "utilities/DescribedError.h"

namespace kavoro {

// A file or directory could not be created or written; displayText() is the system's
// description of the failure.
class FileError : public DescribedError {
public:
    using DescribedError::DescribedError;
};

} // namespace kavoro
