# -*- coding: utf-8 -*-
# The startup module on small prefixes, with the real pellomarch-cli: each state, a second run,
# check mode, diff mode, and each way it fails.

from __future__ import absolute_import, division, print_function

__metaclass__ = type

import json
import os
import subprocess

import pytest

from ansible.module_utils import basic
from ansible_collections.pellomarch.wine.plugins.modules import startup
from ansible_collections.pellomarch.wine.tests.unit.plugins.modules.utils import run_module

NOTEPAD = 'C:\\windows\\notepad.exe C:\\notes.txt'
UPDATER = 'C:\\Program Files\\Vendor\\update.exe /silent'


def cli_run(cli, *arguments):
    return subprocess.run([cli] + list(arguments), stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                          universal_newlines=True, check=False)


def listing(cli, prefix):
    """Each entry's (location, name) -> (command, enabled)."""
    done = cli_run(cli, 'list', '--json', '--prefix', prefix)
    assert done.returncode == 0, done.stderr
    return {(e['location'], e['name']): (e['command'], e['enabled']) for e in json.loads(done.stdout)}


def files_of(folder):
    """Every file under folder with its bytes, and every folder."""
    found = {}
    for root, folders, files in os.walk(folder):
        for name in folders:
            found[os.path.relpath(os.path.join(root, name), folder)] = None
        for name in files:
            path = os.path.join(root, name)
            with open(path, 'rb') as data:
                found[os.path.relpath(path, folder)] = data.read()
    return found


def startup_module(cli, prefix, **args):
    return run_module(startup.main, executable=cli, prefix=prefix, **args)


# Each case: what is done to the prefix first (pellomarch-cli commands), the module's arguments, and
# the entries that then differ from the small prefix's: (location, name) -> (command, enabled) or None.
CASES = {
    'disable': ([], dict(entry='hklm-run/Updater', state='disabled'),
                {('hklm-run', 'Updater'): (UPDATER, False)}),
    'enable': ([['disable', 'hklm-run/Updater']], dict(entry='hklm-run/updater', state='enabled'),
               {}),
    'remove': ([], dict(entry='hklm-run/Updater', state='absent'),
               {('hklm-run', 'Updater'): None}),
    'remove a disabled one': ([['disable', 'hklm-run/Updater']], dict(entry='hklm-run/Updater', state='absent'),
                              {('hklm-run', 'Updater'): None}),
    'add a value': ([], dict(entry='hkcu-run/Chat', command='C:\\chat.exe'),
                    {('hkcu-run', 'Chat'): ('C:\\chat.exe', True)}),
    'add a link': ([], dict(entry='user-startup/Notes', command=NOTEPAD),
                   {('user-startup', 'Notes.lnk'): (NOTEPAD, True)}),
    'disable, named in another case': ([], dict(entry='HKLM-Run/UPDATER', state='disabled'),
                                       {('hklm-run', 'Updater'): (UPDATER, False)}),
    'replace the command': ([], dict(entry='hklm-run/Updater', command='C:\\new.exe'),
                            {('hklm-run', 'Updater'): ('C:\\new.exe', True)}),
    'replace and keep disabled': ([['disable', 'hklm-run/Updater']], dict(entry='hklm-run/Updater', command='C:\\new.exe'),
                                  {('hklm-run', 'Updater'): ('C:\\new.exe', False)}),
}


def prepared(cli, prefix, steps):
    for step in steps:
        done = cli_run(cli, step[0], '--prefix', prefix, *step[1:])
        assert done.returncode == 0, done.stderr
    return listing(cli, prefix)


def expected_listing(original, differences):
    expected = dict(original)
    for key, value in differences.items():
        if value is None:
            del expected[key]
        else:
            expected[key] = value
    return expected


@pytest.mark.parametrize('case', sorted(CASES))
def test_each_state_changes_that_entry_alone_and_a_second_run_nothing(cli, prefix, case):
    steps, args, differences = CASES[case]
    original = listing(cli, prefix)
    prepared(cli, prefix, steps)
    outcome, result = startup_module(cli, prefix, **args)
    assert outcome == 'exit', result
    assert result['changed'] is True
    assert listing(cli, prefix) == expected_listing(original, differences)
    outcome, again = startup_module(cli, prefix, **args)
    assert (outcome, again['changed'], again['commands']) == ('exit', False, [])
    assert again.get('entry') == result.get('entry')


