# -*- coding: utf-8 -*-
from __future__ import absolute_import, division, print_function

__metaclass__ = type

import pytest

from ansible_collections.pellomarch.wine.plugins.module_utils.pellomarch_cli import (
    CliError, find_entry, held_by_running_program, split_entry)


def listed(location, name, enabled=True, kind='REG_SZ'):
    return {'location': location, 'name': name, 'enabled': enabled, 'type': kind, 'command': 'x.exe'}


ENTRIES = [
    listed('hklm-run', 'Updater'),
    listed('hkcu-run', 'Agent'),
    listed('hklm-run', 'Agent', enabled=False),
    listed('hklm-run', 'Agent'),
    listed('user-startup', 'Notes.lnk', kind='lnk'),
    listed('user-startup', 'Readme.txt.lnk', kind='file'),
    listed('hklm-run', 'Tool.lnk'),
    listed('hkcu-run@alice', 'Chat'),
]


@pytest.mark.parametrize('location, name, found', [
    ('hklm-run', 'Updater', ('hklm-run', 'Updater')),
    ('hklm-run', 'UPDATER', ('hklm-run', 'Updater')),
    ('HKLM-Run', 'updater', ('hklm-run', 'Updater')),
    ('hkcu-run', 'Updater', None),
    ('user-startup', 'notes', ('user-startup', 'Notes.lnk')),
    ('user-startup', 'Notes.lnk', ('user-startup', 'Notes.lnk')),
    # Only a link is named without .lnk; a file or a value keeps its whole name.
    ('user-startup', 'Readme.txt', None),
    ('hklm-run', 'Tool', None),
    ('hkcu-run@alice', 'Chat', ('hkcu-run@alice', 'Chat')),
    ('hkcu-run', 'Chat', None),
])
def test_find_entry_matches_names_as_windows_does(location, name, found):
    entry = find_entry(ENTRIES, location, name)
    assert (entry and (entry['location'], entry['name'])) == (found or None)


def test_find_entry_prefers_the_enabled_of_two_of_one_name():
    assert find_entry(ENTRIES, 'hklm-run', 'agent') is ENTRIES[3]
    assert find_entry(ENTRIES[:3], 'hklm-run', 'agent') is ENTRIES[2]


@pytest.mark.parametrize('entry, parts', [
    ('hklm-run/Updater', ('hklm-run', 'Updater')),
    ('hklm-run/a/b', ('hklm-run', 'a/b')),
    ('hkcu-run@alice/Chat', ('hkcu-run@alice', 'Chat')),
])
def test_split_entry(entry, parts):
    assert split_entry(entry) == parts


@pytest.mark.parametrize('entry', ['Updater', 'hklm-run/', '/Updater', ''])
def test_split_entry_refuses_what_names_no_entry(entry):
    with pytest.raises(CliError) as raised:
        split_entry(entry)
    assert raised.value.reason == 'entry_invalid'


@pytest.mark.parametrize('rc, stderr, held', [
    (1, 'pellomarch-cli: a Wine server is running for /p and would write its own registry over this change; '
        'end it (WINEPREFIX=/p wineserver -k) and try again\n', True),
    (1, 'pellomarch-cli: the running Wine server of /p did not take the change\n', True),
    (1, 'pellomarch-cli: Bottles (pid 4242, /app/bin/wine64 game.exe) is running in a sandbox and holds /p; close it\n', True),
    (1, 'pellomarch-cli: a Wine server held /p a moment ago; try again\n', True),
    (1, 'pellomarch-cli: /p: /p holds no system.reg: it is no Wine prefix\n', False),
    (1, 'pellomarch-cli: no entry hklm-run/Nope\n', False),
    (1, 'pellomarch-cli: hklm-run/Updater exists already\n', False),
    (2, 'pellomarch-cli: unknown option --running\n', False),
    (0, 'the running program may hold newer data\n', False),
])
def test_held_by_running_program(rc, stderr, held):
    assert held_by_running_program(rc, stderr) is held
