// The infeasibility certificate of a CLP against the problem as built (see certCheck.h).
#include "certCheck.h"

#include <string>
#include <unordered_map>

#include "lp.h"

namespace testmps {

namespace {

// Index of each handle; false when a handle is given twice.
bool indexOf(const std::vector<int>& handles, int count, std::unordered_map<int, int>& index) {
    // A non-empty list must hold at least count handles, since handles[k] is read unchecked.
    // emplace refuses a key already present, which is how a duplicate shows: {7, 3, 7} fails at k
    // = 2.
    for (int k = 0; k < count; ++k)
        if (!index.emplace(handles.empty() ? k : handles[k], k).second) return false;
    return true;
}

// Spreads the multipliers given by handle onto the lines of the problem; every line exactly once.
bool byLine(int count, const int* hd, const double* mult, const std::unordered_map<int, int>& index, int lines,
            std::vector<double>& out, const char* what, std::string& why) {
    // With the counts equal, refusing unknown and repeated handles below is enough to prove that
    // no line is left out, so no final pass over seen is needed.
    if (count != lines) {
        why = std::string("the certificate has ") + std::to_string(count) + " " + what + " multipliers, the problem " +
              std::to_string(lines) + " " + what + "s";
        return false;
    }
    out.assign(static_cast<size_t>(lines), 0.0);
    std::vector<char> seen(static_cast<size_t>(lines), 0);
    for (int k = 0; k < count; ++k) {
        const auto it = index.find(hd[k]);
        if (it == index.end() || seen[it->second]) {
            why = std::string("the certificate names ") + what + " handle " + std::to_string(hd[k]) +
                  (it == index.end() ? ", which the problem does not have" : " twice");
            return false;
        }
        seen[it->second] = 1;
        out[it->second] = mult[k];
    }
    return true;
}

} // namespace

Farkas checkLpCertificate(CLP& lp, const Problem& p, double tol, const std::vector<int>& rowHandle,
                          const std::vector<int>& colHandle) {
    Farkas f;
    std::unordered_map<int, int> rowOf, colOf;
    if (!indexOf(rowHandle, p.rows(), rowOf) || !indexOf(colHandle, p.cols(), colOf)) {
        f.why = "the test gave a handle twice";
        return f;
    }
    int m = 0, n = 0;
    int* rowHd = nullptr;
    int* colHd = nullptr;
    double* y = nullptr;
    double* z = nullptr;
    if (!lp.whyLpInfeasible(m, rowHd, y, n, colHd, z)) {
        f.why = "no certificate";
        return f;
    }
    std::vector<double> yv, zv;
    // The rows go first and || stops at the first failure, so a column message cannot overwrite
    // the row message in why.
    if (!byLine(m, rowHd, y, rowOf, p.rows(), yv, "row", f.why) ||
        !byLine(n, colHd, z, colOf, p.cols(), zv, "column", f.why))
        return f;
    // Only here are the multipliers' values judged; byLine matches handles alone.
    return checkInfeasibility(p, yv, zv, tol);
}

} // namespace testmps
