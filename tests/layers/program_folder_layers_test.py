#!/usr/bin/env python3
"""The folder check itself: it passes a tree that keeps the layers and
names the fault in trees that do not."""

import os
import subprocess
import sys
import tempfile
import unittest

CHECK = os.path.join(os.path.dirname(os.path.abspath(__file__)), "program_folder_layers.py")
FOLDERS = ["shell", "shell/shared", "shell/resources", "tasklist", "view", "dialogs"]

# A tree that keeps the layers: {file: [included paths]}.
LAYERED = {
    "shell/main.cpp": ["view/views.h", "dialogs/dialogs.h", "shell/shared/globals.h", "shell/main.h"],
    "view/views.cpp": ["tasklist/task_list.h", "shell/shared/globals.h", "shell/resources/ids.h"],
    "dialogs/info.cpp": ["tasklist/task_record.h", "shell/shared/globals.h"],
    "tasklist/merge.cpp": ["shell/shared/globals.h", "pm/pm.h"],
    "shell/shared/globals.h": ["pm/pm.h", "shell/shared/settings.h", "shell/resources/ids.h"],
}

CASES = [
    # (what is added, the file that includes, what it includes, words the output must hold)
    ("tasklist includes the shell", "tasklist/refresh.cpp", "shell/main.h",
     ["circle:", "tasklist -> shell -> ", "tasklist may not include shell", "tasklist/refresh.cpp: shell/main.h"]),
    ("shared includes the task list", "shell/shared/globals.cpp", "tasklist/task_record.h",
     ["circle:", "shell/shared may not include tasklist"]),
    ("view includes dialogs (no circle, against the layers)", "view/sort.cpp", "dialogs/dialogs.h",
     ["view may not include dialogs"]),
    ("a header of the platform's own", "view/sort.cpp", "platform/core/internal.h",
     ["includes of neither pm/ nor the program's folders", "view/sort.cpp: platform/core/internal.h"]),
]


def make_tree(root, files):
    for folder in FOLDERS:
        os.makedirs(os.path.join(root, folder), exist_ok=True)
    for path, includes in files.items():
        with open(os.path.join(root, path), "a", encoding="utf-8") as f:
            f.write("".join(f'#include "{i}"\n' for i in includes) + "#include <vector>\n")


def run_check(root):
    done = subprocess.run([sys.executable, CHECK, root], capture_output=True, text=True)
    return done.returncode, done.stdout


class FolderLayersTest(unittest.TestCase):
    def test_layered_tree_passes_and_shows_the_graph(self):
        with tempfile.TemporaryDirectory() as root:
            make_tree(root, LAYERED)
            code, out = run_check(root)
            self.assertEqual(code, 0, out)
            self.assertIn("shell -> view: 1", out)
            self.assertIn("tasklist -> shell/shared: 1", out)

    def test_each_fault_fails_and_is_named(self):
        for what, source, included, words in CASES:
            with self.subTest(what), tempfile.TemporaryDirectory() as root:
                make_tree(root, {**LAYERED, source: LAYERED.get(source, []) + [included]})
                code, out = run_check(root)
                self.assertEqual(code, 1, out)
                for word in words:
                    self.assertIn(word, out)


if __name__ == "__main__":
    unittest.main()
