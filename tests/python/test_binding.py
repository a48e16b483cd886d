"""Tests of what the module zorva registers and how its methods take their arguments. Every build
of the module must pass them alike: the pybind11 builds (Python 3) and the build on the
interpreter's C interface (Python 2.7); ctest runs them under each interpreter against its own
module."""
import gc
import sys
import unittest
import weakref

import pycompat  # noqa: F401  (subTest under Python 2.7)
import zorva

CLP_METHODS = ["openMatrix", "closeMatrix", "addVar", "addCtr", "addEntry", "setObjCoeff", "setObjSense",
               "beSilent", "preprocOff", "optimize", "isSolution", "isInfeasible", "isUnbounded", "getStatus",
               "setSolution", "setCertificate", "getObjVal", "getOptVarValue", "getShadowPrice", "allowNormCtrs", "startNormCtr",
               "addNormVar"]
CMIP_METHODS = ["skipSymmetrySearch", "openMatrix", "closeMatrix", "optimize", "isSolution", "isSolutionOptimal",
                "isInfeasible", "timeLimitStop", "getStatus", "getObjVal", "setSolution", "getOptVarValue", "setVarPriority",
                "setAutoCutPattern", "changeObjBound", "isObjBoundUnbeaten"]

INCOMPATIBLE = "(): incompatible function arguments. The following argument types are supported:\n    1. "


class Index(object):
    """An integer by __index__ alone."""
    def __index__(self):
        return 2


class Real(object):
    """A number by __float__ alone."""
    def __float__(self):
        return 0.5


try:
    LONG = long  # noqa: F821  (Python 2's long integers)
except NameError:
    LONG = int


class Registration(unittest.TestCase):
    def test_each_class_defines_the_methods_of_its_list_in_order(self):
        for cls, names in ((zorva.CLP, CLP_METHODS), (zorva.CMIP, CMIP_METHODS)):
            own = [k for k in vars(cls) if not k.startswith("__")]
            if sys.version_info >= (3, 6):
                self.assertEqual(own, names)        # a class's dict keeps the order of registration
            else:
                self.assertEqual(sorted(own), sorted(names))
        self.assertTrue(issubclass(zorva.CMIP, zorva.CLP))
        self.assertEqual(zorva.CLP.__module__, "zorva")
        self.assertEqual(zorva.CMIP.__name__, "CMIP")
        mip = zorva.CMIP(None)
        for name in set(CLP_METHODS) - set(CMIP_METHODS):
            self.assertTrue(callable(getattr(mip, name)), name)   # inherited from CLP

    def test_doc_of_a_method_is_its_signature(self):
        cases = [
            (zorva.CLP.openMatrix, "openMatrix(self: zorva.CLP, arg0: int, arg1: int, arg2: int, arg3: bool, "
                                   "arg4: bool, arg5: int, arg6: int, arg7: int) -> None\n"),
            (zorva.CLP.addVar, "addVar(self: zorva.CLP, arg0: int, arg1: int, arg2: float, arg3: float, "
                               "arg4: float) -> int\n"),
            (zorva.CLP.optimize, "optimize(self: zorva.CLP, arg0: int, arg1: float, arg2: str) -> None\n"),
            (zorva.CLP.isSolution, "isSolution(self: zorva.CLP) -> bool\n"),
            (zorva.CLP.getShadowPrice, "getShadowPrice(self: zorva.CLP, arg0: int) -> float\n"),
            (zorva.CMIP.getObjVal, "getObjVal(self: zorva.CMIP) -> float\n"),
            # a reader shared by both classes names the class it reads
            (zorva.CMIP.getOptVarValue, "getOptVarValue(self: zorva.CLP, arg0: int) -> float\n"),
        ]
        for method, doc in cases:
            with self.subTest(doc=doc):
                self.assertEqual(method.__doc__, doc)


