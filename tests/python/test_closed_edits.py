"""Changes made to a closed problem through the Python module: an LP solved again after a change
of its sense, costs, coefficients, rows or columns gives the optimum of the changed problem, with
preprocessing on and off; a closed MIP refuses a change of its objective, and after its search
every change of the problem, and stays usable. A refusal raises RuntimeError with the prescribed
text alone, and the solver's own text, which names the refusing call, in its attribute detail.

The module binds no bound or side setter (setVarBounds, setVarLoBound, setVarUpBound,
setCtrBounds, setLHS and setRHS are members of the C++ classes only): from Python a closed
problem's bounds and sides change through the setters it has, a new row (addCtr with its
entries) that bounds a column or a sum, and its coefficients and costs through addEntry (an entry
given again for a row and column adds to the first; row -1 sets the cost) and setObjCoeff.
Run by ctest with the build folder on PYTHONPATH, under every interpreter a module is built for."""
import unittest

import pycompat  # noqa: F401 (gives Python 2.7 unittest's subTest)

import zorva

INF = 1e20
UNKNOWN = "Caught an unknown exception!"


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

    def test_coefficients_costs_and_bounding_rows_added_after_closing(self):
        for prep in (True, False):
            with self.subTest(prep=prep):
                lp = zorva.CLP("entries")
                build(lp, prep)
                solve(self, lp, 11.0, (3.0, 1.0))
                lp.addEntry(1.0, 0, 0)           # 1 <= 2x + y <= 4: 7.5 at (0.5, 3)
                solve(self, lp, 7.5, (0.5, 3.0))
                lp.addEntry(4.0, -1, 1)          # row -1 sets a cost: max 3x + 4y, 13.5 at (0.5, 3)
                solve(self, lp, 13.5, (0.5, 3.0))
                lp.setObjCoeff(0, 9.0)           # max 9x + 4y: 18 at (2, 0)
                lp.optimize(0, 0.0, None)
                self.assertAlmostEqual(lp.getObjVal(), 18.0, places=7)
                r = lp.addCtr(1, 0, -INF, 1.0)   # the upper bound 1 on x, as a row: 17 at (1, 2)
                lp.addEntry(1.0, r, 0)
                solve(self, lp, 17.0, (1.0, 2.0))
                s = lp.addCtr(2, 0, 3.5, INF)    # the lower side 3.5 on x + y: 16.5 at (0.5, 3)
                lp.addEntry(1.0, s, 0)
                lp.addEntry(1.0, s, 1)
                solve(self, lp, 16.5, (0.5, 3.0))

    def test_preprocessing_switched_off_after_closing(self):
        lp = zorva.CLP("switch")
        build(lp, True)
        solve(self, lp, 11.0, (3.0, 1.0))
        lp.preprocOff()
        lp.setObjSense(False)
        solve(self, lp, 2.0, (0.0, 1.0))


class ClosedMip(unittest.TestCase):
    def refused(self, call, mip, name):
        """Calls call(mip), which must be refused by the member name."""
        with self.assertRaises(RuntimeError) as ctx:
            call(mip)
        self.assertEqual(str(ctx.exception), UNKNOWN)
        self.assertEqual(ctx.exception.args, (UNKNOWN,))
        self.assertTrue(ctx.exception.detail.startswith(name + ": "), ctx.exception.detail)

    def test_objective_changes_are_refused_and_the_mip_stays_usable(self):
        calls = [("CLP::setObjSense", lambda m: m.setObjSense(False)),
                 ("CLP::setObjCoeff", lambda m: m.setObjCoeff(1, 5.0)),
                 ("CLP::addEntry", lambda m: m.addEntry(5.0, -1, 1)),
                 ("CLP::preprocOff", lambda m: m.preprocOff())]
        for name, call in calls:
            with self.subTest(call=name):
                mip = zorva.CMIP("refused")
                build(mip, True)
                self.refused(call, mip, name)
                mip.optimize(0, 0.0, None)
                self.assertTrue(mip.isSolution())
                self.assertAlmostEqual(mip.getObjVal(), 11.0, places=7)
                # after the search every change of the problem is refused
                self.refused(lambda m: m.addCtr(1, 0, -INF, 3.0), mip, "CLP::addCtr")
                self.refused(lambda m: m.addVar(2, 0, 1.0, 0.0, 1.0), mip, "CLP::addVar")
                self.refused(lambda m: m.addEntry(2.0, 0, 0), mip, "CLP::addEntry")
                self.refused(call, mip, name)

    def test_settings_are_taken_after_the_search(self):
        # The search settings change no problem, and preprocOff on a MIP built without
        # preprocessing finds it off already: all are taken, and the results stay.
        for prep in (True, False):
            with self.subTest(prep=prep):
                mip = zorva.CMIP("settings")
                build(mip, prep)
                mip.optimize(60, 0.0, None)
                mip.setVarPriority(0, 3)
                mip.setAutoCutPattern(1, 1)
                mip.beSilent(True)
                if prep:
                    self.refused(lambda m: m.preprocOff(), mip, "CLP::preprocOff")
                else:
                    mip.preprocOff()
                self.assertTrue(mip.isSolutionOptimal())
                mip.setSolution()
                self.assertAlmostEqual(mip.getObjVal(), 11.0, places=7)
                self.assertAlmostEqual(mip.getOptVarValue(0), 3.0, places=7)
                self.assertAlmostEqual(mip.getOptVarValue(1), 1.0, places=7)


if __name__ == "__main__":
    unittest.main()
