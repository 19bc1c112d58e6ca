#!/usr/bin/env bash
# Installs what dunlin needs from Debian's packages (skipping what is there),
# then configures and builds. Usage: scripts/setup.sh [build-dir] [cmake args...]
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(
  build-essential cmake ninja-build pkg-config git python3
  nlohmann-json3-dev libicu-dev libsqlite3-dev
  libtesseract-dev libleptonica-dev tesseract-ocr tesseract-ocr-chi-sim tesseract-ocr-eng
  libjpeg62-turbo-dev libpng-dev
  libcairo2-dev libpango1.0-dev fonts-wqy-microhei fonts-noto-color-emoji
  libgtest-dev libgmock-dev libbenchmark-dev
  clang libclang-rt-dev clang-format
)

# Node.js runs the official MCP client of the agent interface's test; a
# machine that has its own keeps it.
command -v node >/dev/null && command -v npm >/dev/null || packages+=(nodejs npm)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  echo "setup: installing ${missing[*]}" >&2
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >&2
fi

# The MCP client test's packages, exactly as the lockfile pins them.
if [ ! -d tests/mcp/node_modules ] || [ tests/mcp/package-lock.json -nt tests/mcp/node_modules ]; then
  npm ci --prefix tests/mcp --no-audit --no-fund --loglevel=error >&2
fi

build="${1:-build}"
shift || true
cmake -S . -B "$build" -G Ninja "$@" >/dev/null
cmake --build "$build" >&2
