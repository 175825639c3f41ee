#!/usr/bin/env bash
# Redraws vantrelw.ico with ImageMagick: a green display module with a two-line character window
# and a row of pins, at 16, 32 and 48 pixels. The .ico is committed; run this only to change it.
set -euo pipefail
cd "$(dirname "$0")"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

for size in 16 32 48; do
  # Every figure is drawn on a 48-unit grid and scaled to the icon's size.
  draw=$(python3 - "$size" <<'PY'
import sys
k = int(sys.argv[1]) / 48
f = lambda v: f"{v * k:.1f}"
parts = [f"fill '#1f6b2a' stroke '#0c3312' stroke-width {max(1, round(k * 2))} "
         f"roundrectangle {f(1)},{f(8)} {f(46)},{f(40)} {f(3)},{f(3)}",
         f"fill '#9fc23a' stroke '#2b3a0a' stroke-width 1 rectangle {f(6)},{f(14)} {f(41)},{f(32)}",
         "fill '#203008' stroke none"]
for row in range(2):
    for col in range(5):
        x, y = 9 + col * 6.4, 17 + row * 7.5
        parts.append(f"rectangle {f(x)},{f(y)} {f(x + 4.4)},{f(y + 5)}")
parts.append("fill '#d9c36a'")
for i in range(6):
    x = 6 + i * 4.2
    parts.append(f"circle {f(x)},{f(11)} {x * k + max(0.6, 1.2 * k):.1f},{f(11)}")
print(" ".join(parts))
PY
)
  convert -size "${size}x${size}" xc:none -draw "$draw" "$work/icon$size.png"
done
convert "$work/icon16.png" "$work/icon32.png" "$work/icon48.png" vantrelw.ico
