"""Tests of the Python module zorva that need the branch-and-cut search: a knapsack against
enumeration and the nearest integer point of a half-plane through a norm cone. Run by ctest with the build
folder on PYTHONPATH."""
import itertools
import unittest

import zorva
from pycompat import dist
from test_zorva import INF, VAR_INF, VAR_INTEGER, build


class Search(unittest.TestCase):
    def test_knapsack_against_enumeration(self):
        c = [5.0, 4.0, 3.0, 7.0]
        w = [2.0, 3.0, 1.0, 4.0]
        cap = 6.0
        best = max(sum(ci * xi for ci, xi in zip(c, x))
                   for x in itertools.product(range(3), repeat=4) if sum(wi * xi for wi, xi in zip(w, x)) <= cap)
        for prep in (False, True):
            with self.subTest(prep=prep):
                mip = zorva.CMIP("knapsack")
                build(mip, [(j, VAR_INTEGER, c[j], 0.0, 2.0) for j in range(4)],
                      [(0, -INF, cap, {j: w[j] for j in range(4)})], True, prep)
                mip.setVarPriority(3, 10)
                mip.setAutoCutPattern(10, 2)
                mip.closeMatrix()
                mip.optimize(1000, 0.0, None)
                self.assertTrue(mip.isSolutionOptimal())
                mip.setSolution()
                self.assertAlmostEqual(mip.getObjVal(), best, places=6)
                x = [mip.getOptVarValue(j) for j in range(4)]
                self.assertLessEqual(sum(wi * xi for wi, xi in zip(w, x)), cap + 1e-9)
                for xi in x:
                    self.assertAlmostEqual(xi, round(xi), places=9)
                self.assertAlmostEqual(sum(ci * xi for ci, xi in zip(c, x)), best, places=6)

    def test_nearest_integer_point_with_a_norm_cone(self):
        # the integer point of the half-plane x0 + x1 >= 3.5 nearest to (0.2, 0.1): (2, 2) at
        # distance sqrt(1.8^2 + 1.9^2), checked by enumeration
        p = [0.2, 0.1]
        best = min(dist(x, p) for x in itertools.product(range(6), repeat=2) if x[0] + x[1] >= 3.5)
        mip = zorva.CMIP("nearest")
        mip.beSilent(True)
        mip.setObjSense(False)
        mip.openMatrix(3, 5, 5, True, False, 0, 0, 0)
        for j in range(2):
            mip.addVar(j, VAR_INTEGER, 0.0, 0.0, 5.0)
        for j in range(2):
            mip.addVar(2 + j, 0, 0.0, -VAR_INF, VAR_INF)
        mip.addVar(4, 0, 1.0, 0.0, VAR_INF)
        for i in range(2):
            r = mip.addCtr(i, 0, -p[i], -p[i])
            mip.addEntry(1.0, r, 2 + i)
            mip.addEntry(-1.0, r, i)
        r = mip.addCtr(2, 0, 3.5, INF)
        mip.addEntry(1.0, r, 0)
        mip.addEntry(1.0, r, 1)
        mip.allowNormCtrs(1, 2)
        pos = mip.startNormCtr(4, 2, 0.0)
        pos = mip.addNormVar(pos, 2)
        mip.addNormVar(pos, 3)
        mip.closeMatrix()
        mip.optimize(1000, 0.0, None)
        mip.setSolution()
        self.assertAlmostEqual(mip.getObjVal(), best, delta=1e-6)


if __name__ == "__main__":
    unittest.main()
