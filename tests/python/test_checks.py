"""Bad indices, handles and counts given to the methods of the Python module: each call raises
(RuntimeError for a solver exception, IndexError for a handle outside the staged values) and the
object stays usable: it builds, solves and reads its solution afterwards. Run by ctest with the
build folder on PYTHONPATH."""
import unittest

import pycompat  # noqa: F401 (gives Python 2.7 unittest's subTest)

import zorva

INF = 1e20
VAR_INTEGER = 0x1000


def build(obj):
    """max 3 x + 2 y, x + y <= 4 (row 0), x + 3 y <= 9 (row 1), 0 <= x <= 3, 0 <= y <= 10: x = 3,
    y = 1, value 11. The columns and rows are numbered as their handles."""
    obj.beSilent(True)
    obj.preprocOff()
    obj.setObjSense(True)
    obj.openMatrix(2, 2, 4, True, False, 0, 0, 0)
    obj.addVar(0, 0, 3.0, 0.0, 3.0)
    obj.addVar(1, 0, 2.0, 0.0, 10.0)
    obj.addCtr(0, 0, -INF, 4.0)
    obj.addCtr(1, 0, -INF, 9.0)
    for i, j, a in ((0, 0, 1.0), (0, 1, 1.0), (1, 0, 1.0), (1, 1, 3.0)):
        obj.addEntry(a, i, j)


def solve_and_read(test, obj):
    obj.closeMatrix()
    obj.optimize(1000, 0.0, None)
    test.assertTrue(obj.isSolution())
    obj.setSolution()
    test.assertAlmostEqual(obj.getObjVal(), 11.0, places=7)
    test.assertAlmostEqual(obj.getOptVarValue(0), 3.0, places=7)
    test.assertAlmostEqual(obj.getOptVarValue(1), 1.0, places=7)


# Calls on an open problem of two rows and two columns, for both classes.
BAD_BUILDING_CALLS = [
    ("addEntry row", lambda o: o.addEntry(1.0, 2, 0)),
    ("addEntry column", lambda o: o.addEntry(1.0, 0, 2)),
    ("addEntry negative column", lambda o: o.addEntry(1.0, -1, -1)),
    ("setObjCoeff", lambda o: o.setObjCoeff(5, 1.0)),
    ("setObjCoeff negative", lambda o: o.setObjCoeff(-1, 1.0)),
    ("openMatrix negative rows", lambda o: o.openMatrix(-1, 2, 4, False, False, 0, 0, 0)),
    ("openMatrix negative entries", lambda o: o.openMatrix(2, 2, -4, False, False, 0, 0, 0)),
    ("allowNormCtrs negative", lambda o: o.allowNormCtrs(-1, 2)),
    ("startNormCtr before allowNormCtrs", lambda o: o.startNormCtr(0, 1, 0.0)),
    ("addNormVar before allowNormCtrs", lambda o: o.addNormVar(4, 0)),
]

# Calls that only a CMIP has.
BAD_MIP_CALLS = [
    ("setVarPriority past the columns", lambda o: o.setVarPriority(2, 10)),
    ("setVarPriority negative", lambda o: o.setVarPriority(-1, 5)),
]


class BadArguments(unittest.TestCase):
    def check(self, make, calls):
        for name, call in calls:
            with self.subTest(cls=make.__name__, call=name):
                obj = make("checks")
                build(obj)
                with self.assertRaises(RuntimeError):
                    call(obj)
                solve_and_read(self, obj)

    def test_lp_building_calls(self):
        self.check(zorva.CLP, BAD_BUILDING_CALLS)

    def test_mip_building_calls(self):
        self.check(zorva.CMIP, BAD_BUILDING_CALLS + BAD_MIP_CALLS)

    def test_priority_on_an_empty_mip(self):
        # no column exists yet: nothing may be written
        mip = zorva.CMIP("empty")
        for j in (0, -1, 10 ** 6):
            with self.assertRaises(RuntimeError):
                mip.setVarPriority(j, 10)
        build(mip)
        mip.setVarPriority(0, 10)
        solve_and_read(self, mip)

    def test_norm_builders_check_columns_and_counts(self):
        lp = zorva.CLP("norms")
        build(lp)
        lp.allowNormCtrs(1, 2)
        for call in (lambda: lp.startNormCtr(2, 1, 0.0),     # no such column
                     lambda: lp.startNormCtr(-1, 1, 0.0),
                     lambda: lp.startNormCtr(0, -1, 0.0),    # negative member count
                     lambda: lp.startNormCtr(0, 3, 0.0)):    # more members than columns
            with self.assertRaises(RuntimeError):
                call()
        pos = lp.startNormCtr(0, 1, 0.0)
        for call in (lambda: lp.addNormVar(pos, 2),          # no such column
                     lambda: lp.addNormVar(pos, -1),
                     lambda: lp.addNormVar(pos + 1, 1),      # past the record
                     lambda: lp.addNormVar(-1, 1)):
            with self.assertRaises(RuntimeError):
                call()
        lp.addNormVar(pos, 1)

    def test_staging_readers_check_what_is_staged(self):
        for make in (zorva.CLP, zorva.CMIP):
            with self.subTest(cls=make.__name__):
                obj = make("staged")
                build(obj)
                with self.assertRaises(IndexError):
                    obj.getOptVarValue(0)                    # nothing staged yet
                solve_and_read(self, obj)
                for h in (2, -1, 2 ** 31 - 1):
                    with self.assertRaises(IndexError):
                        obj.getOptVarValue(h)
                self.assertAlmostEqual(obj.getOptVarValue(1), 1.0, places=7)
        lp = zorva.CLP("rows")
        build(lp)
        solve_and_read(self, lp)
        for h in (2, -1):
            with self.assertRaises(IndexError):
                lp.getShadowPrice(h)
        self.assertAlmostEqual(lp.getShadowPrice(0), 2.0, places=7)
        self.assertAlmostEqual(lp.getShadowPrice(1), 0.0, places=7)


if __name__ == "__main__":
    unittest.main()
