// Text output of an LP: the solution file, the infeasibility and unboundedness certificates, the
// row, constraint and column printers for inspection, and the matrix file. Values are written in
// user units and in the user's objective sense; the solution file and the certificates never write a
// zero as -0.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iomanip>
#include <iostream>
#include <vector>

#include "lp.h"
#include "misc.h"

namespace {

// Entries per printed line of the certificate and row printers: a line ends after the 9th, 19th,
// 29th ... entry; of the matrix file: after every 5th.
constexpr int ENTRIES_PER_LINE = 10;
constexpr int MATRIX_TERMS_PER_LINE = 5;
constexpr double SIGN_TOL = 1e-12;  // a coefficient above it prints with " + "
constexpr double NO_VALUE = 1e20;   // removed columns at or above it have no value to print
constexpr int SOLUTION_PRECISION = 10;

// Writes a name; a missing name marks the stream failed, as writing a null text would.
void putName(std::ostream& out, const char* name) {
    // Once badbit is set, every later insertion into the stream does nothing until the state is
    // cleared, so the output ends at the missing name.
    if (name == nullptr) out.setstate(std::ios::badbit);
    else out << name;
}

// index is 0-based: the 9th entry has index 8
bool endsPrintLine(int index) { return index % ENTRIES_PER_LINE == ENTRIES_PER_LINE - 2; }

} // namespace

// Writes one of three results to the same file name: the optimal solution, an infeasibility
// certificate or an unboundedness ray. When there is no solution and no certificate either, it
// returns without creating or truncating a file.
void CLP::printSolution(const char* fileName) {
    // the problem name holds at most 31 characters, so the default name always fits
    char name[NAME_BUF_LEN];
    if (fileName == nullptr) {
        std::snprintf(name, sizeof name, "%s.sol", m_cpProblemName);
        fileName = name;
    }
    if (!isSolution()) {
        int m = 0, n = 0;
        int* rowHd = nullptr;
        int* colHd = nullptr;
        double* y = nullptr;
        double* z = nullptr;
        // The call to whyLpInfeasible is a probe: showWhyLpInfeasible throws when there is no
        // certificate, so it is entered only after the probe has succeeded. It then fetches the
        // certificate again for itself.
        if (isLpInfeasible() && whyLpInfeasible(m, rowHd, y, n, colHd, z)) showWhyLpInfeasible(fileName);
        else if (isLpUnbounded() && m_iCertLine >= 0 && m_iCertLine < m_iColNum) showWhyLpUnbounded(fileName);
        return;
    }
    std::ofstream out(fileName, std::ios::out | std::ios::trunc);
    if (!out) throw new CFileException("CLP::printSolution", fileName);
    out << std::left << std::setprecision(SOLUTION_PRECISION);
    // Reduced costs and shadow prices are held for a maximised objective, so a minimisation flips
    // their sign: 2.5 is written as -2.5. Zero skips the negation, which would turn it into -0.
    auto userSense = [this](double v) { return MISC::shownValue((m_bMaximize || v == 0.0) ? v : -v); };
    const auto shown = [](double v) { return MISC::shownValue(v); };
    char buf[NAME_BUF_LEN];

    out << "Objective Value: " << shown(getObjVal()) << std::endl;
    out << "Variables/Columns:\n";
    out << std::setw(16) << "Name" << std::setw(24) << "Value" << std::setw(24) << "Reduced Cost\n" << std::endl;
    const int n = m_iColNum;
    // x starts out on the shared work array m_pdAuxBuf, and its values are read until the last
    // column is printed, so nothing called in between may use that array for something else.
    double* x = m_pdAuxBuf;
    int* hd = m_piVarHd;
    // The first n positions are the columns of the current LP; positions n to total - 1 are the
    // removed columns, which the second loop prints.
    const int total = getSolution(x, hd);
    // The reduced costs of the removed columns are known when the duals of the caller's whole
    // problem are (a preprocessed optimum); otherwise they are printed as 0.
    const bool full = hasFullDuals();
    // x and d are read side by side in the loops below, so m_pdUd serves as the buffer only when
    // it is not the array x already occupies. In the other cases d goes in as null and is read
    // only after the call.
    double* d = !full && m_pdUd != nullptr && m_pdUd != x ? m_pdUd : nullptr;
    int* dh = m_piVarHd;
    getReducedCosts(d, dh);
    for (int j = 0; j < n; ++j) {
        // setw holds for the next insertion only, so it is repeated before each field; a name
        // longer than 16 characters is written whole and pushes the rest of its line to the right.
        out << std::setw(16);
        putName(out, getVarName(m_piVarHd[j], buf));
        out << std::setw(24) << shown(x[j]) << std::setw(24) << userSense(d[j]) << std::endl;
    }
    for (int j = n; j < total; ++j) {
        // The negated comparison also skips a NaN, which a plain test for x[j] >= NO_VALUE would
        // let through.
        if (!(x[j] < NO_VALUE)) continue;
        out << std::setw(16);
        putName(out, getVarName(m_piVarHd[j], buf));
        out << std::setw(24) << shown(x[j]) << std::setw(24);
        // d is read beyond position n - 1 only when full is set; without the full duals those
        // positions hold no reduced costs.
        if (full) out << userSense(d[j]);
        else out << 0;
        out << std::endl;
    }
    out << "\nShadow prices:\n"
        << "Constraints/Rows:\n";
    out << std::setw(16) << "Name" << std::setw(24) << "Shadow Price" << std::endl;
    double* y = nullptr;
    int* yh = nullptr;
    const int m = getShadowPrices(y, yh);
    for (int i = 0; i < m; ++i) {
        out << std::setw(8);
        putName(out, getCtrName(yh[i], buf));
        out << std::setw(24) << userSense(y[i]) << std::endl;
    }
    out.close();
}

