"""Run by install_check.cmake under each interpreter a module was built for, with the installed
site-packages folder of that interpreter alone on the module path: imports zorva, checks that the
module and the libzorva it loaded both come from the installed tree under the prefix given as the
argument, and solves a small LP (max x + 2y, x + y <= 4, 0 <= x, y <= 3: optimum 7 at (1, 3)).
Exits with a message on the first failure."""
import os
import sys

import zorva


def mapped_library(stem):
    with open("/proc/self/maps") as maps:
        for line in maps:
            fields = line.split(None, 5)
            if len(fields) == 6 and fields[5].strip().rsplit("/", 1)[-1].startswith(stem):
                return fields[5].strip()
    return None


prefix = os.path.realpath(sys.argv[1])
site = os.path.join(prefix, "lib", "python%d.%d" % sys.version_info[:2], "site-packages")
module = os.path.realpath(zorva.__file__)
if os.path.dirname(module) != site:
    sys.exit("zorva imported from %s, not from %s" % (module, site))
library = mapped_library("libzorva.so")
if library is None or not os.path.realpath(library).startswith(prefix + os.sep):
    sys.exit("libzorva loaded from %s, not from %s" % (library, prefix))

lp = zorva.CLP("installed")
lp.beSilent(True)
lp.setObjSense(True)
lp.openMatrix(1, 2, 2, False, False, 0, 0, 0)
lp.addVar(0, 0, 1.0, 0.0, 3.0)
lp.addVar(1, 0, 2.0, 0.0, 3.0)
lp.addCtr(0, 0, -1e20, 4.0)
lp.addEntry(1.0, 0, 0)
lp.addEntry(1.0, 0, 1)
lp.closeMatrix()
lp.optimize(0, 0.0, None)
lp.setSolution()
found = (lp.getObjVal(), lp.getOptVarValue(0), lp.getOptVarValue(1))
if max(abs(a - b) for a, b in zip(found, (7.0, 1.0, 3.0))) > 1e-9:
    sys.exit("the installed module solves to %r, not (7, 1, 3)" % (found,))
sys.stdout.write("%s and %s: optimum %g\n" % (module, os.path.realpath(library), found[0]))
