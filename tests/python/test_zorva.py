"""Tests of the Python module zorva: building and solving LPs and MIPs, reading staged values,
shadow prices and infeasibility certificates, the errors raised, norm-cone models, and loading
the module next to libzorva. Run by ctest with the build folder on PYTHONPATH."""
import math
import os
import random
import re
import sys
import time
import unittest

import zorva
from pycompat import dist, loaded_library, read_text, run

INF = 1e20       # an absent row side
VAR_INF = 1e12   # an absent column bound
VAR_INTEGER = 0x1000
UNKNOWN = "Caught an unknown exception!"


def build(obj, cols, rows, maximize, prep=True, row_gen=False):
    """Builds a problem: cols is a list of (handle, type, cost, lo, up), rows a list of
    (handle, lhs, rhs, {column: coefficient}). Returns the column and row indices."""
    obj.beSilent(True)
    if not prep:
        obj.preprocOff()
    obj.setObjSense(maximize)
    nz = sum(len(r[3]) for r in rows)
    obj.openMatrix(len(rows), len(cols), nz, row_gen, False, 0, 0, 0)
    jj = [obj.addVar(h, t, c, lo, up) for (h, t, c, lo, up) in cols]
    ii = []
    for (h, lhs, rhs, coef) in rows:
        i = obj.addCtr(h, 0, lhs, rhs)
        for j, a in coef.items():
            obj.addEntry(a, i, j)
        ii.append(i)
    return jj, ii


# max 3x + 2y  s.t.  x + y <= 4 (row handle 1),  x + 3y <= 9 (row handle 0),  0 <= x <= 3,  y >= 0;
# column x has handle 1, y handle 0. Optimum x = 3, y = 1, value 11, shadow prices 2 and 0.
SMALL_COLS = [(1, 0, 3.0, 0.0, 3.0), (0, 0, 2.0, 0.0, VAR_INF)]
SMALL_ROWS = [(1, -INF, 4.0, {0: 1.0, 1: 1.0}), (0, -INF, 9.0, {0: 1.0, 1: 3.0})]


class ModuleShape(unittest.TestCase):
    def test_doc_classes_and_constructors(self):
        self.assertEqual(zorva.__doc__, "ZORVA MIP-solver")
        zorva.CLP("name")
        zorva.CLP(None)
        mip = zorva.CMIP("name")
        zorva.CMIP(None)
        self.assertIsInstance(mip, zorva.CLP)
        # CMIP answers the CLP methods it does not register itself
        mip.beSilent(True)
        mip.openMatrix(0, 1, 0, False, False, 0, 0, 0)
        self.assertEqual(mip.addVar(0, VAR_INTEGER, 1.0, 0.0, 1.0), 0)

    def test_argument_conversions(self):
        lp = zorva.CLP("conv")
        lp.openMatrix(1, 1, 1, False, False, 0, 0, 0)
        with self.assertRaises(TypeError):
            lp.addVar(0, -1, 1.0, 0.0, 1.0)        # negative type word
        with self.assertRaises(TypeError):
            lp.addCtr(0, -4, 0.0, 1.0)
        with self.assertRaises(TypeError):
            lp.addVar("a", 0, 1.0, 0.0, 1.0)
        with self.assertRaises(TypeError):
            lp.addVar(0, 0, 1.0, 0.0)              # every argument is required
        self.assertEqual(lp.addVar(0, 0, 1, 0, 1), 0)  # integers are accepted as floats


