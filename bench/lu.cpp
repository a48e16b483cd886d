// Benchmark of CLU: factorises a few large sparse bases, solves with them
// (dense and sparse, plain and transposed), runs a series of column replacements and solves
// again with the updated factorisation.
// Prints times and fill-in so that later changes can be compared. Not run by ctest.
//
//   bench_lu [dim] [entries per column] [seed]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <vector>

#include "../tests/lu/luFixture.h"

using namespace lutest;

namespace {

double msSince(std::chrono::steady_clock::time_point t0) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

// k columns over k rows: a permuted transversal plus (perCol - 1) random entries per column; with
// slackShare of the columns made unit columns (slacks), as in LP bases.
std::vector<Column> sparseBasis(std::mt19937& rng, int k, int perCol, double slackShare) {
    std::uniform_int_distribution<int> pick(0, k - 1);
    std::uniform_real_distribution<double> uni(-1.0, 1.0), mag(0.5, 2.0), prob(0.0, 1.0);
    std::vector<int> rp(k);
    for (int i = 0; i < k; ++i) rp[i] = i;
    std::shuffle(rp.begin(), rp.end(), rng);
    std::vector<Column> cols(k);
    std::vector<int> mark(k, -1);
    for (int c = 0; c < k; ++c) {
        const int d = rp[c];
        cols[c].push_back({d, mag(rng)});
        mark[d] = c;
        if (prob(rng) < slackShare) continue;
        for (int t = 1; t < perCol; ++t) {
            const int r = pick(rng);
            if (mark[r] == c) continue;
            mark[r] = c;
            cols[c].push_back({r, uni(rng)});
        }
    }
    return cols;
}

void run(const char* name, int k, int perCol, double slackShare, unsigned seed) {
    std::mt19937 rng(seed);
    // the basis plus k/10 spare columns for the replacements
    std::vector<Column> cols = sparseBasis(rng, k, perCol, slackShare);
    std::vector<Column> spare = sparseBasis(rng, k, perCol, 0.0);
    const int extra = k / 10;
    for (int j = 0; j < extra; ++j) cols.push_back(spare[j]);
    LuFixture fx;
    fx.setMatrix(k, cols);
    std::vector<int> id(k);
    for (int i = 0; i < k; ++i) id[i] = i;
    fx.setBasis(id, id);
    size_t nnz = 0;
    for (int c = 0; c < k; ++c) nnz += cols[c].size();

    CLU lu(fx.lp.get(), k, 4 * k, 1000, 3.666852862501042e-11, 1e-9);
    auto t0 = std::chrono::steady_clock::now();
    lu.updatePartition(false);
    const double tFactor = msSince(t0);

    // dense solves
    std::uniform_real_distribution<double> uni(-1.0, 1.0);
    std::vector<double> x(k);
    const int reps = 20;
    auto denseSolves = [&]() {
        const auto t = std::chrono::steady_clock::now();
        for (int r = 0; r < reps; ++r) {
            for (double& v : x) v = uni(rng);
            lu.solve(x.data());
            lu.solveTr(x.data());
        }
        return msSince(t) / reps;
    };
    const double tDense = denseSolves();

    // sparse solves of unit vectors
    std::vector<int> idx(2 * static_cast<size_t>(k));
    std::vector<double> val(k);
    std::uniform_int_distribution<int> pick(0, k - 1);
    size_t outNnz = 0;
    t0 = std::chrono::steady_clock::now();
    for (int r = 0; r < reps; ++r) {
        int n = 1;
        idx[0] = pick(rng);
        val[0] = 1.0;
        lu.sparseSolve(n, idx.data(), val.data(), nullptr);
        outNnz += n;
        n = 1;
        idx[0] = pick(rng);
        val[0] = 1.0;
        lu.sparseSolveTr(n, idx.data(), val.data(), nullptr);
        outNnz += n;
    }
    const double tSparse = msSince(t0) / reps;

    // column replacements by the spare columns (pivot chosen as the largest of the transform)
    int done = 0;
    t0 = std::chrono::steady_clock::now();
    for (int j = k; j < k + extra && done < 200; ++j) {
        int n = fx.columnByPartRow(j, idx.data(), val.data());
        std::vector<double> w(k, 0.0);
        for (int t = 0; t < n; ++t) w[idx[t]] = val[t];
        lu.solve(w.data());
        int c = 0;
        for (int i = 1; i < k; ++i)
            if (std::fabs(w[i]) > std::fabs(w[c])) c = i;
        if (lu.m_iLMultFirst <= lu.m_iUMultNum || 2 * lu.m_iMultEntryNum >= lu.m_iEntryNum) break;
        n = fx.columnByPartRow(j, idx.data(), val.data());
        if (!lu.substituteColumn(c, n, idx.data(), val.data())) break;
        fx.basicCol[c] = j;
        fx.attach();
        ++done;
    }
    const double tUpdate = done > 0 ? msSince(t0) / done : 0.0;
    // dense solves again, through the updated factor and the multiplicators
    const double tDenseUpdated = denseSolves();

    std::printf("%-22s k=%6d nnz(B)=%8zu  factor %9.2f ms  L+U entries %9d (fill %5.2fx)  "
                "dense solve+solveTr %7.3f ms  sparse unit solves %7.3f ms (avg nnz %zu)  "
                "column update %7.3f ms (%d, mult entries %d)  dense solve+solveTr after them %7.3f ms\n",
                name, k, nnz, tFactor, lu.m_iEntryNum + k, static_cast<double>(lu.m_iEntryNum + k) / nnz, tDense,
                tSparse, outNnz / (2 * reps), tUpdate, done, lu.m_iMultEntryNum, tDenseUpdated);
}

} // namespace

int main(int argc, char** argv) {
    const int dim = argc > 1 ? std::atoi(argv[1]) : 20000;
    const int per = argc > 2 ? std::atoi(argv[2]) : 5;
    const unsigned seed = argc > 3 ? static_cast<unsigned>(std::atoi(argv[3])) : 1u;
    run("LP-like (50% slacks)", dim, per, 0.5, seed);
    run("LP-like (80% slacks)", dim, per, 0.8, seed + 1);
    run("random sparse", dim / 8, per, 0.0, seed + 2);
    run("random sparse", dim / 2, 3, 0.0, seed + 3);
    return 0;
}
