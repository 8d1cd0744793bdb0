# -*- coding: utf-8 -*-
# Copyright (C) 2026 Pellomarch developers

"""pellomarch-cli as the modules run it: its JSON listing, its changes and its failures.

Every rule about places, prefixes, running servers and hives stays in pellomarch-cli; this file only
runs it, reads what it prints and names why it failed.
"""

from __future__ import absolute_import, division, print_function

__metaclass__ = type

import json
import os
import re

# Why a module failed, as the result's `reason` names it for a playbook's `failed_when` or `rescue`.
CLI_MISSING = 'cli_missing'
PREFIX_UNREADABLE = 'prefix_unreadable'
PREFIX_HELD = 'prefix_held'
ENTRY_UNKNOWN = 'entry_unknown'
ENTRY_INVALID = 'entry_invalid'
CHANGE_FAILED = 'change_failed'

# pellomarch-cli refuses a change with exit status 1 when a Wine program that runs holds the
# prefix: its server would keep the change from the files or write its own registry over it. The
# message names the program and what to do, in words that may change; it speaks of the Wine server
# or of what is running.
_HELD_BY_RUNNING_PROGRAM = re.compile(r'\bWine server\b|\brunning\b', re.IGNORECASE)


def held_by_running_program(rc, stderr):
    return rc == 1 and _HELD_BY_RUNNING_PROGRAM.search(stderr or '') is not None


class CliError(Exception):
    """A failure to hand to fail_json: a message, a reason and what pellomarch-cli said."""

    def __init__(self, reason, msg, cmd=None, rc=None, stdout='', stderr=''):
        super(CliError, self).__init__(msg)
        self.reason = reason
        self.msg = msg
        self.details = {'reason': reason}
        if cmd is not None:
            self.details.update(cmd=cmd, rc=rc, stdout=stdout, stderr=stderr)


def _stderr_lines(stderr):
    """What pellomarch-cli wrote on standard error, without its own name before each line: a list
    of (line, whether it is a warning)."""
    lines = []
    for line in (stderr or '').splitlines():
        line = line.strip()
        if line.startswith('pellomarch-cli: '):
            line = line[len('pellomarch-cli: '):]
        warning = line.startswith('warning: ')
        if warning:
            line = line[len('warning: '):]
        if line:
            lines.append((line, warning))
    return lines


def _said(stderr):
    """Why pellomarch-cli failed: its errors, without the warnings that came before them."""
    lines = _stderr_lines(stderr)
    errors = [line for line, warning in lines if not warning] or [line for line, _ in lines]
    return '; '.join(errors) or 'no reason given'


def split_entry(entry):
    """LOCATION/NAME as pellomarch-cli names an entry; a value's name may hold further slashes."""
    location, slash, name = (entry or '').partition('/')
    if not slash or not location or not name:
        raise CliError(ENTRY_INVALID, "entry must be LOCATION/NAME, as pellomarch-cli list shows it, not '%s'" % entry)
    return location, name


def _same(a, b):
    # Windows compares registry value and file names without regard to case, and so does pellomarch-cli.
    return a.casefold() == b.casefold()


def find_entry(entries, location, name):
    """The listed entry that LOCATION/NAME names, or None.

    A link in a StartUp folder is also found by its name without .lnk, the name that
    `pellomarch-cli add` was given for it. An enabled entry comes before a disabled one of the
    same name.
    """
    def named(entry):
        if not _same(entry['location'], location):
            return False
        return _same(entry['name'], name) or (entry.get('type') == 'lnk' and _same(entry['name'], name + '.lnk'))

    found = [entry for entry in entries if named(entry)]
    found.sort(key=lambda entry: not entry['enabled'])
    return found[0] if found else None


class PellomarchCli:
    def __init__(self, module):
        self._module = module
        self.executable = self._find_executable(module.params.get('executable'))
        self.warnings = []

    def _find_executable(self, given):
        if given:
            if os.path.isfile(given) and os.access(given, os.X_OK):
                return given
            raise CliError(CLI_MISSING, 'pellomarch-cli was not found at %s (the executable option)' % given)
        found = self._module.get_bin_path('pellomarch-cli')
        if found:
            return found
        raise CliError(CLI_MISSING, 'pellomarch-cli was not found on the PATH of this host (%s); install the pellomarch '
                       'package there or give its path as the executable option' % os.environ.get('PATH', ''))

    def entries(self, prefix=None, every_prefix=False, partial_ok=False):
        """The entries that `list --json` shows of one prefix, of every prefix, or of the default one.

        With partial_ok, a listing that pellomarch-cli printed although a part of it could not be
        read (exit status 1) is taken, and its reasons become warnings: a prefix among others, or a
        user profile of a Windows installation. One prefix that gave nothing at all is unreadable.
        """
        arguments = ['list', '--json']
        if every_prefix:
            arguments.append('--all')
        elif prefix:
            arguments += ['--prefix', prefix]
        cmd = [self.executable] + arguments
        rc, stdout, stderr = self._module.run_command(cmd)
        try:
            listed = json.loads(stdout) if rc in (0, 1) else None
        except ValueError:
            listed = None
        partial = partial_ok and (every_prefix or bool(listed))
        if listed is None or (rc != 0 and not partial):
            where = 'every prefix' if every_prefix else 'the prefix %s' % prefix if prefix else 'the default prefix'
            raise CliError(PREFIX_UNREADABLE, 'pellomarch-cli could not read %s: %s' % (where, _said(stderr)),
                           cmd, rc, stdout, stderr)
        self.warnings += [line for line, _ in _stderr_lines(stderr) if line not in self.warnings]
        return listed

    def command_line(self, command, operands, prefix=None):
        """The words of one changing command (add, remove, disable, enable, undo) on one prefix."""
        arguments = [self.executable, command]
        if prefix:
            arguments += ['--prefix', prefix]
        return arguments + ['--'] + list(operands)

    def change(self, command, operands, prefix=None):
        """Runs one changing command; its words when it was done."""
        cmd = self.command_line(command, operands, prefix)
        rc, stdout, stderr = self._module.run_command(cmd)
        if rc == 0:
            return cmd
        where = prefix or 'the default prefix'
        if held_by_running_program(rc, stderr):
            raise CliError(PREFIX_HELD, 'a running program holds %s, so nothing was changed; close it and run again '
                           '(pellomarch-cli: %s)' % (where, _said(stderr)), cmd, rc, stdout, stderr)
        raise CliError(CHANGE_FAILED, 'pellomarch-cli %s failed on %s: %s' % (command, where, _said(stderr)),
                       cmd, rc, stdout, stderr)
