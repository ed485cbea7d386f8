/*
 * Keeps the description as given and as UTF-8 converted from it.
 */
#include "utilities/FileError.h"

namespace kavoro {

FileError::FileError(QString description)
    : m_description(std::move(description)), m_what(m_description.toStdString()) {}

} // namespace kavoro
