#!/usr/bin/env python3
"""Tests of check_deps.py on small fixture trees, with a layer table of their own, written into
a temporary folder."""

import os
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
SCRIPT = os.path.join(HERE, "check_deps.py")
sys.path.insert(0, HERE)
import check_deps  # noqa: E402

LAYERS = [
    ("runtime", "the runtime"),
    ("records", "the provider records"),
    ("stores", "the stores and the interfaces over them"),
    ("managers", "the managers"),
]
PACKAGES = {
    "base/errors": ("runtime", "errors as values"),
    "statsprovider": ("records", "the provider records"),
    "dbs": ("stores", "the store"),
    "dataaccess": ("stores", "the interfaces over the store"),
    "prm": ("managers", "the resource manager"),
}
NEVER_LINKS = {"dataaccess": {"dbs": "interfaces stand on records"}}

# A tree that passes: the provider records on the base runtime, the store and the interfaces on
# the records, the resource manager on the interfaces.
CLEAN_TREE = {
    "src/base/errors/CMakeLists.txt": "peldor_package(DEPS fmt::fmt)\n",
    "src/base/errors/error.h": "#pragma once\n",
    "src/statsprovider/CMakeLists.txt": "peldor_package(DEPS peldor_base_errors\n"
                                        "               TEST_DEPS peldor_prm)\n",
    "src/statsprovider/bridge.h": '#pragma once\n#include "base/errors/error.h"\n',
    "src/statsprovider/bridge_test.cc": '#include "prm/prm.h"\n',
    "src/dbs/CMakeLists.txt": "peldor_package(DEPS peldor_statsprovider)\n",
    "src/dbs/store.h": '#include "statsprovider/bridge.h"\n',
    "src/dataaccess/CMakeLists.txt": "peldor_package(DEPS peldor_statsprovider)\n",
    "src/dataaccess/dataaccess.h": '#include "statsprovider/bridge.h"\n',
    "src/prm/CMakeLists.txt": "# the resource manager\n"
                              "peldor_package(DEPS peldor_dataaccess peldor_base_errors)\n",
    "src/prm/prm.h": '#pragma once\n#include "dataaccess/dataaccess.h"\n#include <vector>\n',
    "src/prm/prm.cc": '#include "prm/prm.h"\n#include "base/errors/error.h"\n'
                      '#include "testing/pg.h"\n',
}


def write(root, tree):
    for path, text in tree.items():
        full = os.path.join(root, path)
        os.makedirs(os.path.dirname(full), exist_ok=True)
        with open(full, "w", encoding="utf-8") as f:
            f.write(text)


def run(tree, packages=PACKAGES, layers=LAYERS, with_map=True):
    """The violations the check finds in the tree, after writing the tree's map when asked."""
    with tempfile.TemporaryDirectory() as root:
        write(root, tree)
        if with_map:
            check_deps.write_map(root, layers, packages)
        return check_deps.check(root, layers, packages, NEVER_LINKS)


def changed(**files):
    tree = dict(CLEAN_TREE)
    for path, text in files.items():
        path = path.replace("__", "/").replace("_DOT_", ".")
        if text is None:
            del tree[path]
        else:
            tree[path] = text
    return tree


