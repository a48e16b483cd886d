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

    def test_user_columns_under_every_setting(self):
        # Minimise with general integers of negative lower bound, integers without an upper bound
        # and a ranged row (the optimum -109 2/3 is at x = (4, 16, -2, -2/3, 6, 5)); and a problem
        # with an equality row whose integers have only lower bounds (optimum -369). Both were
        # checked by enumeration and by two other solvers.
        problems = [
            ([(0, VAR_INTEGER, -6.0, 0.0, VAR_INF), (1, VAR_INTEGER, -2.0, 0.0, VAR_INF),
              (2, VAR_INTEGER, 2.0, -2.0, 1.0), (3, 0, 4.0, -1.0, 5.0),
              (4, VAR_INTEGER, -2.0, 0.0, 6.0), (5, VAR_INTEGER, -7.0, 0.0, 5.0)],
             [(0, -5.0, -3.0, {1: -4.0, 2: -2.0, 3: -3.0, 4: 5.0, 5: 5.0}),
              (1, -INF, 14.0, {0: 3.0, 2: -1.0})], -109.0 - 2.0 / 3.0),
            ([(0, VAR_INTEGER, -9.0, -2.0, VAR_INF), (1, VAR_INTEGER, -1.0, 0.0, 5.0),
              (2, VAR_INTEGER, -4.0, -2.0, 3.0), (3, VAR_INTEGER, -6.0, -3.0, VAR_INF),
              (4, VAR_INTEGER, -7.0, -3.0, VAR_INF)],
             [(0, 14.0, 14.0, {0: 2.0, 3: 3.0}), (1, -INF, 15.0, {1: -1.0, 2: 0.5, 4: 0.5}),
              (2, -60.0, 60.0, {j: 1.0 for j in range(5)})], -369.0),
        ]
        for k, (cols, rows, optimum) in enumerate(problems):
            for prep in (False, True):
                for cuts in (False, True):
                    with self.subTest(problem=k, prep=prep, cuts=cuts):
                        mip = zorva.CMIP("users")
                        build(mip, cols, rows, False, prep, cuts)
                        mip.closeMatrix()
                        mip.optimize(1000, 0.0, None)
                        self.assertTrue(mip.isSolutionOptimal())
                        self.assertAlmostEqual(mip.getObjVal(), optimum, places=6)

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