// The certificate is fetched before the file is opened, so a call without one throws and leaves an
// existing file of that name untouched.
void CLP::showWhyLpInfeasible(const char* fileName) {
    int m = 0, n = 0;
    int* rowHd = nullptr;
    int* colHd = nullptr;
    double* y = nullptr;
    double* z = nullptr;
    if (!whyLpInfeasible(m, rowHd, y, n, colHd, z))
        throw new CDataException("CLP::showWhyLpInfeasible: the last solve left no infeasibility certificate");
    std::ofstream out(fileName, std::ios::out | std::ios::trunc);
    if (!out) throw new CFileException("CLP::showWhyLpInfeasible", fileName);
    showWhyLpInfeasible(out);
    out.close();
}

namespace {

// The lines a certificate weighs, in user units: those of the problem the caller built when the
// LP keeps it (the certificate then covers that problem), else those of the problem solved.
class CertificateLines {
public:
    // Turns the column-wise matrix into row lists by a counting sort, in time linear in the
    // entries. Row i ends up in positions m_rowStart[i] to m_rowStart[i + 1] - 1, with its columns
    // in increasing order because the columns are visited in that order.
    explicit CertificateLines(const CLP& lp) : m_lp(lp), m_kept(lp.m_pOrigLP.get()) {
        if (m_kept == nullptr) return;
        // The kept matrix is stored by columns; the rows are printed from lists built here.
        const int m = m_kept->m_iRowNum, n = m_kept->m_iColNum;
        m_rowStart.assign(static_cast<size_t>(m) + 1, 0);
        // Each count goes one slot above its row, so that the running sum below gives the starts
        // directly. For entries in rows 1, 0, 1 the array becomes 0, 1, 2 and then 0, 1, 3: row 0
        // starts at 0, row 1 at 1, and the last element is the number of entries.
        for (int r : m_kept->m_viRow) ++m_rowStart[static_cast<size_t>(r) + 1];
        for (int i = 0; i < m; ++i) m_rowStart[i + 1] += m_rowStart[i];
        m_rowCol.resize(m_kept->m_viRow.size());
        m_rowVal.resize(m_kept->m_viRow.size());
        // The fill advances a copy of the starts, because m_rowStart itself must stay intact for
        // forEntry.
        std::vector<int> next(m_rowStart.begin(), m_rowStart.end() - 1);
        for (int j = 0; j < n; ++j) {
            for (int t = m_kept->m_viColStart[j]; t < m_kept->m_viColStart[j + 1]; ++t) {
                const int pos = next[m_kept->m_viRow[t]]++;
                m_rowCol[pos] = j;
                m_rowVal[pos] = m_kept->m_vdVal[t];
            }
        }
    }
    double lhs(int i) const { return m_kept != nullptr ? m_kept->m_vdLhs[i] : m_lp.getLHS(i); }
    double rhs(int i) const { return m_kept != nullptr ? m_kept->m_vdRhs[i] : m_lp.getRHS(i); }
    double lower(int j) const { return m_kept != nullptr ? m_kept->m_vdLo[j] : m_lp.getVarLoBound(j); }
    double upper(int j) const { return m_kept != nullptr ? m_kept->m_vdUp[j] : m_lp.getVarUpBound(j); }
    // Calls f(column, coefficient) for the entries of row i in list order.
    template <class F> void forEntry(int i, F&& f) const {
        if (m_kept != nullptr) {
            for (int t = m_rowStart[i]; t < m_rowStart[i + 1]; ++t) f(m_rowCol[t], m_rowVal[t]);
            return;
        }
        // The row list ends at the first negative link, so an empty row makes no call of f.
        for (int e = m_lp.m_piRowFirst[i]; e >= 0; e = m_lp.m_piRowNext[e]) {
            const int j = m_lp.m_piEntryCol[e];
            // A stored entry is the user's value times 2^(row exponent + column exponent), so both
            // exponents are taken off: a stored 12 with exponents 1 and 1 gives 12 * 2^-2 = 3.
            f(j, std::ldexp(m_lp.m_pdEntryVal[e], -m_lp.m_pcRowScale[i] - m_lp.m_pcColScale[j]));
        }
    }

private:
    const CLP& m_lp;
    // Not owned: it points into the LP, which must outlive this object and keep its original
    // problem unchanged meanwhile. Null selects the data of the LP itself in every accessor.
    const COriginalLP* m_kept;
    std::vector<int> m_rowStart, m_rowCol;
    std::vector<double> m_rowVal;
};

} // namespace

