"""Norm-cone problems through the module: problems whose LP without the cones is unbounded, as CLP
and CMIP with preprocessing on and off, and the status every optimize leaves readable by
getStatus (solved, infeasible, unbounded, or the name of what stopped it). Run by ctest with the
build folder on PYTHONPATH, under every interpreter the build found."""
import math
import unittest

import pycompat  # noqa: F401  (subTest under Python 2.7)
import zorva

INF = 1e20       # an absent row side
VAR_INF = 1e12   # an absent column bound


def solve(cls, cols, rows, cones, prep, maximize=False):
    """cols: (cost, lo, up) per column; rows: (lhs, rhs, [(column, value)]); cones: (t, a, members).
    Returns the solved object."""
    obj = cls("cones")
    obj.beSilent(True)
    if not prep:
        obj.preprocOff()
    obj.setObjSense(maximize)
    obj.openMatrix(len(rows), len(cols), sum(len(r[2]) for r in rows), True, False, 0, 0, 0)
    for j, (c, lo, up) in enumerate(cols):
        obj.addVar(j, 0, c, lo, up)
    for i, (lhs, rhs, entries) in enumerate(rows):
        obj.addCtr(i, 0, lhs, rhs)
        for j, v in entries:
            obj.addEntry(v, i, j)
    obj.allowNormCtrs(len(cones), max(len(c[2]) for c in cones))
    for t, a, members in cones:
        pos = obj.startNormCtr(t, len(members), a)
        for j in members:
            pos = obj.addNormVar(pos, j)
    obj.closeMatrix()
    obj.optimize(60, 0.0, None)
    return obj


# (name, columns, rows, cones, the optimum or "infeasible" / "unbounded")
CASES = [
    # min x0 + x1 s.t. ||(x0, x1)|| <= x2 + 1, x2 fixed at 0, x free
    ("ball", [(1, -VAR_INF, VAR_INF), (1, -VAR_INF, VAR_INF), (0, 0, 0)], [], [(2, 1.0, [0, 1])],
     -math.sqrt(2)),
    # min t s.t. ||x - (3, 4)|| <= t, x in [0, 1]^2, t free: the distance sqrt(13)
    ("distance", [(0, 0, 1), (0, 0, 1), (0, -VAR_INF, VAR_INF), (0, -VAR_INF, VAR_INF), (1, -VAR_INF, VAR_INF)],
     [(-3, -3, [(2, 1), (0, -1)]), (-4, -4, [(3, 1), (1, -1)])], [(4, 0.0, [2, 3])], math.sqrt(13)),
    # min x1 s.t. ||(x0, x1)|| <= 1, x0 >= 2
    ("infeasible", [(0, 2, VAR_INF), (1, -VAR_INF, VAR_INF), (0, 0, 0)], [], [(2, 1.0, [0, 1])], "infeasible"),
    # min x0 - 2 x1 s.t. |x0| <= x1: x1 grows inside the cone
    ("unbounded", [(1, -VAR_INF, VAR_INF), (-2, -VAR_INF, VAR_INF)], [], [(1, 0.0, [0])], "unbounded"),
]


class UnboundedLpPart(unittest.TestCase):
    def test_lp(self):
        for name, cols, rows, cones, want in CASES:
            for prep in (True, False):
                with self.subTest(case=name, prep=prep):
                    lp = solve(zorva.CLP, cols, rows, cones, prep)
                    if want == "infeasible":
                        self.assertFalse(lp.isSolution())
                        self.assertTrue(lp.isInfeasible())
                        self.assertEqual(lp.getStatus(), "infeasible")
                    elif want == "unbounded":
                        self.assertFalse(lp.isSolution())
                        self.assertTrue(lp.isUnbounded())
                        self.assertEqual(lp.getStatus(), "unbounded")
                    else:
                        self.assertTrue(lp.isSolution())
                        self.assertEqual(lp.getStatus(), "optimal")
                        self.assertAlmostEqual(lp.getObjVal(), want, places=6)

    def test_mip(self):
        for name, cols, rows, cones, want in CASES:
            for prep in (True, False):
                with self.subTest(case=name, prep=prep):
                    mip = solve(zorva.CMIP, cols, rows, cones, prep)
                    if want == "infeasible":
                        self.assertFalse(mip.isSolution())
                        self.assertTrue(mip.isInfeasible())
                        self.assertEqual(mip.getStatus(), "infeasible")
                    elif want == "unbounded":
                        self.assertFalse(mip.isSolution())
                        self.assertFalse(mip.isInfeasible())
                        self.assertEqual(mip.getStatus(), "unbounded relaxation")
                    else:
                        self.assertTrue(mip.isSolutionOptimal())
                        self.assertEqual(mip.getStatus(), "optimal")
                        self.assertAlmostEqual(mip.getObjVal(), want, places=6)


class Statuses(unittest.TestCase):
    def test_infeasible_beyond_the_cuts_ends_in_a_named_status(self):
        # max 0 s.t. x2 - x1 >= 2, x0 <= -2, ||(x2, x0)|| <= x1: no point, and no finite set of
        # gradient cuts proves it; optimize returns, and says why there is no answer
        cols = [(0, -VAR_INF, -2.0), (0, -VAR_INF, VAR_INF), (0, -VAR_INF, VAR_INF)]
        rows = [(6.0, INF, [(1, -3.0), (2, 3.0)])]
        for prep in (True, False):
            with self.subTest(prep=prep):
                lp = solve(zorva.CLP, cols, rows, [(1, 0.0, [2, 0])], prep, maximize=True)
                self.assertFalse(lp.isSolution())
                self.assertFalse(lp.isUnbounded())
                self.assertIn(lp.getStatus(), ("infeasible", "norm-cone cuts undecided"))
                # as a CMIP, whose search ends at a root node that the cuts leave undecided
                mip = solve(zorva.CMIP, cols, rows, [(1, 0.0, [2, 0])], prep, maximize=True)
                self.assertFalse(mip.isSolution())
                self.assertFalse(mip.isSolutionOptimal())
                self.assertIn(mip.getStatus(), ("infeasible", "norm-cone cuts undecided"))

    def test_a_problem_not_yet_solved(self):
        lp = zorva.CLP("fresh")
        self.assertEqual(lp.getStatus(), "not solved")
        self.assertEqual(zorva.CMIP("fresh").getStatus(), "not solved")


if __name__ == "__main__":
    unittest.main()
