# -*- coding: utf-8 -*-
# The fixtures of every module test: the modules' exits caught, a home and a journal of the test's
# own, the real pellomarch-cli (linked beside this file as bin/pellomarch-cli by the suite's runner)
# and a small prefix.

from __future__ import absolute_import, division, print_function

__metaclass__ = type

import os

import pytest

from ansible.module_utils import basic
from ansible.module_utils.common import warnings
from ansible_collections.pellomarch.wine.tests.unit.plugins.modules.utils import exit_json, fail_json, make_prefix

CLI = os.path.join(os.path.dirname(os.path.abspath(__file__)), 'bin', 'pellomarch-cli')


@pytest.fixture(autouse=True)
def module_exits(monkeypatch):
    monkeypatch.setattr(basic.AnsibleModule, 'exit_json', exit_json)
    monkeypatch.setattr(basic.AnsibleModule, 'fail_json', fail_json)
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


@pytest.fixture
def prefix(tmp_path):
    return make_prefix(str(tmp_path / 'prefix'))
