#!/usr/bin/env bash
# Runs the Python module's tests on a shared library: python/run_tests.sh LIBRARY
# Exits 77 (skipped) when no Python with pytest is at hand.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
python=""
for candidate in /usr/bin/python3 python3; do
  if command -v "$candidate" >/dev/null && "$candidate" -c 'import pytest' 2>/dev/null; then
    python=$candidate
    break
  fi
done
if [[ -z "$python" ]]; then
  echo "skipped: no python3 with pytest (Debian: python3-pytest)"
  exit 77
fi
KAVSOL_LIBRARY="$1" PYTHONPATH="$here" exec "$python" -m pytest -q -p no:cacheprovider "$here/tests"
