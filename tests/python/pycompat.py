"""What the tests of the module zorva need beyond the language itself, in one form for Python 2.7
and Python 3, so that every test file runs unchanged under each interpreter a module is built
for: unittest's subTest (which Python 2.7 lacks), the distance of two points (math.dist arrived in
Python 3.8), running a child interpreter with its output as text, reading a text file, and the
path of a shared library loaded into this process."""
import collections
import contextlib
import io
import math
import subprocess
import unittest

if not hasattr(unittest.TestCase, "subTest"):
    @contextlib.contextmanager
    def _sub_test(self, msg=None, **params):
        """Python 2.7's stand-in for subTest: a failure inside the block names the case's
        parameters (the test then stops at that case)."""
        try:
            yield
        except self.failureException as e:
            case = ", ".join("%s=%r" % kv for kv in sorted(params.items()))
            raise self.failureException("%s [%s%s]" % (e, msg + " " if msg else "", case))

    unittest.TestCase.subTest = _sub_test


def dist(p, q):
    """The Euclidean distance of two points given as sequences of the same length."""
    return math.sqrt(sum((a - b) ** 2 for a, b in zip(p, q)))


Completed = collections.namedtuple("Completed", "returncode stdout stderr")


def run(args, env=None, cwd=None):
    """Runs a program to its end; returns its exit code and its output and error text."""
    proc = subprocess.Popen(args, env=env, cwd=cwd, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                            universal_newlines=True)
    out, err = proc.communicate()
    return Completed(proc.returncode, out, err)


def read_text(path):
    """The content of a UTF-8 text file."""
    with io.open(path, encoding="utf-8") as f:
        return f.read()


def loaded_library(stem):
    """The path of the shared library whose file name starts with stem (for example
    "libzorva.so") as mapped into this process, or None when none is."""
    with open("/proc/self/maps") as maps:
        for line in maps:
            fields = line.split(None, 5)
            if len(fields) == 6:
                path = fields[5].strip()
                if path.rsplit("/", 1)[-1].startswith(stem):
                    return path
    return None
