# -*- coding: utf-8 -*-
# The modules run in this process as Ansible runs them on a host: their arguments as the controller
# sends them, exit_json and fail_json turned into exceptions that a test catches, and the real
# pellomarch-cli (linked beside this file as bin/pellomarch-cli by the suite's runner) on small
# prefixes made here.

from __future__ import absolute_import, division, print_function

__metaclass__ = type

import json
import os

import pytest

from ansible.module_utils import basic
from ansible.module_utils.common import warnings
from ansible.module_utils.common.text.converters import to_bytes

CLI = os.path.join(os.path.dirname(os.path.abspath(__file__)), 'bin', 'pellomarch-cli')

RUN_KEY = 'Software\\\\Microsoft\\\\Windows\\\\CurrentVersion\\\\Run'
SYSTEM_REG = '''WINE REGISTRY Version 2
;; All keys relative to \\\\Machine

#arch=win64

[%s] 1700000000
"Updater"="C:\\\\Program Files\\\\Vendor\\\\update.exe /silent"
"Backup"="C:\\\\Tools\\\\backup.exe"

''' % RUN_KEY
USER_REG = '''WINE REGISTRY Version 2
;; All keys relative to \\\\User\\\\S-1-5-21-0-0-0-1000

#arch=win64

[Software\\\\Microsoft\\\\Windows\\\\CurrentVersion\\\\Explorer\\\\Shell Folders] 1700000000
"Startup"="C:\\\\users\\\\me\\\\AppData\\\\Roaming\\\\Microsoft\\\\Windows\\\\Start Menu\\\\Programs\\\\StartUp"

'''
STARTUP = 'drive_c/users/me/AppData/Roaming/Microsoft/Windows/Start Menu/Programs/StartUp'


class AnsibleExitJson(Exception):
    pass


class AnsibleFailJson(Exception):
    pass


def _exit_json(self, **result):
    result.setdefault('changed', False)
    result['warnings'] = list(warnings.get_warning_messages())
    raise AnsibleExitJson(result)


def _fail_json(self, msg, **result):
    result['msg'] = msg
    raise AnsibleFailJson(result)


@pytest.fixture(autouse=True)
def module_exits(monkeypatch):
    monkeypatch.setattr(basic.AnsibleModule, 'exit_json', _exit_json)
    monkeypatch.setattr(basic.AnsibleModule, 'fail_json', _fail_json)
    monkeypatch.setattr(warnings, '_global_warnings', [])


@pytest.fixture(autouse=True)
def state_home(tmp_path, monkeypatch):
    """pellomarch-cli's journal and home, the test's own rather than the user's."""
    monkeypatch.setenv('XDG_STATE_HOME', str(tmp_path / 'state'))
    monkeypatch.setenv('HOME', str(tmp_path / 'home'))
    for name in ('WINEPREFIX', 'PELLOMARCH_ROOT', 'XDG_DATA_HOME', 'XDG_CONFIG_HOME'):
        monkeypatch.delenv(name, raising=False)
    os.makedirs(str(tmp_path / 'home'))


@pytest.fixture
def cli():
    if not os.path.exists(CLI):
        pytest.skip('pellomarch-cli is not linked at %s' % CLI)
    return CLI


def make_prefix(folder):
    """A prefix as small as pellomarch-cli needs: two Run values and an empty StartUp folder."""
    os.makedirs(os.path.join(folder, STARTUP))
    os.makedirs(os.path.join(folder, 'drive_c/windows/system32'))
    os.makedirs(os.path.join(folder, 'dosdevices'))
    os.symlink('../drive_c', os.path.join(folder, 'dosdevices/c:'))
    for name, text in (('system.reg', SYSTEM_REG), ('user.reg', USER_REG)):
        with open(os.path.join(folder, name), 'w') as out:
            out.write(text)
    return folder


@pytest.fixture
def prefix(tmp_path):
    return make_prefix(str(tmp_path / 'prefix'))


def run_module(main, **args):
    """The module's result: ('exit' or 'fail', result)."""
    basic._ANSIBLE_ARGS = to_bytes(json.dumps({'ANSIBLE_MODULE_ARGS': args}))
    try:
        main()
    except AnsibleExitJson as done:
        return 'exit', done.args[0]
    except AnsibleFailJson as failed:
        return 'fail', failed.args[0]
    raise AssertionError('the module returned without exit_json or fail_json')
