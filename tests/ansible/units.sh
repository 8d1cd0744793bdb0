#!/bin/sh
# units.sh <installed collection> <pellomarch-cli>
# Runs the collection's unit tests with ansible-test, as a collection's tests are run: from a copy of
# it laid out as ansible_collections/pellomarch/wine, with these tests as its tests/unit and the
# real pellomarch-cli linked beside them.
set -eu
collection=$1
cli=$2
here=$(cd "$(dirname "$0")" && pwd)
if [ ! -d "$collection" ]; then
  echo "SKIPPED: the collection was not built: ansible-galaxy was missing when the build was configured"
  exit 77
fi
for module in pytest xdist pytest_forked mock pytest_mock; do
  if ! /usr/bin/python3 -c "import $module" 2>/dev/null; then
    echo "SKIPPED: not installed: the Python module $module (python3-pytest, python3-pytest-xdist, python3-pytest-forked, python3-mock, python3-pytest-mock)"
    exit 77
  fi
done
work=$(mktemp -d "${TMPDIR:-/tmp}/pellomarch-ansible-units-XXXXXX")
trap 'rm -rf "$work"' EXIT
tree=$work/ansible_collections/pellomarch/wine
mkdir -p "$tree/tests"
cp -RL "$collection/." "$tree/"
cp -R "$here/unit" "$tree/tests/unit"
cp "$here/config.yml" "$tree/tests/config.yml"
mkdir -p "$tree/tests/unit/bin"
ln -s "$cli" "$tree/tests/unit/bin/pellomarch-cli"
cd "$tree"
ansible-test units --local --python-interpreter /usr/bin/python3 --num-workers 4 --color no -v