@pytest.mark.parametrize('args', [
    dict(entry='hklm-run/Updater', state='enabled'),
    dict(entry='hklm-run/Missing', state='absent'),
    dict(entry='hklm-run/updater', command=UPDATER),
])
def test_what_is_so_already_is_left_alone(cli, prefix, args):
    before = files_of(prefix)
    outcome, result = startup_module(cli, prefix, **args)
    assert (outcome, result['changed'], result['commands']) == ('exit', False, [])
    assert files_of(prefix) == before


@pytest.mark.parametrize('case', sorted(CASES))
def test_check_mode_changes_nothing_and_names_the_commands_a_run_takes(cli, prefix, tmp_path, case):
    steps, args, differences = CASES[case]
    prepared(cli, prefix, steps)
    before, journal = files_of(prefix), files_of(str(tmp_path / 'state'))
    outcome, checked = startup_module(cli, prefix, _ansible_check_mode=True, **args)
    assert outcome == 'exit', checked
    assert checked['changed'] is True
    assert files_of(prefix) == before
    assert files_of(str(tmp_path / 'state')) == journal
    outcome, result = startup_module(cli, prefix, **args)
    assert checked['commands'] == result['commands']


def test_the_replacement_can_be_taken_back_step_by_step(cli, prefix):
    original = listing(cli, prefix)
    outcome, result = startup_module(cli, prefix, entry='hklm-run/Updater', command='C:\\new.exe')
    assert [command[1] for command in result['commands']] == ['remove', 'add']
    assert cli_run(cli, 'undo', '--prefix', prefix).returncode == 0
    assert ('hklm-run', 'Updater') not in listing(cli, prefix)
    assert cli_run(cli, 'undo', '--prefix', prefix).returncode == 0
    assert listing(cli, prefix) == original


@pytest.mark.parametrize('args, before, after', [
    (dict(entry='hklm-run/Updater', state='disabled'),
     {'location': 'hklm-run', 'name': 'Updater', 'command': UPDATER, 'state': 'enabled'},
     {'location': 'hklm-run', 'name': 'Updater', 'command': UPDATER, 'state': 'disabled'}),
    (dict(entry='hklm-run/Updater', state='absent'),
     {'location': 'hklm-run', 'name': 'Updater', 'command': UPDATER, 'state': 'enabled'},
     {'state': 'absent'}),
    (dict(entry='hkcu-run/Chat', command='C:\\chat.exe'),
     {'state': 'absent'},
     {'location': 'hkcu-run', 'name': 'Chat', 'command': 'C:\\chat.exe', 'state': 'enabled'}),
])
@pytest.mark.parametrize('check_mode', [False, True])
def test_diff_shows_the_entry_before_and_after(cli, prefix, args, before, after, check_mode):
    outcome, result = startup_module(cli, prefix, _ansible_diff=True, _ansible_check_mode=check_mode, **args)
    assert outcome == 'exit', result
    assert result['diff']['before'] == before
    assert result['diff']['after'] == after
    assert result['diff']['before_header'] == args['entry']


def test_without_diff_mode_there_is_no_diff(cli, prefix):
    outcome, result = startup_module(cli, prefix, entry='hklm-run/Updater', state='disabled')
    assert 'diff' not in result


@pytest.mark.parametrize('args, reason, words', [
    (dict(entry='hklm-run/Missing', state='disabled'), 'entry_unknown', 'no entry hklm-run/Missing'),
    (dict(entry='hklm-run/Missing', state='enabled'), 'entry_unknown', 'no entry hklm-run/Missing'),
    (dict(entry='Updater', state='absent'), 'entry_invalid', 'LOCATION/NAME'),
    (dict(entry='hklm-run/Updater', state='absent', command='x.exe'), 'entry_invalid', 'only with state=present'),
    (dict(entry='no-such-place/Updater', command='x.exe'), 'change_failed', 'pellomarch-cli add failed'),
])
def test_a_wrong_entry_fails_clearly_and_changes_nothing(cli, prefix, args, reason, words):
    before = files_of(prefix)
    outcome, result = startup_module(cli, prefix, **args)
    assert outcome == 'fail'
    assert result['reason'] == reason
    assert words in result['msg']
    assert files_of(prefix) == before