class LinearPrograms(unittest.TestCase):
    def solved(self, prep):
        lp = zorva.CLP("small")
        build(lp, SMALL_COLS, SMALL_ROWS, True, prep)
        lp.closeMatrix()
        lp.optimize(0, 0.0, None)
        return lp

    def test_values_and_shadow_prices(self):
        for prep in (False, True):
            with self.subTest(prep=prep):
                lp = self.solved(prep)
                self.assertTrue(lp.isSolution())
                self.assertFalse(lp.isInfeasible())
                self.assertFalse(lp.isUnbounded())
                lp.setSolution()
                self.assertAlmostEqual(lp.getObjVal(), 11.0, places=9)
                self.assertAlmostEqual(lp.getOptVarValue(1), 3.0, places=9)  # by handle
                self.assertAlmostEqual(lp.getOptVarValue(0), 1.0, places=9)
                if not prep:
                    self.assertAlmostEqual(lp.getShadowPrice(1), 2.0, places=9)
                    self.assertAlmostEqual(lp.getShadowPrice(0), 0.0, places=9)

    def test_bad_index_raises_index_error(self):
        lp = self.solved(False)
        with self.assertRaises(IndexError):
            lp.getOptVarValue(0)          # nothing staged yet
        lp.setSolution()
        for bad in (2, -1, 10 ** 6):
            with self.assertRaises(IndexError):
                lp.getOptVarValue(bad)
            with self.assertRaises(IndexError):
                lp.getShadowPrice(bad)
        self.assertAlmostEqual(lp.getOptVarValue(1), 3.0, places=9)

    def test_solver_exception_becomes_runtime_error(self):
        lp = self.solved(False)
        with self.assertRaises(RuntimeError) as ctx:
            lp.closeMatrix()               # closed already
        self.assertEqual(str(ctx.exception), UNKNOWN)
        with self.assertRaises(RuntimeError):
            lp.setCertificate()            # optimal: no certificate
        fresh = zorva.CLP("fresh")
        with self.assertRaises(RuntimeError):
            fresh.setSolution()            # never solved
        with self.assertRaises(RuntimeError):
            fresh.startNormCtr(0, 1, 0.0)  # no norm-cone store
        with self.assertRaises(RuntimeError):
            fresh.addNormVar(4, 0)
        # the objects stay usable
        lp.optimize(0, 0.0, None)
        lp.setSolution()
        self.assertAlmostEqual(lp.getObjVal(), 11.0, places=9)

    def test_unbounded_lp_has_no_solution_to_stage(self):
        # max x + y, x - y <= 1, x, y >= 0: unbounded
        for prep in (False, True):
            with self.subTest(prep=prep):
                lp = zorva.CLP("unbounded")
                build(lp, [(0, 0, 1.0, 0.0, VAR_INF), (1, 0, 1.0, 0.0, VAR_INF)],
                      [(0, -INF, 1.0, {0: 1.0, 1: -1.0})], True, prep)
                lp.closeMatrix()
                lp.optimize(0, 0.0, None)
                self.assertTrue(lp.isUnbounded())
                self.assertFalse(lp.isSolution())
                with self.assertRaises(RuntimeError):
                    lp.setSolution()
                with self.assertRaises(IndexError):
                    lp.getOptVarValue(0)       # nothing was staged
                self.assertTrue(lp.isUnbounded())


def certificate_failure(lp, cols, rows):
    """Reads the staged certificate of lp by the handles of cols and rows (as build takes them) and
    checks it against those rows and bounds: the weighted rows and bounds must add up to the zero
    vector and their sides, each taken on the side its multiplier's sign picks, to a negative total.
    Returns None for a valid certificate, else the reason."""
    y = [lp.getShadowPrice(r[0]) for r in rows]
    z = [lp.getOptVarValue(c[0]) for c in cols]
    scale = max([1.0] + [abs(v) for v in y + z])
    for j in range(len(cols)):
        total = z[j] + sum(y[i] * rows[i][3].get(j, 0.0) for i in range(len(rows)))
        if abs(total) > 1e-9 * scale:
            return "column %d: the weighted lines add up to %g" % (j, total)
    weighted = 0.0
    lines = [(y[i], rows[i][1], rows[i][2], INF, "row %d" % i) for i in range(len(rows))]
    lines += [(z[j], cols[j][3], cols[j][4], VAR_INF, "column %d" % j) for j in range(len(cols))]
    for mult, lo, up, absent, what in lines:
        if abs(mult) <= 1e-9:
            continue
        side = up if mult > 0 else lo
        if abs(side) >= absent:
            return what + ": the multiplier picks an absent side"
        weighted += mult * side
    if not weighted < -1e-9:
        return "the weighted sides add up to %g" % weighted
    return None


