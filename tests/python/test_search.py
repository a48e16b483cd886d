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

    def test_objective_bound_means_the_same_with_and_without_preprocessing(self):
        # min 2y over a binary b and a free integer y with -6.5 <= 5b + 2y <= -3: optimum -10 at
        # b = 1, y = -5. A bound the optimum beats (-9 lies between two values the objective takes,
        # -9.99 just above the optimum) leaves it found; one it does not beat (-10, -11) ends with
        # nothing better than the bound, which getObjVal gives back. Given before or after closing.
        cols = [(0, VAR_INTEGER, 0.0, 0.0, 1.0), (1, VAR_INTEGER, 2.0, -VAR_INF, VAR_INF)]
        rows = [(0, -6.5, -3.0, {0: 5.0, 1: 2.0})]
        for bound, beaten in ((-9.0, True), (-9.99, True), (-10.0, False), (-11.0, False)):
            for prep in (False, True):
                for early in (False, True):
                    with self.subTest(bound=bound, prep=prep, early=early):
                        mip = zorva.CMIP("objbound")
                        build(mip, cols, rows, False, prep, True)
                        if early:
                            mip.changeObjBound(bound)
                        mip.closeMatrix()
                        if not early:
                            mip.changeObjBound(bound)
                        mip.optimize(1000, 0.0, None)
                        self.assertFalse(mip.isInfeasible())
                        self.assertEqual(mip.isSolutionOptimal(), beaten)
                        self.assertEqual(mip.isObjBoundUnbeaten(), not beaten)
                        self.assertAlmostEqual(mip.getObjVal(), -10.0 if beaten else bound, places=9)

    def test_objective_bound_on_a_problem_that_preprocessing_solves(self):
        # min x over the integers 2..5: preprocessing fixes x at 2; a bound of 2 is not beaten.
        for bound, beaten in ((2.0, False), (2.5, True)):
            with self.subTest(bound=bound):
                mip = zorva.CMIP("solved")
                build(mip, [(0, VAR_INTEGER, 1.0, 2.0, 5.0)], [(0, -INF, 5.0, {0: 1.0})], False)
                mip.closeMatrix()
                mip.changeObjBound(bound)
                mip.optimize(1000, 0.0, None)
                self.assertEqual(mip.isSolutionOptimal(), beaten)
                self.assertEqual(mip.isObjBoundUnbeaten(), not beaten)
                self.assertEqual(mip.getObjVal(), 2.0 if beaten else bound)

    def test_gap_is_measured_on_the_values_the_user_sees(self):
        # A market-split problem (four equations over 30 binaries, the misses of each side paid for)
        # that the search does not close in ten seconds, beside a column fixed at 1 with cost 1000:
        # preprocessing moves it and much of the rest into the objective's constant, so that the
        # values the search compares are not the ones the user sees. A gap of 1 % stops the search
        # long before its time limit, at a gap below 1 % of the value and bound that the report
        # gives, and the report says so with that gap.
        import os
        import random
        import re
        import shutil
        import tempfile
        rng = random.Random(5)
        m, n = 4, 30
        a = [[rng.randint(0, 99) for _ in range(n)] for _ in range(m)]
        cols = [(j, VAR_INTEGER, 0.0, 0.0, 1.0) for j in range(n)]
        cols += [(n + k, 0, 1.0, 0.0, VAR_INF) for k in range(2 * m)]
        cols += [(n + 2 * m, 0, 1000.0, 1.0, 1.0)]
        rows = []
        for i in range(m):
            coef = {j: float(a[i][j]) for j in range(n)}
            coef[n + 2 * i] = 1.0
            coef[n + 2 * i + 1] = -1.0
            rows.append((i, float(sum(a[i]) // 2), float(sum(a[i]) // 2), coef))
        folder = tempfile.mkdtemp()
        try:
            path = os.path.join(folder, "split.sol")
            mip = zorva.CMIP("split")
            build(mip, cols, rows, False, True, True)
            mip.closeMatrix()
            mip.optimize(120, 1.0, path)
            with open(path) as f:
                report = f.read()
        finally:
            shutil.rmtree(folder)
        self.assertTrue(mip.isSolution())
        self.assertFalse(mip.timeLimitStop(), report)
        self.assertFalse(mip.isSolutionOptimal(), report)
        value = float(re.search(r"Objective value: (\S+)", report).group(1))
        bound, gap = (float(x) for x in re.search(r"lower-bound: (\S+) , gap = (\S+)", report).groups())
        stop = float(re.search(r"Terminated as the gap, (\S+), is within given bound", report).group(1))
        self.assertAlmostEqual(value, mip.getObjVal(), places=3)
        self.assertEqual(stop, gap)
        self.assertLess(gap, 1.0, report)
        # The report's gap is the one of its value and bound, in percent of the bound (both above 0).
        self.assertAlmostEqual(gap, 100.0 * (value - bound) / bound, delta=1e-3)

if __name__ == "__main__":
    unittest.main()