def test_present_needs_a_command(cli, prefix):
    outcome, result = startup_module(cli, prefix, entry='hklm-run/Updater')
    assert outcome == 'fail'
    assert 'command' in result['msg']


def test_a_missing_prefix_fails_and_is_not_made(cli, tmp_path):
    missing = str(tmp_path / 'typo')
    outcome, result = startup_module(cli, missing, entry='hklm-run/Updater', state='disabled')
    assert (outcome, result['reason']) == ('fail', 'prefix_unreadable')
    assert missing in result['msg'] and result['rc'] == 1
    assert not os.path.exists(missing)


def test_a_missing_cli_fails_clearly(prefix, tmp_path, monkeypatch):
    outcome, result = startup_module(str(tmp_path / 'nowhere/pellomarch-cli'), prefix, entry='hklm-run/Updater', state='absent')
    assert (outcome, result['reason']) == ('fail', 'cli_missing')
    assert 'nowhere/pellomarch-cli' in result['msg']
    monkeypatch.setenv('PATH', str(tmp_path))
    outcome, result = run_module(startup.main, prefix=prefix, entry='hklm-run/Updater', state='absent')
    assert (outcome, result['reason']) == ('fail', 'cli_missing')
    assert 'PATH' in result['msg'] and 'executable' in result['msg']


def test_the_cli_is_found_on_the_path(cli, prefix, monkeypatch):
    monkeypatch.setenv('PATH', os.path.dirname(cli))
    outcome, result = run_module(startup.main, prefix=prefix, entry='hklm-run/Updater', state='absent')
    assert (outcome, result['changed']) == ('exit', True)
    assert result['commands'][0][0] == cli


def answering(monkeypatch, when, rc, stderr):
    """pellomarch-cli as it is, except for the commands that `when` picks, which end with rc."""
    real = basic.AnsibleModule.run_command
    ran = []

    def run_command(self, args, **kwargs):
        ran.append(args)
        if when(args):
            return rc, '', stderr
        return real(self, args, **kwargs)
    monkeypatch.setattr(basic.AnsibleModule, 'run_command', run_command)
    return ran


def test_a_prefix_held_by_a_running_program_fails_and_nothing_more_is_tried(cli, prefix, monkeypatch):
    before = files_of(prefix)
    held = 'pellomarch-cli: a Wine server is running for %s and would write its own registry over this change\n' % prefix
    ran = answering(monkeypatch, lambda args: args[1] != 'list', 1, held)
    outcome, result = startup_module(cli, prefix, entry='hklm-run/Updater', command='C:\\new.exe')
    assert (outcome, result['reason']) == ('fail', 'prefix_held')
    assert 'running program holds %s' % prefix in result['msg']
    assert result['stderr'] == held
    assert [args[1] for args in ran] == ['list', 'remove']
    assert files_of(prefix) == before


def test_the_reason_of_a_failure_leaves_out_the_warnings_before_it(cli, prefix, monkeypatch):
    said = ('pellomarch-cli: warning: the running program may hold newer data\n'
            'pellomarch-cli: a Wine server is running for %s where this program cannot reach it\n' % prefix)
    answering(monkeypatch, lambda args: True, 1, said)
    outcome, result = startup_module(cli, prefix, entry='hklm-run/Updater', state='absent')
    assert (outcome, result['reason']) == ('fail', 'prefix_unreadable')
    assert result['msg'].endswith(': a Wine server is running for %s where this program cannot reach it' % prefix)
    assert result['stderr'] == said


def test_a_replacement_whose_add_fails_brings_the_old_entry_back(cli, prefix, monkeypatch):
    original = listing(cli, prefix)
    ran = answering(monkeypatch, lambda args: args[1] == 'add', 1, 'pellomarch-cli: the disk is full\n')
    outcome, result = startup_module(cli, prefix, entry='hklm-run/Updater', command='C:\\new.exe')
    assert (outcome, result['reason']) == ('fail', 'change_failed')
    assert 'the disk is full' in result['msg'] and 'taken back' in result['msg']
    assert [args[1] for args in ran] == ['list', 'remove', 'add', 'undo']
    assert listing(cli, prefix) == original