# Infeasible LPs (columns, rows as build takes them, handles reversed against the indices) whose
# contradiction preprocessing may rewrite, hide in a tightened bound or find by itself.
CERT_CASES = [
    # -2y <= 7, 3x - 3y <= 0, 3x - 5y >= 8, x, y >= 0: preprocessing rescales the last row
    ("scaled row", [(1, 0, 1.0, 0.0, VAR_INF), (0, 0, 1.0, 0.0, VAR_INF)],
     [(2, -INF, 7.0, {1: -2.0}), (1, -INF, 0.0, {0: 3.0, 1: -3.0}), (0, 8.0, INF, {0: 3.0, 1: -5.0})]),
    # x + y <= 1, x + y >= 3, x in [0, 5], y >= 0
    ("two rows", [(1, 0, 1.0, 0.0, 5.0), (0, 0, 1.0, 0.0, VAR_INF)],
     [(1, -INF, 1.0, {0: 1.0, 1: 1.0}), (0, 3.0, INF, {0: 1.0, 1: 1.0})]),
    # x >= 3 and x <= 1 as rows
    ("singleton rows", [(1, 0, 1.0, 0.0, VAR_INF), (0, 0, 1.0, 0.0, VAR_INF)],
     [(2, 3.0, INF, {0: 1.0}), (1, -INF, 1.0, {0: 1.0}), (0, -INF, 10.0, {0: 1.0, 1: 1.0})]),
    # x fixed at 2, y in [0, 2], x + y >= 5
    ("fixed column", [(1, 0, 1.0, 2.0, 2.0), (0, 0, 1.0, 0.0, 2.0)], [(0, 5.0, INF, {0: 1.0, 1: 1.0})]),
    # x free, x - y = 0, x + z >= 5, y, z in [0, 1]
    ("free column", [(2, 0, 0.0, -VAR_INF, VAR_INF), (1, 0, 1.0, 0.0, 1.0), (0, 0, 1.0, 0.0, 1.0)],
     [(1, 0.0, 0.0, {0: 1.0, 1: -1.0}), (0, 5.0, INF, {0: 1.0, 2: 1.0})]),
    # x - y >= 1, y - z >= 1, z - x >= 1
    ("chain", [(2, 0, 1.0, 0.0, VAR_INF), (1, 0, 1.0, 0.0, VAR_INF), (0, 0, 1.0, 0.0, VAR_INF)],
     [(2, 1.0, INF, {0: 1.0, 1: -1.0}), (1, 1.0, INF, {1: 1.0, 2: -1.0}), (0, 1.0, INF, {2: 1.0, 0: -1.0})]),
]


def random_lp(rng):
    """A small random LP, infeasible about half of the time, with the structure preprocessing
    reduces: fixed and free columns, singleton rows, equations and repeated scaled rows. Handles
    are the indices reversed."""
    n, m = rng.randint(2, 5), rng.randint(2, 6)
    cols = []
    for j in range(n):
        lo = rng.randint(-3, 2)
        shape = rng.random()
        if shape < 0.4:
            up = lo + rng.randint(0, 4)
        elif shape < 0.6:
            lo, up = -VAR_INF, VAR_INF
        else:
            up = VAR_INF
        cols.append((n - 1 - j, 0, float(rng.randint(-3, 3)), float(lo), float(up)))
    rows = []
    for i in range(m):
        if rows and rng.random() < 0.2:
            factor = rng.choice((2.0, -1.0, 0.5))
            coef = {j: a * factor for j, a in rows[rng.randrange(len(rows))][3].items()}
        elif rng.random() < 0.2:
            coef = {rng.randrange(n): float(rng.choice((-2, -1, 1, 3)))}
        else:
            coef = {j: float(rng.choice((-3, -2, -1, 1, 2, 4))) for j in range(n) if rng.random() < 0.6}
        side = float(rng.randint(-6, 6))
        kind = rng.random()
        if kind < 0.35:
            lhs, rhs = -INF, side
        elif kind < 0.7:
            lhs, rhs = side, INF
        elif kind < 0.85:
            lhs, rhs = side, side
        else:
            lhs, rhs = side, side + rng.randint(1, 3)
        rows.append((m - 1 - i, lhs, rhs, coef))
    return cols, rows


