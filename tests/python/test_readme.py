"""The Python examples of README.md run as they stand there, under this interpreter: each block is
written to a file and run from a folder in which "build" names the build folder, with nothing of the
build on the module path, so the example's own lines must find the module. Its output must be the
lines that the example's "# prints" comments show, in their order, under every interpreter alike:
the same text around the numbers (a tuple printed by Python 2's print statement fails), and the
numbers equal within a relative 1e-9. Run by ctest with ZORVA_PY_BUILD_DIR naming the build
folder."""
import os
import re
import shutil
import sys
import tempfile
import unittest

from pycompat import run

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir, os.pardir)
TOKEN = re.compile(r"True|False|-?\d+(?:\.\d*)?(?:[eE][-+]?\d+)?")
TOLERANCE = 1e-9


def readme_examples():
    """The code of every python block of README.md, in the order of the file."""
    with open(os.path.join(ROOT, "README.md")) as f:
        return re.findall(r"```python\n(.*?)```", f.read(), re.S)


def promised_lines(code):
    """The lines that the "# prints" comments of an example show, in their order."""
    return [m.group(1).strip() for m in re.finditer(r"# prints (.*)", code)]


def skeleton(line):
    """The line with each number and truth value replaced by one mark."""
    return TOKEN.sub("#", line)


def same_token(a, b):
    if a in ("True", "False") or b in ("True", "False"):
        return a == b
    return abs(float(a) - float(b)) <= TOLERANCE * max(1.0, abs(float(b)))


class ReadmeExamples(unittest.TestCase):
    def setUp(self):
        self.build = os.environ.get("ZORVA_PY_BUILD_DIR")
        if not self.build:
            self.skipTest("ZORVA_PY_BUILD_DIR is not set")
        self.folder = tempfile.mkdtemp(prefix="zorva-readme-")
        os.symlink(self.build, os.path.join(self.folder, "build"))

    def tearDown(self):
        shutil.rmtree(self.folder)

    def test_every_example_runs_and_prints_what_it_promises(self):
        examples = readme_examples()
        self.assertGreaterEqual(len(examples), 2)
        env = dict(os.environ)
        env.pop("PYTHONPATH", None)
        for k, code in enumerate(examples):
            with self.subTest(example=k):
                promised = promised_lines(code)
                self.assertTrue(promised, "the example names no output")
                script = os.path.join(self.folder, "example%d.py" % k)
                with open(script, "w") as f:
                    f.write(code)
                done = run([sys.executable, script], env=env, cwd=self.folder)
                self.assertEqual(done.returncode, 0, done.stderr)
                printed = [line.strip() for line in done.stdout.strip().splitlines()]
                self.assertEqual(len(printed), len(promised), done.stdout)
                for got, want in zip(printed, promised):
                    self.assertEqual(skeleton(got), skeleton(want), "printed %r, the README says %r" % (got, want))
                    for a, b in zip(TOKEN.findall(got), TOKEN.findall(want)):
                        self.assertTrue(same_token(a, b), "printed %r, the README says %r" % (got, want))


if __name__ == "__main__":
    unittest.main()
