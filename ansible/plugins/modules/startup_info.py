#!/usr/bin/python
# -*- coding: utf-8 -*-
# Copyright (C) 2026 Pellomarch developers

from __future__ import absolute_import, division, print_function

__metaclass__ = type

DOCUMENTATION = r'''
---
module: startup_info
short_description: Lists every program that the Wine prefixes of a host start
version_added: 1.0.0
description:
  - Returns every entry of every startup place (Run keys, RunServices keys, StartUp folders) of
    every Wine prefix that C(pellomarch-cli prefixes) finds on the managed host (C(WINEPREFIX),
    C(~/.wine), Bottles, Lutris, Proton, PlayOnLinux and mounted Windows installations), or of one
    prefix.
  - The entries are returned as I(entries) and as the fact I(pellomarch_startup), for C(when)
    conditions and reports.
  - A prefix or a profile that cannot be read costs only its own entries; C(pellomarch-cli)'s
    reason becomes a warning.
author:
  - Pellomarch developers
extends_documentation_fragment:
  - pellomarch.wine.cli
options:
  prefix:
    description:
      - One Wine prefix, or the mount point of an offline Windows installation, to list; without it,
        every prefix of the host.
      - A folder that is no prefix fails the task with I(reason=prefix_unreadable).
    type: path
attributes:
  check_mode:
    support: full
    description: Only reads, so it runs in check mode too.
  facts:
    support: full
    description: Sets the fact I(pellomarch_startup).
seealso:
  - module: pellomarch.wine.startup
'''

EXAMPLES = r'''
- name: Read what every prefix starts
  pellomarch.wine.startup_info:

- name: Disable the updater where a prefix has it
  pellomarch.wine.startup:
    prefix: "{{ item.prefix }}"
    entry: "{{ item.location }}/{{ item.name }}"
    state: disabled
  loop: "{{ pellomarch_startup | selectattr('name', 'equalto', 'Updater') | selectattr('enabled') }}"

- name: One prefix, kept for a report
  pellomarch.wine.startup_info:
    prefix: /home/pupil/.wine
  register: pupil
'''

RETURN = r'''
entries:
  description:
    - Every entry, as C(pellomarch-cli list --json) shows it, in its order.
  returned: success
  type: list
  elements: dict
  contains:
    prefix:
      description: The prefix folder the entry belongs to.
      type: str
    location:
      description: Where it is kept, for example C(hklm-run) or C(user-startup).
      type: str
    name:
      description: The value's or the file's name.
      type: str
    command:
      description: The command line it starts.
      type: str
    type:
      description: The registry type (C(REG_SZ) ...), or C(lnk) and C(file) for a StartUp file.
      type: str
    runs:
      description: When Wine starts it, C(session-start), C(wineboot) or C(never).
      type: str
    enabled:
      description: Whether it is where Wine looks; false once disabled.
      type: bool
    target:
      description: The program that the command starts.
      type: str
    target_exists:
      description: Whether that program exists in the prefix.
      type: bool
  sample:
    - prefix: /home/pupil/.wine
      location: hklm-runservices
      name: winemenubuilder
      command: C:\windows\system32\winemenubuilder.exe -a -r
      type: REG_SZ
      runs: session-start
      enabled: true
      target: C:\windows\system32\winemenubuilder.exe
      target_exists: true
ansible_facts:
  description: The same list as the fact C(pellomarch_startup).
  returned: success
  type: complex
  contains:
    pellomarch_startup:
      description: The entries, as I(entries).
      type: list
      elements: dict
'''

from ansible.module_utils.basic import AnsibleModule
from ansible_collections.pellomarch.wine.plugins.module_utils.pellomarch_cli import CliError, PellomarchCli


def main():
    module = AnsibleModule(
        argument_spec=dict(
            prefix=dict(type='path'),
            executable=dict(type='path'),
        ),
        supports_check_mode=True,
    )
    prefix = module.params['prefix']
    try:
        cli = PellomarchCli(module)
        entries = cli.entries(prefix=prefix, every_prefix=not prefix, partial_ok=True)
    except CliError as error:
        module.fail_json(msg=error.msg, **error.details)
    for warning in cli.warnings:
        module.warn(warning)
    module.exit_json(changed=False, entries=entries, ansible_facts={'pellomarch_startup': entries})


if __name__ == '__main__':
    main()
