#!/usr/bin/env bash
# installed.sh BUILD: `cmake --install` puts the collection where Ansible looks for collections,
# as ansible-galaxy installed it, and ansible-doc shows each module's documentation from there.
set -euo pipefail
build=$1
fail() { echo "FAIL: $*" >&2; exit 1; }
if [ ! -d "$build/ansible/collections/ansible_collections/pellomarch/wine" ]; then
  echo "SKIPPED: the collection was not built: ansible-galaxy was missing when the build was configured"
  exit 77
fi
tmp=$(mktemp -d "${TMPDIR:-/tmp}/pellomarch-ansible-installed.XXXXXX")
trap 'rm -rf "$tmp"' EXIT
cmake --install "$build" --prefix "$tmp/usr" >/dev/null
collections=$tmp/usr/share/ansible/collections
tree=$collections/ansible_collections/pellomarch/wine
for file in MANIFEST.json FILES.json README.md COPYRIGHT meta/runtime.yml plugins/doc_fragments/cli.py \
            plugins/module_utils/pellomarch_cli.py \
            plugins/modules/startup.py plugins/modules/startup_info.py; do
  [ -f "$tree/$file" ] || fail "not installed: $file"
done
[ -z "$(find "$tree" -name __pycache__ -o -name '*.pyc')" ] || fail "compiled Python installed"
[ -z "$(find "$tree" -path '*/tests/*')" ] || fail "tests installed"

: >"$tmp/ansible.cfg"
export ANSIBLE_CONFIG=$tmp/ansible.cfg ANSIBLE_HOME=$tmp/home ANSIBLE_COLLECTIONS_PATH=$collections PYTHONDONTWRITEBYTECODE=1
listed=$(ansible-galaxy collection list pellomarch.wine 2>&1)
grep -Eq "^pellomarch\.wine +[0-9]+\.[0-9]+\.[0-9]+" <<<"$listed" || fail "ansible-galaxy does not list it: $listed"
modules=$(ansible-doc -l pellomarch.wine 2>&1)
for module in startup startup_info; do
  grep -q "^pellomarch\.wine\.$module " <<<"$modules" || fail "ansible-doc -l does not list $module: $modules"
  doc=$(ansible-doc "pellomarch.wine.$module" 2>&1) || fail "ansible-doc $module: $doc"
  for section in "OPTIONS (= is mandatory):" "EXAMPLES:" "RETURN VALUES:" "REQUIREMENTS:" "- executable" "- prefix"; do
    grep -qF -e "$section" <<<"$doc" || fail "ansible-doc $module shows no '$section': $doc"
  done
done
# The group that module_defaults sets both modules' options through.
python3 - "$tree/meta/runtime.yml" <<'PY' || fail "meta/runtime.yml names not both modules in group all"
import sys, yaml
groups = yaml.safe_load(open(sys.argv[1]))["action_groups"]
sys.exit(sorted(groups["all"]) != ["startup", "startup_info"])
PY
echo "installed collection checks passed"
