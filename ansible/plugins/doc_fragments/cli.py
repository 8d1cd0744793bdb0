# -*- coding: utf-8 -*-
# Copyright (C) 2026 Pellomarch developers

from __future__ import absolute_import, division, print_function

__metaclass__ = type


class ModuleDocFragment(object):
    # What every module of the collection takes and needs: pellomarch-cli on the managed host.
    DOCUMENTATION = r'''
options:
  executable:
    description:
      - The path of C(pellomarch-cli) on the managed host; by default it is looked for on the PATH.
    type: path
requirements:
  - pellomarch-cli on the managed host (the pellomarch package)
  - Python 3 on the managed host
notes:
  - Each module of this collection takes I(executable) and I(prefix), so
    C(module_defaults) of C(group/pellomarch.wine.all) can set them once for a play.
'''
