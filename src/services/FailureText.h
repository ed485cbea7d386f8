#pragma once

#include <QString>

#include <exception>

namespace kavoro {

// The display text of whatever an operation failed with: the system's own errors by their
// display text, anything else by its description.
QString failureText(std::exception_ptr failure);

} // namespace kavoro
