#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0 OR MIT
# Stage python: builds the Python package with Debian's own Python, as a
# user does (a virtual environment that sees Debian's packages, pip without
# build isolation), makes a wheel, and runs the pytest suite against the
# installed package and against the wheel installed in a second environment;
# mypy checks the package's annotations and type stubs; the suite runs once
# more with the extension built with the sanitizers.
# REEDSOLO_SOURCE, when set, names a copy of reedsolo's reedsolo.py for the
# tests that compare with it.
set -euo pipefail
ROOT=${ROOT:-$(cd "$(dirname "$0")/../.." && pwd)}
JOBS=${JOBS:-6}
cd "$ROOT"

bash tools/install-deps.sh python3 python3-dev python3-venv python3-pip python3-setuptools python3-pybind11 \
    python3-numpy python3-pytest libfec-dev mypy

out=build/python
python=/usr/bin/python3
mkdir -p "$out"
export CMAKE_BUILD_PARALLEL_LEVEL=$JOBS PIP_DISABLE_PIP_VERSION_CHECK=1 PIP_NO_INPUT=1
[ -x "$out/venv/bin/python" ] || "$python" -m venv --system-site-packages "$out/venv"
[ -x "$out/wheel-venv/bin/python" ] || "$python" -m venv --system-site-packages "$out/wheel-venv"

echo "== pip install --no-build-isolation ."
"$out/venv/bin/pip" install --no-build-isolation --no-deps --force-reinstall .
echo "== pip wheel ."
rm -rf "$out/wheels"
"$out/venv/bin/pip" wheel --no-build-isolation --no-deps -w "$out/wheels" .
"$out/wheel-venv/bin/pip" install --no-index --no-deps --force-reinstall "$out"/wheels/zandi-*.whl

export ZANDI_REQUIRE_LIBFEC=1
status=0
echo "== mypy --strict (the package's annotations and stubs)"
/usr/bin/mypy --strict --cache-dir "$out/mypy-cache" python/zandi || status=1
for venv in venv wheel-venv; do
    echo "== pytest ($venv)"
    # From a folder outside the tree, so that only the installed package is found.
    (cd "$out" && "$venv/bin/python" -m pytest -q -p no:cacheprovider "$ROOT/python/tests") || status=1
done
# The extension built with AddressSanitizer and UndefinedBehaviorSanitizer,
# beside the package's Python sources, under Debian's Python with the
# sanitizer runtimes preloaded (Python's own allocations are not leak-checked).
echo "== pytest (extension under ASan and UBSan)"
cmake -S . -B "$out/asan" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZANDI_SANITIZE=ON -DZANDI_BUILD_PYTHON=ON \
    -DZANDI_BUILD_TESTS=OFF -DZANDI_BUILD_TOOLS=OFF -DPython_EXECUTABLE="$python" >/dev/null
cmake --build "$out/asan" --target _zandi -j "$JOBS" >/dev/null
rm -rf "$out/asan-package"
mkdir -p "$out/asan-package/zandi"
cp python/zandi/*.py python/zandi/*.pyi python/zandi/py.typed "$out"/asan/python/zandi/_zandi*.so "$out/asan-package/zandi/"
preload="$(gcc -print-file-name=libasan.so):$(gcc -print-file-name=libubsan.so)"
(cd "$out" && ASAN_OPTIONS=detect_leaks=0 UBSAN_OPTIONS=halt_on_error=1 LD_PRELOAD="$preload" \
    PYTHONPATH="$ROOT/$out/asan-package" "$python" -m pytest -q -p no:cacheprovider "$ROOT/python/tests") || status=1
# The Python blocks of the README, run as they stand with the installed package.
echo "== the README's Python blocks"
rm -rf "$out/readme"
ran=0
while read -r language name file; do
    [ "$language" = py ] || continue
    ran=$((ran + 1))
    (cd "$out" && venv/bin/python "$file") || { echo "README block $name failed"; status=1; }
done < <(/usr/bin/python3 tests/readme/extract_readme.py README.md "$ROOT/$out/readme")
[ "$ran" -gt 0 ] || { echo "the README has no Python block"; status=1; }
echo "README Python programs run: $ran"
exit $status