class CheckDepsTest(unittest.TestCase):
    def test_clean_tree_passes(self):
        self.assertEqual(run(CLEAN_TREE), [])

    def test_violations_name_the_file_and_the_include(self):
        cases = [
            ("a planted include of prm from statsprovider",
             changed(**{"src__statsprovider__bad_DOT_cc":
                        '#include "base/errors/error.h"\n#include "prm/prm.h"\n'}),
             ['src/statsprovider/bad.cc:2: includes "prm/prm.h" of package prm (layer '
              "managers), above statsprovider (layer records)",
              'src/statsprovider/bad.cc:2: includes "prm/prm.h" but '
              "src/statsprovider/CMakeLists.txt does not list peldor_prm in DEPS"]),
            ("the same include declared, which closes a cycle",
             changed(**{"src__statsprovider__bad_DOT_cc": '#include "prm/prm.h"\n',
                        "src__statsprovider__CMakeLists_DOT_txt":
                        "peldor_package(DEPS peldor_base_errors peldor_prm)\n"}),
             ["above statsprovider (layer records)",
              "DEPS form a cycle: dataaccess -> statsprovider -> prm -> dataaccess"]),
            ("an upward include within the store layer's neighbours",
             changed(**{"src__dbs__store_DOT_h": '#include "prm/prm.h"\n',
                        "src__dbs__CMakeLists_DOT_txt": "peldor_package(DEPS peldor_prm)\n"}),
             ['src/dbs/store.h:1: includes "prm/prm.h" of package prm (layer managers), above '
              "dbs (layer stores)"]),
            ("an interface package that links a store, even through another package",
             changed(**{"src__statsprovider__bridge_DOT_h": '#include "dbs/store.h"\n',
                        "src__dbs__store_DOT_h": "#pragma once\n",
                        "src__dbs__CMakeLists_DOT_txt": "peldor_package(DEPS)\n",
                        "src__statsprovider__CMakeLists_DOT_txt":
                        "peldor_package(DEPS peldor_dbs)\n"}),
             ["src/dataaccess/CMakeLists.txt: peldor_dataaccess links peldor_dbs (dataaccess -> "
              "statsprovider -> dbs): interfaces stand on records"]),
            ("an include the package does not declare",
             changed(**{"src__prm__CMakeLists_DOT_txt":
                        "peldor_package(DEPS peldor_dataaccess)\n"}),
             ['src/prm/prm.cc:2: includes "base/errors/error.h" but src/prm/CMakeLists.txt '
              "does not list peldor_base_errors in DEPS"]),
            ("a declared package nothing includes",
             changed(**{"src__prm__prm_DOT_cc": '#include "prm/prm.h"\n'}),
             ["src/prm/CMakeLists.txt: DEPS lists peldor_base_errors but no file of package prm "
              "includes a header of base/errors"]),
            ("a package missing from the table",
             changed(**{"src__prmx__CMakeLists_DOT_txt": "peldor_package(DEPS)\n"}),
             ['src/prmx: package prmx has no layer; add the line "prmx": ("LAYER", "its job"), '
              "to PACKAGES in scripts/check_deps.py"]),
            ("a table line whose package is gone",
             changed(**{"src__dbs__CMakeLists_DOT_txt": None, "src__dbs__store_DOT_h": None}),
             ["scripts/check_deps.py: PACKAGES lists dbs, which is no package; drop its line"]),
            ("an include of a folder that is no package",
             changed(**{"src__prm__prm_DOT_h": '#pragma once\n#include "statsprovider/x/y.h"\n'}),
             ['src/prm/prm.h:2: includes "statsprovider/x/y.h", which lies in no package']),
            ("a base package that reaches up",
             changed(**{"src__base__errors__error_DOT_h": '#include "prm/prm.h"\n'}),
             ['src/base/errors/error.h:1: includes "prm/prm.h" of package prm (layer managers), '
              "above base/errors (layer runtime)"]),
            ("a DEPS entry that names no package",
             changed(**{"src__prm__CMakeLists_DOT_txt":
                        "peldor_package(DEPS peldor_dataaccess peldor_base_errors "
                        "peldor_nothing)\n"}),
             ["src/prm/CMakeLists.txt: DEPS lists peldor_nothing, which is no package"]),
        ]
        for name, tree, expected in cases:
            with self.subTest(name):
                errors = run(tree)
                for line in expected:
                    self.assertTrue(any(line in e for e in errors), (line, errors))

    def test_table_errors(self):
        cases = [
            ("a layer the table does not list", dict(PACKAGES, prm=("top", "the manager")),
             "scripts/check_deps.py: prm is in the layer top, which LAYERS does not list"),
            ("a package without a job", dict(PACKAGES, prm=("managers", " ")),
             "scripts/check_deps.py: prm has no job in PACKAGES"),
        ]
        for name, packages, expected in cases:
            with self.subTest(name):
                self.assertIn(expected, run(CLEAN_TREE, packages=packages))

    def test_the_map_must_be_current(self):
        stale = "src/README.md: not the map of the layer table; run scripts/check_deps.py --map"
        self.assertEqual(run(CLEAN_TREE, with_map=False), [stale])
        self.assertEqual(run(changed(**{"src__README_DOT_md": "# old\n"}), with_map=False),
                         [stale])
        with tempfile.TemporaryDirectory() as root:
            write(root, CLEAN_TREE)
            check_deps.write_map(root, LAYERS, PACKAGES)
            with open(os.path.join(root, "src/README.md"), encoding="utf-8") as f:
                text = f.read()
            renamed = dict(PACKAGES, prm=("managers", "the resource manager and registrar"))
            self.assertEqual(check_deps.check(root, LAYERS, renamed, NEVER_LINKS), [stale])
        # The top layer comes first, each package under its layer with its job.
        self.assertLess(text.index("## 4. managers: the managers\n\n- `prm`: the resource "
                                   "manager\n"),
                        text.index("## 3. stores: the stores and the interfaces over them\n\n"
                                   "- `dataaccess`: the interfaces over the store\n"
                                   "- `dbs`: the store\n"))
        self.assertTrue(text.rstrip().endswith("## 1. runtime: the runtime\n\n"
                                               "- `base/errors`: errors as values"))

    def test_tests_may_include_anything(self):
        tree = changed(**{"src__statsprovider__bridge_test_DOT_cc": '#include "dbs/store.h"\n'
                                                                   '#include "prm/prm.h"\n'})
        self.assertEqual(run(tree), [])

    def test_the_tree_itself_passes(self):
        done = subprocess.run([sys.executable, SCRIPT], capture_output=True, text=True,
                              check=False)
        self.assertEqual((done.returncode, done.stdout), (0, ""))


if __name__ == "__main__":
    unittest.main()
