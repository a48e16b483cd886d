"""Changes made to a closed problem through the Python module: an LP solved again after a change
of its sense, costs, rows or columns gives the optimum of the changed problem, with preprocessing
on and off; a closed MIP refuses a change of its objective and stays usable. Run by ctest with the
build folder on PYTHONPATH, under every interpreter a module is built for."""
import unittest

import pycompat  # noqa: F401 (gives Python 2.7 unittest's subTest)

import zorva

INF = 1e20


def build(obj, prep):
    """max 3x + 2y  s.t.  1 <= x + y <= 4 (row 0),  0 <= x, y <= 3: 11 at (3, 1). Handles are the
    indices."""
    obj.beSilent(True)
    if not prep:
        obj.preprocOff()
    obj.setObjSense(True)
    obj.openMatrix(1, 2, 2, False, False, 0, 0, 0)
    obj.addVar(0, 0, 3.0, 0.0, 3.0)
    obj.addVar(1, 0, 2.0, 0.0, 3.0)
    obj.addCtr(0, 0, 1.0, 4.0)
    obj.addEntry(1.0, 0, 0)
    obj.addEntry(1.0, 0, 1)
    obj.closeMatrix()


def solve(test, obj, value, point):
    obj.optimize(0, 0.0, None)
    test.assertTrue(obj.isSolution())
    obj.setSolution()
    test.assertAlmostEqual(obj.getObjVal(), value, places=7)
    for h, v in enumerate(point):
        test.assertAlmostEqual(obj.getOptVarValue(h), v, places=7)


class ClosedLp(unittest.TestCase):
    def test_sense_and_cost_changes_give_the_new_optimum(self):
        for prep in (True, False):
            with self.subTest(prep=prep):
                lp = zorva.CLP("edits")
                build(lp, prep)
                solve(self, lp, 11.0, (3.0, 1.0))
                lp.setObjSense(False)          # min 3x + 2y: 2 at (0, 1)
                solve(self, lp, 2.0, (0.0, 1.0))
                lp.setObjSense(True)
                lp.setObjCoeff(1, 5.0)         # max 3x + 5y: 18 at (1, 3)
                solve(self, lp, 18.0, (1.0, 3.0))
                lp.setObjCoeff(0, 0.0)         # max 5y: 15, x anywhere in [0, 1]; solved again
                lp.optimize(0, 0.0, None)
                self.assertAlmostEqual(lp.getObjVal(), 15.0, places=7)

    def test_rows_and_columns_added_after_closing(self):
        for prep in (True, False):
            with self.subTest(prep=prep):
                lp = zorva.CLP("lines")
                build(lp, prep)
                solve(self, lp, 11.0, (3.0, 1.0))
                r = lp.addCtr(1, 0, -INF, 3.0)   # x + y <= 3: 9 at (3, 0)
                lp.addEntry(1.0, r, 0)
                lp.addEntry(1.0, r, 1)
                solve(self, lp, 9.0, (3.0, 0.0))
                z = lp.addVar(2, 0, 4.0, 0.0, 1.0)  # z in [0, 1] at 4, x + y + z <= 3: 10 at (2, 0, 1)
                lp.addEntry(1.0, r, z)
                solve(self, lp, 10.0, (2.0, 0.0, 1.0))

    def test_preprocessing_switched_off_after_closing(self):
        lp = zorva.CLP("switch")
        build(lp, True)
        solve(self, lp, 11.0, (3.0, 1.0))
        lp.preprocOff()
        lp.setObjSense(False)
        solve(self, lp, 2.0, (0.0, 1.0))


class ClosedMip(unittest.TestCase):
    def test_objective_changes_are_refused_and_the_mip_stays_usable(self):
        calls = [("setObjSense", lambda m: m.setObjSense(False)),
                 ("setObjCoeff", lambda m: m.setObjCoeff(1, 5.0)),
                 ("addEntry cost", lambda m: m.addEntry(5.0, -1, 1)),
                 ("preprocOff", lambda m: m.preprocOff())]
        for name, call in calls:
            with self.subTest(call=name):
                mip = zorva.CMIP("refused")
                build(mip, True)
                with self.assertRaises(RuntimeError):
                    call(mip)
                mip.optimize(0, 0.0, None)
                self.assertTrue(mip.isSolution())
                self.assertAlmostEqual(mip.getObjVal(), 11.0, places=7)
                # after the search every change of the problem is refused
                with self.assertRaises(RuntimeError):
                    mip.addCtr(1, 0, -INF, 3.0)


if __name__ == "__main__":
    unittest.main()
