#!/usr/bin/env python3
"""Tests of check_deps.py on small fixture trees written into a temporary folder."""

import os
import subprocess
import sys
import tempfile
import unittest

SCRIPT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "check_deps.py")

# A tree that passes: the provider records on the base runtime, the resource manager on both.
CLEAN_TREE = {
    "src/base/errors/CMakeLists.txt": "peldor_package(DEPS fmt::fmt)\n",
    "src/base/errors/error.h": "#pragma once\n",
    "src/statsprovider/CMakeLists.txt": "peldor_package(DEPS peldor_base_errors\n"
                                        "               TEST_DEPS peldor_prm)\n",
    "src/statsprovider/bridge.h": '#pragma once\n#include "base/errors/error.h"\n',
    "src/statsprovider/bridge_test.cc": '#include "prm/prm.h"\n',
    "src/prm/CMakeLists.txt": "# the resource manager\n"
                              "peldor_package(DEPS peldor_statsprovider peldor_base_errors)\n",
    "src/prm/prm.h": '#pragma once\n#include "statsprovider/bridge.h"\n#include <vector>\n',
    "src/prm/prm.cc": '#include "prm/prm.h"\n#include "base/errors/error.h"\n'
                      '#include "testing/pg.h"\n',
}


def run(tree):
    with tempfile.TemporaryDirectory() as root:
        for path, text in tree.items():
            full = os.path.join(root, path)
            os.makedirs(os.path.dirname(full), exist_ok=True)
            with open(full, "w", encoding="utf-8") as f:
                f.write(text)
        done = subprocess.run([sys.executable, SCRIPT, "--root", root], capture_output=True,
                              text=True, check=False)
        return done.returncode, done.stdout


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
        self.assertEqual(run(CLEAN_TREE), (0, ""))

    def test_violations_name_the_file_and_the_include(self):
        cases = [
            ("a planted include of prm from statsprovider",
             changed(**{"src__statsprovider__bad_DOT_cc":
                        '#include "base/errors/error.h"\n#include "prm/prm.h"\n'}),
             ['src/statsprovider/bad.cc:2: includes "prm/prm.h" of package prm (subsystem 11), '
              "against the order: statsprovider belongs to subsystem 10, which does not use "
              "subsystem 11",
              'src/statsprovider/bad.cc:2: includes "prm/prm.h" but '
              "src/statsprovider/CMakeLists.txt does not list peldor_prm in DEPS"]),
            ("the same include declared, which closes a cycle",
             changed(**{"src__statsprovider__bad_DOT_cc": '#include "prm/prm.h"\n',
                        "src__statsprovider__CMakeLists_DOT_txt":
                        "peldor_package(DEPS peldor_base_errors peldor_prm)\n"}),
             ["against the order: statsprovider belongs to subsystem 10",
              "DEPS form a cycle: prm -> statsprovider -> prm"]),
            ("an include the package does not declare",
             changed(**{"src__prm__CMakeLists_DOT_txt":
                        "peldor_package(DEPS peldor_statsprovider)\n"}),
             ['src/prm/prm.cc:2: includes "base/errors/error.h" but src/prm/CMakeLists.txt '
              "does not list peldor_base_errors in DEPS"]),
            ("a declared package nothing includes",
             changed(**{"src__prm__prm_DOT_cc": '#include "prm/prm.h"\n'}),
             ["src/prm/CMakeLists.txt: DEPS lists peldor_base_errors but no file of package prm "
              "includes a header of base/errors"]),
            ("a package missing from the table",
             changed(**{"src__prmx__CMakeLists_DOT_txt": "peldor_package(DEPS)\n"}),
             ['src/prmx: package prmx has no subsystem; add the line "prmx": N, to SUBSYSTEMS '
              "in scripts/check_deps.py"]),
            ("an include of a folder that is no package",
             changed(**{"src__prm__prm_DOT_h": '#pragma once\n#include "statsprovider/x/y.h"\n'}),
             ['src/prm/prm.h:2: includes "statsprovider/x/y.h", which lies in no package']),
            ("a base package that reaches up",
             changed(**{"src__base__errors__error_DOT_h": '#include "prm/prm.h"\n'}),
             ['src/base/errors/error.h:1: includes "prm/prm.h" of package prm (subsystem 11), '
              "against the order: base/errors belongs to subsystem 0"]),
            ("a DEPS entry that names no package",
             changed(**{"src__prm__CMakeLists_DOT_txt":
                        "peldor_package(DEPS peldor_statsprovider peldor_base_errors "
                        "peldor_nothing)\n"}),
             ["src/prm/CMakeLists.txt: DEPS lists peldor_nothing, which is no package"]),
        ]
        for name, tree, expected in cases:
            with self.subTest(name):
                status, out = run(tree)
                self.assertEqual(status, 1)
                for line in expected:
                    self.assertIn(line, out)

    def test_tests_and_neighbour_uses_pass(self):
        # Tests may include anything; the stores may use the provider records.
        tree = changed(**{
            "src__statsprovider__bridge_test_DOT_cc": '#include "dbs/store.h"\n',
            "src__dbs__CMakeLists_DOT_txt": "peldor_package(DEPS peldor_statsprovider)\n",
            "src__dbs__store_DOT_h": '#include "statsprovider/bridge.h"\n',
            "src__dbs__records__CMakeLists_DOT_txt": "peldor_package(DEPS)\n",
            "src__dwixruntime__protocol__server__rest__CMakeLists_DOT_txt":
                "peldor_package(DEPS)\n",
        })
        self.assertEqual(run(tree), (0, ""))

    def test_the_tree_itself_passes(self):
        done = subprocess.run([sys.executable, SCRIPT], capture_output=True, text=True,
                              check=False)
        self.assertEqual((done.returncode, done.stdout), (0, ""))


if __name__ == "__main__":
    unittest.main()