// Writes the weighted sum of rows and bounds whose left sides cancel to 0 and whose right sides
// add up to total; a negative total is the contradiction. For x + y <= 1 with x >= 1 and y >= 1,
// the weights 1, -1, -1 give 1 - 1 - 1 = -1, hence 0 <= -1.
void CLP::showWhyLpInfeasible(std::ostream& out) {
    int m = 0, n = 0;
    int* rowHd = nullptr;
    int* colHd = nullptr;
    double* y = nullptr;
    double* z = nullptr;
    if (!whyLpInfeasible(m, rowHd, y, n, colHd, z))
        throw new CDataException("CLP::showWhyLpInfeasible: the last solve left no infeasibility certificate");
    const CertificateLines lines(*this);
    char buf[NAME_BUF_LEN];
    out << "Constraints are conradictory!\nInfeasibility Certificate:\n";
    double total = 0.0;
    // Shared by the row loop and the bound loop, so that the separator stands between any two
    // terms, also between the last row and the first bound.
    bool any = false;
    for (int i = 0; i < m; ++i) {
        const double yi = y[i];
        // A weight within the tolerance is left out of the text and of total alike, so the printed
        // sum matches the printed terms.
        if (std::fabs(yi) <= m_dShadowPriceTol) continue;
        if (any) out << " + \n";
        any = true;
        putName(out, getCtrName(rowHd[i], buf));
        out << ": " << yi << " * (";
        // The sign of the weight picks the side: multiplying lhs <= row by a negative number turns
        // it into an upper limit yi * lhs, while a positive weight uses row <= rhs. Both kinds can
        // then be added up in total.
        if (yi < -m_dShadowPriceTol) {
            const double lhs = lines.lhs(i);
            out << MISC::shownValue(lhs) << " <= ";
            total += yi * lhs;
        }
        int written = 0;
        lines.forEntry(i, [&](int j, double v) {
            // The first coefficient carries its own sign, later ones a separated sign and their
            // magnitude: -2 and 3 give "-2*a + 3*b".
            if (written == 0) out << v;
            else out << (v > SIGN_TOL ? " + " : " - ") << std::fabs(v);
            out << "*";
            putName(out, getVarName(colHd[j], buf));
            if (endsPrintLine(written)) out << "\n";
            ++written;
        });
        if (yi > m_dShadowPriceTol) {
            const double rhs = lines.rhs(i);
            out << " <= " << MISC::shownValue(rhs);
            total += yi * rhs;
        }
        out << ")";
    }
    for (int j = 0; j < n; ++j) {
        const double zj = z[j];
        if (std::fabs(zj) <= m_dRedCostTol) continue;
        if (any) out << " + \n";
        any = true;
        out << zj << " * (";
        // Bounds follow the same sign rule as rows: a negative weight takes the lower bound, a
        // positive one the upper bound, and the weight times that bound goes into total.
        if (zj < -m_dRedCostTol) {
            const double lo = lines.lower(j);
            out << MISC::shownValue(lo) << " <= ";
            total += zj * lo;
        }
        putName(out, getVarName(colHd[j], buf));
        if (zj > m_dRedCostTol) {
            const double up = lines.upper(j);
            out << " <= " << MISC::shownValue(up);
            total += zj * up;
        }
        out << ")";
    }
    out << " =\n0 <= " << MISC::shownValue(total) << std::endl;
}

