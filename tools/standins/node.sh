#!/bin/sh
# Stands in for the Node runtime that OpenClaw keeps under ~/.openclaw/node/bin: it answers
# only the version question the OpenClaw stand-in asks.
case "$1" in
--version) echo v24.21.0 ;;
*) echo "node stand-in: only --version is known" >&2; exit 9 ;;
esac
