"""Tests of the module entry across Python versions: each module built (ctest lists them in
ZORVA_PY_MODULES as version=file, separated by ":") is imported by this interpreter in a fresh
process. A module for another Python 3 version refuses with the version-mismatch ImportError, a
module across Python 2 and 3 fails with an ImportError too, and none brings the process down."""
import os
import shutil
import sys
import tempfile
import unittest

import pycompat  # noqa: F401  (subTest under Python 2.7)
from pycompat import loaded_library, run
import zorva

MISMATCH = ("Python version mismatch: module was compiled for version %s, while the interpreter is running "
            "version %d.%d.")
# The child exits with this code after printing the text of the ImportError it caught.
IMPORT_ERROR_EXIT = 3
PROBE = ("import sys\n"
         "try:\n"
         "    import zorva\n"
         "except ImportError as e:\n"
         "    sys.stdout.write(str(e))\n"
         "    sys.exit(%d)\n"
         "sys.stdout.write(zorva.__doc__)\n" % IMPORT_ERROR_EXIT)


def built_modules():
    """(version, file) of every module built, from ZORVA_PY_MODULES."""
    listed = os.environ.get("ZORVA_PY_MODULES", "")
    return [tuple(item.split("=", 1)) for item in listed.split(":") if "=" in item]


class Versions(unittest.TestCase):
    def import_as_plain_module(self, path):
        """Imports the module file path, copied to zorva.so in an empty folder (a name every
        version looks for), in a child of this interpreter that finds libzorva of this build."""
        folder = tempfile.mkdtemp(prefix="zorva-version-")
        try:
            shutil.copy(path, os.path.join(folder, "zorva.so"))
            env = dict(os.environ)
            env["PYTHONPATH"] = folder
            env["LD_LIBRARY_PATH"] = os.path.dirname(loaded_library("libzorva.so"))
            return run([sys.executable, "-c", PROBE], env=env, cwd=folder)
        finally:
            shutil.rmtree(folder)

    def test_each_module_imports_only_into_its_own_version(self):
        modules = built_modules()
        if not modules:
            self.skipTest("ZORVA_PY_MODULES lists no modules (set by ctest)")
        mine = "%d.%d" % sys.version_info[:2]
        self.assertIn(mine, [v for v, _ in modules])
        for version, path in modules:
            with self.subTest(module=version):
                out = self.import_as_plain_module(path)
                if version == mine:
                    self.assertEqual((out.returncode, out.stdout), (0, "ZORVA MIP-solver"), out.stderr)
                    continue
                self.assertEqual(out.returncode, IMPORT_ERROR_EXIT, out.stdout + out.stderr)
                if version[0] == mine[0] == "3":
                    self.assertEqual(out.stdout, MISMATCH % ((version,) + sys.version_info[:2]))

    def test_this_module_is_the_one_listed_for_this_version(self):
        modules = dict(built_modules())
        if not modules:
            self.skipTest("ZORVA_PY_MODULES lists no modules (set by ctest)")
        mine = modules["%d.%d" % sys.version_info[:2]]
        self.assertEqual(os.path.realpath(zorva.__file__), os.path.realpath(mine))


if __name__ == "__main__":
    unittest.main()