class InfeasibilityCertificates(unittest.TestCase):
    def certify(self, cols, rows, prep):
        """Solves the LP, expects it infeasible and returns the failure of its certificate."""
        lp = zorva.CLP("certificate")
        build(lp, cols, rows, False, prep)
        lp.closeMatrix()
        lp.optimize(0, 0.0, None)
        if not lp.isInfeasible():
            return "not infeasible"
        self.assertFalse(lp.isSolution())
        with self.assertRaises(RuntimeError):
            lp.setSolution()
        lp.setCertificate()
        return certificate_failure(lp, cols, rows)

    def test_hand_cases_prove_the_problem_as_built(self):
        for name, cols, rows in CERT_CASES:
            for prep in (False, True):
                with self.subTest(name=name, prep=prep):
                    self.assertIsNone(self.certify(cols, rows, prep))

    def test_random_infeasible_lps(self):
        # ZORVA_PY_RANDOM_CERTS sets the number of problems, for longer runs by hand.
        count = int(os.environ.get("ZORVA_PY_RANDOM_CERTS") or 150)
        rng = random.Random(7)
        infeasible = 0
        for k in range(count):
            cols, rows = random_lp(rng)
            for prep in (False, True):
                lp = zorva.CLP("random")
                build(lp, cols, rows, False, prep)
                lp.closeMatrix()
                lp.optimize(0, 0.0, None)
                if not lp.isInfeasible():
                    continue
                infeasible += 1
                lp.setCertificate()
                failure = certificate_failure(lp, cols, rows)
                self.assertIsNone(failure, "problem %d, preprocessing %s: %r %r" % (k, prep, cols, rows))
        # the sweep means something only when infeasible problems are common in it
        self.assertGreater(infeasible, count // 5)


def distance_model(obj, lo, up, a, row_lo, row_up, p, prep):
    """min t s.t. ||d|| <= t, d = x - p, x in {lo <= x <= up, row_lo <= a x <= row_up}; column
    handles are the indices: x_i = i, d_i = k + i, t = 2k."""
    k = len(p)
    cols = [(i, 0, 0.0, lo[i], up[i]) for i in range(k)]
    cols += [(k + i, 0, 0.0, -VAR_INF, VAR_INF) for i in range(k)]
    cols.append((2 * k, 0, 1.0, 0.0, VAR_INF))
    rows = [(i, -p[i], -p[i], {k + i: 1.0, i: -1.0}) for i in range(k)]
    rows += [(k + q, row_lo[q], row_up[q], {i: a[q][i] for i in range(k) if a[q][i]}) for q in range(len(a))]
    build(obj, cols, rows, False, prep, row_gen=True)
    obj.allowNormCtrs(1, k)
    pos = obj.startNormCtr(2 * k, k, 0.0)
    for i in range(k):
        pos = obj.addNormVar(pos, k + i)
    obj.closeMatrix()


class NormCones(unittest.TestCase):
    CASES = [
        # name, lo, up, rows, row sides, point, known distance
        ("half-plane", [0, 0], [VAR_INF] * 2, [[1, 1]], [2], [INF], [0, 0], math.sqrt(2)),
        ("box vertex", [2, 1], [3, 4], [], [], [], [0, 0], math.sqrt(5)),
        ("triangle edge", [0, 0], [VAR_INF] * 2, [[1, 1]], [-INF], [1], [2, 2], math.sqrt(4.5)),
        ("half-space", [-VAR_INF] * 3, [VAR_INF] * 3, [[1, 2, 2]], [6], [INF], [0, 0, 0], 2.0),
    ]

    def test_distance_to_polyhedron(self):
        for name, lo, up, a, rlo, rup, p, distance in self.CASES:
            for prep in (False, True):
                with self.subTest(name=name, prep=prep):
                    lp = zorva.CLP(name)
                    distance_model(lp, lo, up, a, rlo, rup, p, prep)
                    lp.optimize(0, 0.0, None)
                    self.assertTrue(lp.isSolution())
                    self.assertAlmostEqual(lp.getObjVal(), distance, delta=1e-6)
                    lp.setSolution()
                    k = len(p)
                    x = [lp.getOptVarValue(i) for i in range(k)]
                    self.assertAlmostEqual(dist(x, p), distance, delta=1e-6)
                    self.assertAlmostEqual(lp.getOptVarValue(2 * k), distance, delta=1e-6)
                    for i in range(k):
                        self.assertGreaterEqual(x[i], lo[i] - 1e-9)
                        self.assertLessEqual(x[i], up[i] + 1e-9)
                    for q, row in enumerate(a):
                        act = sum(c * v for c, v in zip(row, x))
                        self.assertGreaterEqual(act, rlo[q] - 1e-9)
                        self.assertLessEqual(act, rup[q] + 1e-9)

    def test_store_grows_beyond_its_capacity(self):
        # capacity for no constraint at all: both constraints make the store grow
        lp = zorva.CLP("grow")
        build(lp, [(j, 0, 0.0, -VAR_INF, VAR_INF) for j in range(4)] + [(4, 0, 1.0, 0.0, VAR_INF)],
              [(0, 3.0, 3.0, {0: 1.0}), (1, 4.0, 4.0, {1: 1.0}), (2, 1.0, 1.0, {2: 1.0, 3: -1.0})], False,
              row_gen=True)
        lp.allowNormCtrs(0, 0)
        for members in ((0, 1), (2, 3)):
            pos = lp.startNormCtr(4, len(members), 0.0)
            for j in members:
                pos = lp.addNormVar(pos, j)
        lp.closeMatrix()
        lp.optimize(0, 0.0, None)
        # t >= ||(3, 4)|| = 5 and t >= ||(x2, x2 - 1)||, smallest at x2 = 0.5: t = 5
        self.assertAlmostEqual(lp.getObjVal(), 5.0, delta=1e-6)

    def test_builder_errors(self):
        lp = zorva.CLP("errors")
        build(lp, [(j, 0, 0.0, 0.0, 1.0) for j in range(3)], [], False, row_gen=True)
        lp.allowNormCtrs(1, 2)
        for call in (lambda: lp.startNormCtr(3, 1, 0.0),    # no such column
                     lambda: lp.startNormCtr(2, -1, 0.0)):  # negative member count
            with self.assertRaises(RuntimeError):
                call()
        pos = lp.startNormCtr(2, 2, 0.0)
        for call in (lambda: lp.addNormVar(pos, 7),          # no such column
                     lambda: lp.addNormVar(pos - 1, 0),      # a header slot
                     lambda: lp.addNormVar(pos + 2, 0)):     # past the record
            with self.assertRaises(RuntimeError):
                call()
        lp.addNormVar(pos, 0)
        with self.assertRaises(RuntimeError):
            lp.closeMatrix()                               # one member slot never filled
        lp.addNormVar(pos + 1, 1)
        lp.closeMatrix()


class MixedIntegerPrograms(unittest.TestCase):
    def test_solved_by_preprocessing(self):
        # max 2 x0 + 3 x1, integer x0 in [0, 3], x1 in [1, 2], x0 + x1 <= 10: x = (3, 2)
        mip = zorva.CMIP("prep")
        build(mip, [(1, VAR_INTEGER, 2.0, 0.0, 3.0), (0, VAR_INTEGER, 3.0, 1.0, 2.0)],
              [(0, -INF, 10.0, {0: 1.0, 1: 1.0})], True)
        mip.skipSymmetrySearch()
        mip.closeMatrix()
        mip.optimize(1000, 0.0, None)
        self.assertTrue(mip.isSolution())
        self.assertTrue(mip.isSolutionOptimal())
        self.assertFalse(mip.isInfeasible())
        self.assertFalse(mip.timeLimitStop())
        mip.setSolution()
        mip.setSolution()
        self.assertAlmostEqual(mip.getObjVal(), 12.0, places=9)
        self.assertAlmostEqual(mip.getOptVarValue(1), 3.0, places=9)
        self.assertAlmostEqual(mip.getOptVarValue(0), 2.0, places=9)
        with self.assertRaises(IndexError):
            mip.getOptVarValue(2)

    def test_infeasible_mip_has_nothing_to_stage(self):
        mip = zorva.CMIP("infeasible")
        build(mip, [(0, VAR_INTEGER, 1.0, 0.0, 3.0), (1, VAR_INTEGER, 1.0, 1.0, 2.0)],
              [(0, -INF, 0.5, {0: 1.0, 1: 1.0})], True)
        mip.closeMatrix()
        mip.optimize(1000, 0.0, None)
        self.assertTrue(mip.isInfeasible())
        self.assertFalse(mip.isSolution())
        with self.assertRaises(RuntimeError):
            mip.setSolution()


class CrossedBounds(unittest.TestCase):
    """A column whose upper bound lies below its lower bound has no value: the problem is
    infeasible with and without preprocessing, as an LP and as a MIP, and no certificate is staged
    that would not prove it."""

    # min x + b, x in [0, -1] (continuous), b binary, x + b <= 7
    COLS = [(0, 0, 1.0, 0.0, -1.0), (1, VAR_INTEGER, 1.0, 0.0, 1.0)]
    ROWS = [(0, -INF, 7.0, {0: 1.0, 1: 1.0})]

    def test_lp_is_infeasible(self):
        for prep in (True, False):
            lp = zorva.CLP("crossed")
            build(lp, [(0, 0, 1.0, 0.0, -1.0), (1, 0, 1.0, 0.0, 1.0)], self.ROWS, False, prep)
            lp.closeMatrix()
            lp.optimize(0, 0.0, None)
            self.assertTrue(lp.isInfeasible(), prep)
            self.assertFalse(lp.isSolution(), prep)
            try:
                lp.setCertificate()
            except RuntimeError:
                continue  # no certificate: none is claimed
            self.assertIsNone(certificate_failure(lp, self.COLS, self.ROWS), prep)

    def test_mip_is_infeasible(self):
        for prep in (True, False):
            mip = zorva.CMIP("crossed")
            build(mip, self.COLS, self.ROWS, False, prep)
            mip.closeMatrix()
            mip.optimize(60, 0.0, None)
            self.assertTrue(mip.isInfeasible(), prep)
            self.assertFalse(mip.isSolution(), prep)
            with self.assertRaises(RuntimeError):
                mip.setSolution()


class SolvePreconditionsAndLimits(unittest.TestCase):
    def test_optimize_before_closing_raises(self):
        for cls in (zorva.CLP, zorva.CMIP):
            obj = cls("open")
            build(obj, SMALL_COLS, SMALL_ROWS, True)
            with self.assertRaises(RuntimeError) as ctx:
                obj.optimize(0, 0.0, None)
            self.assertEqual(str(ctx.exception), UNKNOWN)

    def test_limit_zero_is_never_both_optimal_and_stopped(self):
        # A limit of 0 stops the solve at once: whatever it reached, a finished search (optimal) or a
        # stopped one, never both. max 3x + 2y, x + y <= 4, x + 3y <= 9, x, y integer: the
        # relaxation's optimum (3, 1) is integral; the knapsack needs branching.
        knapsack_cols = [(j, VAR_INTEGER, c, 0.0, 3.0) for j, c in enumerate([11, 13, 17, 19, 23, 29, 31, 37])]
        knapsack_rows = [(0, -INF, 100.0, dict(enumerate([7.0, 9.0, 12.0, 14.0, 17.0, 21.0, 23.0, 27.0])))]
        integral_cols = [(h, VAR_INTEGER, c, lo, up) for (h, _, c, lo, up) in SMALL_COLS]
        for cols, rows, root_decides in ((integral_cols, SMALL_ROWS, True), (knapsack_cols, knapsack_rows, False)):
            mip = zorva.CMIP("zero")
            build(mip, cols, rows, True, prep=False)
            mip.closeMatrix()
            time.sleep(0.005)  # the limit of 0 has passed for certain
            mip.optimize(0, 0.0, None)
            self.assertFalse(mip.isSolutionOptimal() and mip.timeLimitStop())
            self.assertFalse(mip.isInfeasible())
            if root_decides and mip.isSolutionOptimal():
                self.assertAlmostEqual(mip.getObjVal(), 11.0, places=9)


class Loading(unittest.TestCase):
    def test_import_in_a_fresh_process_without_preload(self):
        env = dict(os.environ)
        # Only the runtimes of a sanitized build stay preloaded: they must come before any
        # instrumented library, which has nothing to do with how the module finds libzorva.
        runtimes = [p for p in env.pop("LD_PRELOAD", "").split(":") if re.search(r"lib(a|ub|t)san\.so", p)]
        if runtimes:
            env["LD_PRELOAD"] = ":".join(runtimes)
        env.pop("LD_LIBRARY_PATH", None)
        folder = os.path.dirname(os.path.abspath(zorva.__file__))
        env["PYTHONPATH"] = folder
        code = "import zorva; lp = zorva.CLP('x'); print(zorva.__doc__)"
        out = run([sys.executable, "-c", code], env=env, cwd="/")
        self.assertEqual(out.returncode, 0, out.stderr)
        self.assertEqual(out.stdout.strip(), "ZORVA MIP-solver")

    def test_readme_example_prints_what_it_says(self):
        # The example of the README's Python section, pasted as it stands, in a fresh process.
        readme = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "README.md")
        code = re.search(r"## Python.*?```python\n(.*?)```", read_text(readme), re.S).group(1)
        if sys.version_info[0] < 3:
            code = "from __future__ import print_function\n" + code
        env = dict(os.environ)
        env["PYTHONPATH"] = os.path.dirname(os.path.abspath(zorva.__file__))
        out = run([sys.executable, "-c", code], env=env)
        self.assertEqual(out.returncode, 0, out.stderr)
        self.assertEqual(out.stdout.split(), ["12.0", "4.0", "0.0", "3.0"])

    def test_libzorva_loaded_globally_first_does_not_interpose(self):
        # libzorva (thread cap 48) in the global scope before the module: the module keeps its
        # own core, and a solve gives the right answer.
        folder = os.path.dirname(os.path.abspath(zorva.__file__))
        code = ("import ctypes, sys; ctypes.CDLL(sys.argv[2], ctypes.RTLD_GLOBAL); "
                "sys.path.insert(0, sys.argv[1]); "
                "import test_zorva, unittest; "
                "unittest.main(module=test_zorva, argv=sys.argv[:1] + ['LinearPrograms', 'NormCones'], exit=True)")
        env = dict(os.environ)
        env["PYTHONPATH"] = os.pathsep.join([folder, os.path.dirname(os.path.abspath(__file__))])
        out = run([sys.executable, "-c", code, folder, loaded_library("libzorva.so")], env=env)
        self.assertEqual(out.returncode, 0, out.stderr)


if __name__ == "__main__":
    unittest.main()
