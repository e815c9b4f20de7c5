#!/usr/bin/env bash
# Formats every C++ file of ours with the one dialect in .clang-format (JUCE's and generated
# files are not ours). With --check it changes nothing and fails when a file is not formatted.
set -euo pipefail
cd "$(dirname "$0")/.."

clang_format=${CLANG_FORMAT:-clang-format}
if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    mapfile -t files < <(git ls-files --cached --others --exclude-standard -- \
        'src/*.h' 'src/*.cpp' 'tests/*.h' 'tests/*.cpp' 'bench/*.h' 'bench/*.cpp' \
        'fuzz/*.h' 'fuzz/*.cpp' 'tsan/*.h' 'tsan/*.cpp' 'tools/*.h' 'tools/*.cpp')
else
    mapfile -t files < <(find src tests bench fuzz tsan tools -type f \( -name '*.h' -o -name '*.cpp' \) | sort)
fi

existing=()
for f in "${files[@]}"; do
    [ -f "$f" ] && existing+=("$f")
done

if [ "${1:-}" = "--check" ]; then
    "$clang_format" --dry-run --Werror "${existing[@]}"
    echo "format check: ${#existing[@]} files formatted"
else
    "$clang_format" -i "${existing[@]}"
fi
