#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the run command need, when missing.
set -euo pipefail

packages=(build-essential cmake ninja-build pkg-config juce-modules-source juce-tools
          libgtest-dev libbenchmark-dev clang libclang-rt-14-dev xvfb xauth x11-utils
          ccache lilv-utils fonts-liberation2 python3 clang-format "$@")

# dpkg-query's answer is captured first: piping it into grep under pipefail misjudges.
status=$(dpkg-query -W -f='${Package} ${Status}\n' "${packages[@]}" 2>/dev/null || true)
missing=()
for p in "${packages[@]}"; do
    if ! printf '%s\n' "$status" | grep -qx "$p install ok installed"; then
        missing+=("$p")
    fi
done

if [ ${#missing[@]} -eq 0 ]; then
    exit 0
fi

echo "Installing: ${missing[*]}"
sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then
    sudo_cmd=(sudo)
fi
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -q
"${sudo_cmd[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
