/*
 * Derives the UTF-8 text from the stored description, the parameter being moved from.
 */
#include "services/ShellLaunchError.h"

namespace kavoro {

ShellLaunchError::ShellLaunchError(QString description)
    : m_description(std::move(description)), m_what(m_description.toStdString()) {}

} // namespace kavoro