class Arguments(unittest.TestCase):
    def open_lp(self):
        lp = zorva.CLP("args")
        lp.beSilent(True)
        lp.openMatrix(1, 40, 1, False, False, 0, 0, 0)
        return lp

    def test_conversions_accept_and_refuse_as_pybind11_does(self):
        # (what is given, the arguments of addVar, whether they are accepted); the accepted calls
        # add columns with distinct handles, the others raise TypeError
        cases = [
            ("int handle", (3, 0, 1.0, 0.0, 1.0), True),
            ("bool handle", (True, 0, 1.0, 0.0, 1.0), True),
            ("__index__ handle", (Index(), 0, 1.0, 0.0, 1.0), True),
            ("long handle", (LONG(4), 0, 1.0, 0.0, 1.0), True),
            ("float handle", (5.0, 0, 1.0, 0.0, 1.0), False),
            ("str handle", ("5", 0, 1.0, 0.0, 1.0), False),
            ("None handle", (None, 0, 1.0, 0.0, 1.0), False),
            ("handle beyond int", (2 ** 40, 0, 1.0, 0.0, 1.0), False),
            ("negative type word", (6, -1, 1.0, 0.0, 1.0), False),
            ("type word beyond unsigned int", (6, 2 ** 33, 1.0, 0.0, 1.0), False),
            ("float type word", (6, 0.0, 1.0, 0.0, 1.0), False),
            ("int cost", (7, 0, 2, 0, 1), True),
            ("bool cost", (8, 0, True, 0.0, 1.0), True),
            ("__float__ cost", (9, 0, Real(), 0.0, 1.0), True),
            ("str cost", (10, 0, "1", 0.0, 1.0), False),
            ("None bound", (10, 0, 1.0, None, 1.0), False),
            ("too few", (10, 0, 1.0, 0.0), False),
            ("too many", (10, 0, 1.0, 0.0, 1.0, 1.0), False),
        ]
        lp = self.open_lp()
        columns = 0
        for name, args, accepted in cases:
            with self.subTest(case=name):
                if accepted:
                    self.assertEqual(lp.addVar(*args), columns)    # the new column's index
                    columns += 1
                else:
                    with self.assertRaises(TypeError) as ctx:
                        lp.addVar(*args)
                    self.assertTrue(str(ctx.exception).startswith("addVar" + INCOMPATIBLE), str(ctx.exception))

    def test_bool_and_str_parameters(self):
        lp = zorva.CLP("flags")
        for value in (True, False, 0, 1, None, 2.5):
            with self.subTest(value=value):
                lp.beSilent(value)               # truth of a number, None as False
        for value in ("yes", [], object()):
            with self.subTest(value=value):
                self.assertRaises(TypeError, lp.beSilent, value)
        for name in ("plain", u"unicode \u00e9", b"bytes", bytearray(b"array"), None):
            with self.subTest(name=name):
                zorva.CMIP(name)
        for bad in (5, 1.0, ["a"]):
            with self.subTest(name=bad):
                self.assertRaises(TypeError, zorva.CLP, bad)

    def test_type_error_texts(self):
        lp = zorva.CLP("texts")
        with self.assertRaises(TypeError) as ctx:
            lp.setObjSense(True, handle=1)
        text = str(ctx.exception)
        self.assertTrue(text.startswith("setObjSense" + INCOMPATIBLE + "(self: zorva.CLP, arg0: bool) -> None\n\n"
                                        "Invoked with: <zorva.CLP object at "), text)
        self.assertTrue(text.endswith(">, True; kwargs: handle=1"), text)
        with self.assertRaises(TypeError) as ctx:
            zorva.CMIP(5)
        self.assertEqual(str(ctx.exception), "__init__(): incompatible constructor arguments. The following argument "
                                             "types are supported:\n    1. zorva.CMIP(arg0: str)\n\nInvoked with: 5")

    def test_a_method_of_cmip_refuses_a_clp(self):
        lp = zorva.CLP("plain")
        self.assertRaises(TypeError, zorva.CMIP.setSolution, lp)
        self.assertRaises(TypeError, zorva.CMIP.skipSymmetrySearch, lp)


class Objects(unittest.TestCase):
    def test_subclass_of_cmip_holds_a_mip(self):
        class Named(zorva.CMIP):
            def __init__(self):
                zorva.CMIP.__init__(self, "named")

        mip = Named()
        mip.beSilent(True)
        mip.skipSymmetrySearch()
        mip.setObjSense(True)
        mip.openMatrix(1, 2, 2, False, False, 0, 0, 0)
        mip.addVar(0, 0x1000, 1.0, 0.0, 3.0)
        mip.addVar(1, 0x1000, 1.0, 0.0, 3.0)
        mip.addCtr(0, 0, -1e20, 2.5)
        mip.addEntry(1.0, 0, 0)
        mip.addEntry(1.0, 0, 1)
        mip.closeMatrix()
        mip.optimize(1000, 0.0, None)
        self.assertTrue(mip.isSolutionOptimal())
        mip.setSolution()
        self.assertAlmostEqual(mip.getObjVal(), 2.0, places=9)

    def test_subclass_that_skips_init_raises_type_error(self):
        class Unready(zorva.CLP):
            def __init__(self):
                pass

        with self.assertRaises(TypeError):
            Unready().beSilent(True)

    def test_objects_are_freed_and_weakly_referable(self):
        lp = zorva.CLP("weak")
        ref = weakref.ref(lp)
        self.assertIs(ref(), lp)
        del lp
        gc.collect()
        self.assertIsNone(ref())
        for k in range(200):
            obj = (zorva.CLP if k % 2 else zorva.CMIP)("many")
            obj.openMatrix(1, 1, 1, False, False, 0, 0, 0)


if __name__ == "__main__":
    unittest.main()
