#pragma once

namespace kavoro::standins {

// The OpenClaw stand-in program (openclaw.sh): installed as ~/.openclaw/bin/openclaw.
const char* openClawProgram();
// The Node stand-in (node.sh): installed as ~/.openclaw/node/bin/node beside it.
const char* nodeProgram();
// The Hermes stand-in (hermes.sh): installed as ~/.local/bin/hermes.
const char* hermesProgram();

} // namespace kavoro::standins
