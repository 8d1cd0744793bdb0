#!/usr/bin/python
# -*- coding: utf-8 -*-
# Copyright (C) 2026 Pellomarch developers

from __future__ import absolute_import, division, print_function

__metaclass__ = type

DOCUMENTATION = r'''
---
module: startup
short_description: Adds, removes, disables and enables a program that a Wine prefix starts
version_added: 1.0.0
description:
  - Makes one entry of a Wine prefix's startup places (its Run keys, RunServices keys and StartUp
    folders), or of a mounted offline Windows installation's, be present, absent, enabled or
    disabled.
  - Every change is made by C(pellomarch-cli) on the managed host, which keeps each removal in its
    journal, so that C(pellomarch-cli undo) there takes it back.
  - While a Wine server runs for the prefix, the change goes through that server. Where a running
    program holds the prefix and the change cannot go through it (a launcher's sandbox, for one),
    nothing is changed and the task fails with I(reason=prefix_held).
  - The change is made for the user Ansible becomes on the host; C(pellomarch-cli) keeps its journal
    under that user's C($XDG_STATE_HOME/pellomarch).
author:
  - Pellomarch developers
extends_documentation_fragment:
  - pellomarch.wine.cli
options:
  entry:
    description:
      - The entry as C(LOCATION/NAME), as C(pellomarch-cli list) shows it, for example
        C(hklm-run/Updater), C(hklm-runservices/winemenubuilder) or C(user-startup/Notes.lnk).
      - Names are matched without regard to case, as Windows matches them. A link in a StartUp
        folder (C(user-startup), C(common-startup)) may be named without C(.lnk).
      - On an offline Windows installation a user profile's place is C(LOCATION@PROFILE), as in
        C(hkcu-run@alice/Updater).
    type: str
    required: true
  state:
    description:
      - C(present) makes the entry exist and start I(command). An entry that starts another command
        is replaced (removed, then added anew, so that C(pellomarch-cli undo) takes back each step).
        An entry that is disabled stays disabled, with the new command if it changed; add
        C(state=enabled) in a second task to start it again.
      - C(absent) removes the entry, whether it is enabled or disabled.
      - C(enabled) puts a disabled entry back where Wine starts it; C(disabled) moves an entry out of
        Wine's reach, keeping its name, type and bytes. Both fail with I(reason=entry_unknown) when
        the prefix has no such entry.
    type: str
    choices: [ present, absent, enabled, disabled ]
    default: present
  command:
    description:
      - The command line the entry starts, as Windows reads it, for example
        C("C:\Program Files\Tool\tool.exe" /quiet).
      - A registry location gets a C(REG_SZ) value holding it; a StartUp folder a link to the program
        it starts, with the rest of it as the link's arguments.
      - Required with C(state=present), and taken only then.
    type: str
  prefix:
    description:
      - The Wine prefix, or the mount point of an offline Windows installation, to work on.
      - Without it, the one that C(pellomarch-cli) chooses on the host, C(PELLOMARCH_ROOT) or
        C(WINEPREFIX) where the task's environment sets them, else C(~/.wine), else the machine of
        Pellomarch's own.
      - A folder that is no prefix fails the task with I(reason=prefix_unreadable); nothing is made
        there.
    type: path
attributes:
  check_mode:
    support: full
    description: Reports what would change and the commands that would run; changes nothing.
  diff_mode:
    support: full
    description: The entry before and after, as location, name, command and state.
seealso:
  - module: pellomarch.wine.startup_info
'''

EXAMPLES = r'''
- name: Keep the updater from starting, on every host
  pellomarch.wine.startup:
    prefix: /home/pupil/.wine
    entry: hklm-run/Updater
    state: disabled

- name: Start the backup agent at each plain wineboot
  pellomarch.wine.startup:
    prefix: /home/pupil/.wine
    entry: hklm-run/Backup Agent
    command: 'C:\Tools\agent.exe /quiet'

- name: A link in the user's StartUp folder
  pellomarch.wine.startup:
    prefix: /home/pupil/.wine
    entry: user-startup/Notes
    command: 'C:\windows\notepad.exe C:\users\pupil\notes.txt'

- name: Take away what a game installed
  pellomarch.wine.startup:
    entry: hklm-run/GameLauncher
    state: absent
  environment:
    WINEPREFIX: /home/pupil/Games/launcher

- name: Leave the rest of the play going where the prefix is in use
  pellomarch.wine.startup:
    prefix: /home/pupil/.wine
    entry: hklm-run/Updater
    state: disabled
  register: updater
  failed_when: updater is failed and updater.reason != 'prefix_held'
'''

