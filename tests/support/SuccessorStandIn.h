#pragma once

#include "services/RunningApp.h"

#include <QString>

namespace kavoro::test {

class TemporaryHome;

// An app bundle in `dir` whose executable is the instance probe playing the successor of the
// instance on `socket` in `mode` ("--take-over[=DELAY_MS]" or "--decline"), writing what it does
// into `output`.
RunningApp successorStandIn(const TemporaryHome& dir, const QString& socket, const QString& mode,
                            const QString& output);

} // namespace kavoro::test
