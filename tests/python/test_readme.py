"""The Python examples of README.md run as they stand there, under this interpreter: each block is
written to a file and run from a folder in which "build" names the build folder, with nothing of the
build on the module path, so the example's own first line must find the module. Its output must
show the numbers and truth values that the example's "# prints" comments name, in their order
(Python 2 prints a tuple where Python 3 prints its items, so the comparison is by token). Run by
ctest with ZORVA_PY_BUILD_DIR naming the build folder."""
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


def promised_tokens(code):
    """The tokens that the "# prints" comments of an example name, in their order."""
    tokens = []
    for m in re.finditer(r"# prints (.*)", code):
        tokens.extend(TOKEN.findall(m.group(1)))
    return tokens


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
                promised = promised_tokens(code)
                self.assertTrue(promised, "the example names no output")
                script = os.path.join(self.folder, "example%d.py" % k)
                with open(script, "w") as f:
                    f.write(code)
                done = run([sys.executable, script], env=env, cwd=self.folder)
                self.assertEqual(done.returncode, 0, done.stderr)
                printed = TOKEN.findall(done.stdout)
                self.assertEqual(len(printed), len(promised), done.stdout)
                for got, want in zip(printed, promised):
                    self.assertTrue(same_token(got, want), "printed %s, the README says %s" % (done.stdout, want))


if __name__ == "__main__":
    unittest.main()
