# -*- coding: utf-8 -*-
from __future__ import absolute_import, division, print_function

__metaclass__ = type

import json
import os
import subprocess

from ansible.module_utils import basic
from ansible_collections.pellomarch.wine.plugins.modules import startup_info
from ansible_collections.pellomarch.wine.tests.unit.plugins.modules.utils import make_prefix, run_module


def test_one_prefix_is_listed_as_pellomarch_cli_lists_it_and_as_facts(cli, prefix):
    outcome, result = run_module(startup_info.main, executable=cli, prefix=prefix)
    assert outcome == 'exit', result
    listed = json.loads(subprocess.check_output([cli, 'list', '--json', '--prefix', prefix]))
    assert result['entries'] == listed
    assert [(e['location'], e['name']) for e in listed] == [('hklm-run', 'Updater'), ('hklm-run', 'Backup')]
    assert result['ansible_facts'] == {'pellomarch_startup': listed}
    assert result['changed'] is False


def test_without_a_prefix_every_prefix_of_the_host_is_listed(cli, tmp_path):
    home = str(tmp_path / 'home')
    make_prefix(os.path.join(home, '.wine'))
    make_prefix(os.path.join(home, '.local/share/bottles/bottles/Office'))
    outcome, result = run_module(startup_info.main, executable=cli, _ansible_check_mode=True)
    assert outcome == 'exit', result
    prefixes = sorted(set(e['prefix'] for e in result['entries']))
    assert prefixes == sorted([os.path.join(home, '.wine'), os.path.join(home, '.local/share/bottles/bottles/Office')])
    assert len(result['entries']) == 4


def test_a_listing_with_a_part_unreadable_is_returned_with_the_reason_as_a_warning(cli, prefix, monkeypatch):
    real = basic.AnsibleModule.run_command

    def run_command(self, args, **kwargs):
        rc, out, err = real(self, args, **kwargs)
        return 1, out, ('pellomarch-cli: /mnt/win/Users/bob/NTUSER.DAT: not a registry hive\n'
                        'pellomarch-cli: warning: the running program may hold newer data\n')
    monkeypatch.setattr(basic.AnsibleModule, 'run_command', run_command)
    outcome, result = run_module(startup_info.main, executable=cli, prefix=prefix)
    assert outcome == 'exit', result
    assert len(result['entries']) == 2
    assert result['warnings'] == ['/mnt/win/Users/bob/NTUSER.DAT: not a registry hive',
                                  'the running program may hold newer data']


def test_a_missing_prefix_fails_clearly(cli, tmp_path):
    outcome, result = run_module(startup_info.main, executable=cli, prefix=str(tmp_path / 'typo'))
    assert (outcome, result['reason']) == ('fail', 'prefix_unreadable')
    assert str(tmp_path / 'typo') in result['msg']


def test_a_missing_cli_fails_clearly(tmp_path):
    outcome, result = run_module(startup_info.main, executable=str(tmp_path / 'pellomarch-cli'))
    assert (outcome, result['reason']) == ('fail', 'cli_missing')
