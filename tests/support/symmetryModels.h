// Symmetric MIP models shared by the symmetry tests and the symmetry benchmark, and a CMIP that
// runs the symmetry steps inside preparation the way MIP preprocessing runs them.
//
// Every builder returns a testmip::Problem (minimisation unless said otherwise); the comments give
// the group of each model and its answer where it is known by hand.
#ifndef ZORVA_TEST_SYMMETRY_MODELS_H
#define ZORVA_TEST_SYMMETRY_MODELS_H

#include <random>
#include <string>
#include <vector>

#include "cmip.h"
#include "mipProblem.h"

namespace testmip {

// A binary column, a general integer column in [lo, up], and a row lhs <= sum val * x[col] <= rhs.
Col binaryCol(double cost = 0.0);
Col integerCol(double lo, double up, double cost = 0.0);
Row makeRow(double lhs, double rhs, std::vector<int> col, std::vector<double> val);

// n + 1 pigeons in n holes (infeasible): x_ph at column p * n + h, each pigeon in one hole, each
// hole at most one pigeon (one row per hole). Group S(n+1) x S(n).
Problem pigeonhole(int n);
// The same model with one conflict row per pair of pigeons and hole instead of the hole rows:
// the relaxation stays feasible and a search has to prove infeasibility.
Problem pigeonholeByPairs(int n);
// n x n assignment with cost a_i + b_j (n = a.size() = b.size()); rows and columns of the cost
// matrix with equal a or b values are exchangeable. Its optimum is sum a + sum b.
Problem assignment(const std::vector<double>& a, const std::vector<double>& b);
// Bin packing: items of the given sizes, bins of capacity cap; x_ib (item i in bin b) at column
// i * bins + b, y_b (bin b used, cost 1) at column items * bins + b. The bins are exchangeable,
// and so are items of equal size.
Problem binPacking(const std::vector<double>& size, int bins, double cap);
// A random block of 3 integer columns and 2 rows, repeated between minBlocks and maxBlocks times
// and linked by rows with the same coefficient on every copy: the copies are exchangeable.
Problem symmetricRandomMip(std::mt19937& rng, int minBlocks = 2, int maxBlocks = 3);

// A symmetry object of mip holding gens generators given by their words (the cycle format of
// aut.h), made through CAUT::make; the caller owns it (or hands it to mip.m_pAut).
CAUT* autWith(CMIP& mip, const std::vector<int>& words, int gens);

// Where the symmetry steps run: not at all (no symmetry search); as MIP preprocessing and the root
// run them (detection and the simple generators inside preparation; the orbit reductions of a
// single generator at the root, several generators kept for the orbital fixing of the search);
// or with the orbit reductions of all generators inside preparation.
enum class SymmetryMode { Off, Root, Prep };

class SymmetricMip : public CMIP {
public:
    SymmetryMode mode = SymmetryMode::Root;
    int gens = 0; // generators found in preparation
    bool preprocessPlus() override;
};

// What a search of a symmetric model gave: proven optimal, the value, the first violation of the
// record against the problem (empty when it holds; also empty without a solution), and the
// generators found in preparation.
struct SymmetricSolved {
    bool optimal = false;
    double value = 0.0;
    std::string violation;
    int gens = 0;
};
// Solves p as a SymmetricMip with the given mode on the given threads, within seconds.
SymmetricSolved solveSymmetric(const Problem& p, SymmetryMode mode, int threads, long long seconds);

} // namespace testmip

#endif