// Writes for each variable its value at a point X and its component in the direction R, so the
// points of the ray are X + t R with t >= 0. As for infeasibility, a missing certificate throws
// before the file is touched.
void CLP::showWhyLpUnbounded(const char* fileName) {
    int n = 0;
    double* x = nullptr;
    double* ray = nullptr;
    int* hd = nullptr;
    if (!whyLpUnbounded(n, x, ray, hd))
        throw new CDataException("CLP::showWhyLpUnbounded: the last solve left no unboundedness certificate");
    std::ofstream out(fileName, std::ios::out | std::ios::trunc);
    if (!out) throw new CFileException("CLP::showWhyLpUnbounded", fileName);
    char buf[NAME_BUF_LEN];
    out << "Objective is unbonded along the Ray (Variable name: (X,R)):\n";
    for (int j = 0; j < n; ++j) {
        putName(out, getVarName(hd[j], buf));
        out << ": (" << MISC::shownValue(x[j]) << "," << MISC::shownValue(ray[j]) << ")\n";
    }
    out.close();
}

// ---------------------------------------------------------------------------------------------
// Printers for inspection (standard output, in the stream's current format)
// ---------------------------------------------------------------------------------------------

namespace {

// Internal value of column j from the basis: its basic value or the bound it is held at.
double columnValue(const CLP& lp, int j) {
    // A state of SHIFT or more marks a basic column and encodes its position: SHIFT + 3 reads
    // m_pdBasicVal[3]. Below that, 1 or more means held at the upper bound, anything less at the
    // lower bound. The result is in scaled units.
    const int s = lp.m_piColState[j];
    if (s >= CLP::SHIFT) return lp.m_pdBasicVal[s - CLP::SHIFT];
    return s >= 1 ? lp.m_pdVarBd[2 * j + 1] : lp.m_pdVarBd[2 * j];
}

} // namespace

void CLP::printRow(int i, bool scaled, bool withValues) {
    requireRow(i, "CLP::printRow");
    std::ostream& out = std::cout;
    // A request for values is dropped silently unless the LP is in the solved state and both
    // arrays columnValue reads exist.
    const bool values = withValues && (m_uState & STATE_SOLVED) && m_pdBasicVal != nullptr && m_piColState != nullptr;
    const int e = scaled ? 0 : -m_pcRowScale[i];
    const unsigned int type = m_puCtrType[i];
    // An equation shows its single side after the entries, so its left side is not printed here
    // even when the flag is set.
    if (!(type & CTR_EQUATION) && (type & CTR_HAS_LHS)) out << std::ldexp(m_pdCtrSide[2 * i], e) << " <= ";
    int written = 0;
    for (int k = m_piRowFirst[i]; k >= 0; k = m_piRowNext[k]) {
        const int j = m_piEntryCol[k];
        const double v = m_pdEntryVal[k];
        const int c = scaled ? 0 : -m_pcColScale[j];
        out << (v > 0 ? " + " : " - ") << std::ldexp(std::fabs(v), e + c);
        if (values) out << "*[";
        // The binary test comes first, since a binary column that also carries VAR_INTEGER would
        // otherwise be labelled y.
        if (isVarBinary(j)) out << "x(";
        else if (m_puVarType[j] & VAR_INTEGER) out << "y(";
        else out << "z(";
        out << j << ")";
        // Values scale opposite to coefficients, so the column exponent is added back here: with
        // exponent 2 an internal 3 prints as 12. With scaled set, c is 0 and the internal value
        // appears as it is.
        if (values) out << "=" << std::ldexp(columnValue(*this, j), -c) << "]";
        if (endsPrintLine(written)) out << "\n";
        ++written;
    }
    if (type & CTR_EQUATION) out << " == " << std::ldexp(m_pdCtrSide[2 * i + 1], e);
    else if (type & CTR_HAS_RHS) out << " <= " << std::ldexp(m_pdCtrSide[2 * i + 1], e);
    out << std::endl;
}

// Prints a line given by the caller, with its coefficients and side exactly as passed; the LP
// supplies only the column types for the labels.
void CLP::printCtr(int nz, const double* val, const int* col, double side, bool le) {
    // The whole line is checked before anything is written.
    requireLineCount(nz, val, col, "CLP::printCtr");
    for (int k = 0; k < nz; ++k) requireColumn(col[k], "CLP::printCtr");
    std::ostream& out = std::cout;
    for (int k = 0; k < nz; ++k) {
        const int j = col[k];
        if (val[k] > 0) out << "+" << val[k];
        else out << "-" << std::fabs(val[k]);
        if (m_puVarType[j] & VAR_INTEGER) out << (isVarBinary(j) ? "x(" : "y(");
        else out << "z(";
        out << j << ")";
    }
    out << (le ? "<=" : ">=") << side << std::endl;
}

