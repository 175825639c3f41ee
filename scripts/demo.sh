#!/usr/bin/env bash
# The main job: translates a sample text with codes and shows the bytes it becomes.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/bootstrap.sh
cmake --preset native >/dev/null
cmake --build --preset native --target translate-sample >/dev/null
build/native/library/translate-sample '<CLS>Hello<QDA_LINE2>World<13,10><_5><\abc>'