RETURN = r'''
entry:
  description:
    - The entry after the task, as C(pellomarch-cli list --json) shows it (in check mode, as it would
      be); absent when the entry is absent.
  returned: when the entry exists after the task
  type: dict
  sample:
    prefix: /home/pupil/.wine
    location: hklm-run
    name: Updater
    command: C:\Program Files\Vendor\update.exe /silent
    type: REG_SZ
    runs: never
    enabled: false
    target: C:\Program Files\Vendor\update.exe
    target_exists: true
commands:
  description:
    - The pellomarch-cli commands that the task ran, in order; in check mode those it would run.
  returned: always
  type: list
  elements: list
  sample: [["/usr/bin/pellomarch-cli", "disable", "--prefix", "/home/pupil/.wine", "--", "hklm-run/Updater"]]
reason:
  description:
    - Why the task failed; C(cli_missing), C(prefix_unreadable), C(prefix_held), C(entry_unknown),
      C(entry_invalid) or C(change_failed).
  returned: failure
  type: str
  sample: prefix_held
stderr:
  description: What pellomarch-cli said when it failed.
  returned: when pellomarch-cli failed
  type: str
'''

from ansible.module_utils.basic import AnsibleModule
from ansible_collections.pellomarch.wine.plugins.module_utils.pellomarch_cli import (
    CliError, ENTRY_INVALID, ENTRY_UNKNOWN, PellomarchCli, find_entry, split_entry)


def _state_of(entry):
    """The entry as a diff shows it."""
    if entry is None:
        return {'state': 'absent'}
    return {'location': entry['location'], 'name': entry['name'], 'command': entry['command'],
            'state': 'enabled' if entry['enabled'] else 'disabled'}


def _plan(state, location, name, command, current):
    """The pellomarch-cli commands (name, operands) that bring the entry to state, and the entry
    they would leave, as far as it can be told before they run. An entry that exists is named as
    pellomarch-cli lists it."""
    listed = current and current['location'] + '/' + current['name']
    if state == 'absent':
        return ([('remove', [listed])] if current else []), None
    if state in ('enabled', 'disabled'):
        if current is None:
            raise CliError(ENTRY_UNKNOWN, 'there is no entry %s/%s to set %s' % (location, name, state))
        wanted = state == 'enabled'
        if current['enabled'] == wanted:
            return [], current
        return [('enable' if wanted else 'disable', [listed])], dict(current, enabled=wanted)
    if current is None:
        return [('add', [location, name, command])], {'location': location, 'name': name, 'command': command, 'enabled': True}
    if current['command'] == command:
        return [], current
    steps = [('remove', [listed]), ('add', [current['location'], current['name'], command])]
    if not current['enabled']:
        steps.append(('disable', [listed]))
    return steps, dict(current, command=command)


def _run_steps(cli, steps, prefix):
    """Runs the steps in order. Where one fails after others were done, those are taken back with
    undo, newest first, so that a replaced entry is not left removed."""
    ran = []
    for command, operands in steps:
        try:
            ran.append(cli.change(command, operands, prefix))
        except CliError as error:
            undone = 0
            try:
                for _ in ran:
                    cli.change('undo', [], prefix)
                    undone += 1
            except CliError as undo_error:
                error.msg += '; taking back the %d commands before it failed too: %s' % (len(ran) - undone, undo_error.msg)
            else:
                if ran:
                    error.msg += '; the %d commands before it were taken back' % len(ran)
            error.details['commands'] = ran + [error.details.get('cmd')]
            raise error
    return ran


def run_module(module):
    params = module.params
    state, command, prefix = params['state'], params['command'], params['prefix']
    if command is not None and state != 'present':
        module.fail_json(msg='command is taken only with state=present', reason=ENTRY_INVALID)
    try:
        location, name = split_entry(params['entry'])
        cli = PellomarchCli(module)
        current = find_entry(cli.entries(prefix=prefix), location, name)
        steps, expected = _plan(state, location, name, command, current)
        if module.check_mode or not steps:
            commands = [cli.command_line(step, operands, prefix) for step, operands in steps]
            after = expected
        else:
            commands = _run_steps(cli, steps, prefix)
            after = find_entry(cli.entries(prefix=prefix), location, name)
    except CliError as error:
        module.fail_json(msg=error.msg, **error.details)
    for warning in cli.warnings:
        module.warn(warning)
    result = {'changed': bool(steps), 'commands': commands}
    if after is not None:
        result['entry'] = after
    if module._diff:
        result['diff'] = {'before': _state_of(current), 'after': _state_of(after),
                          'before_header': params['entry'], 'after_header': params['entry']}
    module.exit_json(**result)


def main():
    module = AnsibleModule(
        argument_spec=dict(
            entry=dict(type='str', required=True),
            state=dict(type='str', default='present', choices=['present', 'absent', 'enabled', 'disabled']),
            command=dict(type='str'),
            prefix=dict(type='path'),
            executable=dict(type='path'),
        ),
        required_if=[('state', 'present', ['command'])],
        supports_check_mode=True,
    )
    run_module(module)


if __name__ == '__main__':
    main()
