# -*- coding: utf-8 -*-
# What the module tests share, after Ansible's own conventions: a module run in this process with
# its arguments as the controller sends them, exit_json and fail_json turned into exceptions that a
# test catches; and the small prefixes that the real pellomarch-cli runs on.

from __future__ import absolute_import, division, print_function

__metaclass__ = type

import json
import os

from ansible.module_utils import basic
from ansible.module_utils.common import warnings
from ansible.module_utils.common.text.converters import to_bytes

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


def exit_json(self, **result):
    result.setdefault('changed', False)
    result['warnings'] = list(warnings.get_warning_messages())
    raise AnsibleExitJson(result)


def fail_json(self, msg, **result):
    result['msg'] = msg
    raise AnsibleFailJson(result)


def set_module_args(args):
    basic._ANSIBLE_ARGS = to_bytes(json.dumps({'ANSIBLE_MODULE_ARGS': args}))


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


def run_module(main, **args):
    """The module's result: ('exit' or 'fail', result)."""
    set_module_args(args)
    try:
        main()
    except AnsibleExitJson as done:
        return 'exit', done.args[0]
    except AnsibleFailJson as failed:
        return 'fail', failed.args[0]
    raise AssertionError('the module returned without exit_json or fail_json')
