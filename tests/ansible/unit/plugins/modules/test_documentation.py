# -*- coding: utf-8 -*-
# What ansible-doc shows of each module is what the module takes: the same options, each with the
# same type, default, choices and requirement; and EXAMPLES and RETURN parse.

from __future__ import absolute_import, division, print_function

__metaclass__ = type

import pytest
import yaml

from ansible.module_utils import basic
from ansible_collections.pellomarch.wine.plugins.doc_fragments import cli
from ansible_collections.pellomarch.wine.plugins.modules import startup, startup_info

FRAGMENTS = {'pellomarch.wine.cli': cli.ModuleDocFragment.DOCUMENTATION}


class Captured(Exception):
    pass


def documented_options(module):
    """The options as ansible-doc shows them: the module's own and its fragments'."""
    documentation = yaml.safe_load(module.DOCUMENTATION)
    options = dict(documentation['options'])
    for fragment in documentation.get('extends_documentation_fragment', []):
        options.update(yaml.safe_load(FRAGMENTS[fragment])['options'])
    return options


def taken_options(module, monkeypatch):
    def capture(self, argument_spec, **kwargs):
        raise Captured(argument_spec, kwargs)
    monkeypatch.setattr(basic.AnsibleModule, '__init__', capture)
    with pytest.raises(Captured) as captured:
        module.main()
    return captured.value.args


@pytest.mark.parametrize('module', [startup, startup_info], ids=['startup', 'startup_info'])
def test_documentation_matches_what_the_module_takes(module, monkeypatch):
    taken, kwargs = taken_options(module, monkeypatch)
    documented = documented_options(module)
    assert sorted(documented) == sorted(taken)
    for name, option in taken.items():
        doc = documented[name]
        assert doc.get('type', 'str') == option.get('type', 'str'), name
        assert doc.get('default') == option.get('default'), name
        assert doc.get('choices') == option.get('choices'), name
        assert bool(doc.get('required')) == bool(option.get('required')), name
    assert kwargs.get('supports_check_mode') is True
    assert isinstance(yaml.safe_load(module.EXAMPLES), list)
    assert isinstance(yaml.safe_load(module.RETURN), dict)