// Prints the column as stored, so cost, bounds and entries are in scaled units; entries appear as
// (row, value) pairs.
void CLP::printColumn(int j) {
    requireColumn(j, "CLP::printColumn");
    std::ostream& out = std::cout;
    out << "cost=" << m_pdCost[j] << ", d1=" << m_pdVarBd[2 * j] << ", d2=" << m_pdVarBd[2 * j + 1] << " :\n";
    int written = 0;
    for (int k = m_piColFirst[j]; k >= 0; k = m_piColNext[k]) {
        out << "(" << m_piEntryRow[k] << "," << m_pdEntryVal[k] << ") ";
        if (endsPrintLine(written)) out << "\n";
        ++written;
    }
    out << std::endl;
}

void CLP::printMatrix(const char* fileName, bool scaled) {
    std::ofstream out(fileName, std::ios::out | std::ios::trunc);
    if (!out) throw new CFileException("CMIP::printMatrix", fileName);
    char buf[NAME_BUF_LEN];
    // Binary and integer columns get a prefix, continuous ones the bare name. The name is looked
    // up by the handle in m_piVarHd, not by the column's position.
    auto label = [&](int j) {
        if (isVarBinary(j)) out << "b_";
        else if (m_puVarType[j] & VAR_INTEGER) out << "i_";
        putName(out, getVarName(m_piVarHd[j], buf));
    };
    const int m = m_iRowNum, n = m_iColNum;
    out << "#Rows=" << m << ", #Cols=" << n << ", #NonZero=" << m_iEntryNum << std::endl;

    int terms = 0;
    for (int j = 0; j < n; ++j) {
        // The tolerance applies to the stored, scaled cost, whichever units are printed.
        if (std::fabs(m_pdCost[j]) <= m_dZeroTol) continue;
        double c = m_pdCost[j];
        // Undoes the scaling as unscaleMatrix does: a stored cost of 6 with column exponent 1,
        // objective exponent 1 and multiplier 2 gives 6 * 2^-2 * 2 = 3. A minimisation then prints
        // it as -3, since costs are stored for maximisation.
        if (!scaled) c = std::ldexp(c, -m_pcColScale[j] - m_iObjScaleExp) * m_dObjMult;
        if (!m_bMaximize) c = -c;
        out << (c > 0 ? "+" : "-") << std::fabs(c) << "*";
        label(j);
        if (++terms % MATRIX_TERMS_PER_LINE == 0) out << std::endl;
    }
    out << (m_bMaximize ? " -> max" : " -> min");

    out << "\n\nRows:\n";
    for (int i = 0; i < m; ++i) {
        const int r = scaled ? 0 : -m_pcRowScale[i];
        const unsigned int type = m_puCtrType[i];
        out << i << ", name=";
        putName(out, getCtrName(m_piCtrHd[i], buf));
        out << ", hd=" << m_piCtrHd[i] << ": ===============\n";
        if (!(type & CTR_EQUATION) && (type & CTR_HAS_LHS)) out << std::ldexp(m_pdCtrSide[2 * i], r) << " < ";
        int written = 0;
        for (int k = m_piRowFirst[i]; k >= 0; k = m_piRowNext[k]) {
            const int j = m_piEntryCol[k];
            // The row exponent is already negated in r, so subtracting the column exponent takes
            // off both.
            const double v = std::ldexp(m_pdEntryVal[k], scaled ? 0 : r - m_pcColScale[j]);
            out << (v > 0 ? "+" : "-") << std::fabs(v) << "*";
            label(j);
            if (++written % MATRIX_TERMS_PER_LINE == 0) out << std::endl;
        }
        if (type & CTR_HAS_RHS) out << ((type & CTR_EQUATION) ? " = " : " < ") << std::ldexp(m_pdCtrSide[2 * i + 1], r);
        out << std::endl;
    }

    out << "\nVariables:\n";
    for (int j = 0; j < n; ++j) {
        // Bounds are stored times 2^-s for column exponent s, so unlike entries they are restored
        // with the positive exponent: a stored 0.5 with exponent 3 prints as 4.
        const int c = scaled ? 0 : m_pcColScale[j];
        const unsigned int type = m_puVarType[j];
        // The flags decide whether a bound is printed, so a free variable shows only its name and
        // handle.
        if (type & VAR_HAS_LB) out << std::ldexp(m_pdVarBd[2 * j], c) << " < ";
        label(j);
        out << " {" << m_piVarHd[j] << "}";
        if (type & VAR_HAS_UB) out << " < " << std::ldexp(m_pdVarBd[2 * j + 1], c);
        out << std::endl;
    }
    out.close();
}
