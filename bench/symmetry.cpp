// Symmetric models solved with the symmetry search on and off, and by cbc: pigeonhole (n + 1
// pigeons in n holes, infeasible, conflicts by pairs) for n = 8..12 and small bin-packing problems. Prints the time
// and the nodes of each run, one line per model.
//
// The symmetry steps run where MIP preprocessing runs them (detection and the simple generators
// inside preparation, the orbit reductions at the root). cbc reads each model as an MPS file
// written into a temporary folder.
//
// Usage: bench_symmetry [--seconds S] [--no-cbc] [--max-hole N]
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "cmip.h"
#include "mipBuild.h"
#include "mipProblem.h"
#include "symmetryModels.h"

using testmip::Problem;
using testmip::Row;
using testmip::SymmetricMip;
using testmip::SymmetryMode;

namespace {

double nowMs() {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// The defaults stand for a run that gave no answer: obj stays 0 unless an optimal value was read,
// and gens stays 0 for cbc, which has no such count here.
struct Run {
    const char* status = "-";
    double ms = 0.0;
    long long nodes = 0;
    double obj = 0.0;
    int gens = 0;
};

// Builds a fresh object for each run, so nothing carries over from one mode to the next. The
// measured time covers build, closeMatrix and optimize together, while the limit in seconds is
// handed to optimize alone.
Run solveOurs(const Problem& p, SymmetryMode mode, long long seconds) {
    SymmetricMip mip;
    mip.beSilent(true);
    // Has to be set before closeMatrix, since the preparation already acts on the mode.
    mip.mode = mode;
    const double t0 = nowMs();
    testmip::build(p, mip);
    mip.closeMatrix();
    mip.optimize(seconds);
    Run r;
    r.ms = nowMs() - t0;
    r.nodes = mip.m_iNodeNum;
    r.gens = mip.gens;
    // The time limit is tested first, so a run that was stopped with a solution in hand still
    // counts as a timeout and its obj stays 0.
    if (mip.timeLimitStop()) r.status = "timeout";
    else if (mip.isSolution()) r.status = "optimal", r.obj = mip.getObjVal();
    else r.status = "infeasible";
    return r;
}

// Rows and columns are named by their index (R0, C0), so the names are unique and contain no
// blanks, which the blank-separated fields rely on.
void writeMps(const Problem& p, const std::string& path) {
    std::ofstream f(path);
    f << "NAME SYM\nROWS\n N OBJ\n";
    for (size_t i = 0; i < p.rows.size(); ++i) {
        const Row& r = p.rows[i];
        // Equal sides give E, as with lhs = rhs = 1; otherwise a row with a right side gives L,
        // and one with only a left side gives G.
        const char* kind = r.hasLhs() && r.hasRhs() && r.lhs == r.rhs ? "E" : r.hasRhs() ? "L" : "G";
        f << " " << kind << " R" << i << "\n";
    }
    // MPS lists coefficients by column while the problem stores them by row, so they are regrouped
    // first. An entry of 1 for column 3 in row 2 becomes the pair (2, 1) in byCol[3] and is
    // written as "C3 R2 1".
    std::vector<std::vector<std::pair<int, double>>> byCol(p.cols.size());
    for (size_t i = 0; i < p.rows.size(); ++i)
        for (size_t k = 0; k < p.rows[i].col.size(); ++k)
            byCol[p.rows[i].col[k]].emplace_back(static_cast<int>(i), p.rows[i].val[k]);
    // Every column between the INTORG and INTEND markers is read as integer.
    f << "COLUMNS\n    MARKER 'MARKER' 'INTORG'\n";
    for (size_t j = 0; j < p.cols.size(); ++j) {
        f << "    C" << j << " OBJ " << p.cols[j].cost << "\n";
        for (const auto& e : byCol[j]) f << "    C" << j << " R" << e.first << " " << e.second << "\n";
    }
    f << "    MARKER 'MARKER' 'INTEND'\nRHS\n";
    for (size_t i = 0; i < p.rows.size(); ++i) {
        const Row& r = p.rows[i];
        // Follows the row kinds chosen above: E and L rows take the right side, G rows the left.
        f << "    RHS R" << i << " " << (r.hasRhs() ? r.rhs : r.lhs) << "\n";
    }
    f << "BOUNDS\n";
    // Only upper bounds are written, so each column gets the MPS default lower bound of zero.
    for (size_t j = 0; j < p.cols.size(); ++j) f << " UP BND C" << j << " " << p.cols[j].up << "\n";
    f << "ENDATA\n";
}

// cbc on the file, its status and node count read from its output.
Run solveCbc(const std::string& path, long long seconds) {
    const std::string out = path + ".out";
    // The outer timeout leaves five extra seconds, so cbc can stop at its own limit and still
    // print its result. With 60 seconds it is killed after 65.
    const std::string cmd = "timeout " + std::to_string(seconds + 5) + " cbc " + path + " -sec " +
                            std::to_string(seconds) + " -solve -quit > " + out + " 2>&1";
    const double t0 = nowMs();
    const int rc = std::system(cmd.c_str());
    Run r;
    r.ms = nowMs() - t0;
    std::ifstream f(out);
    std::string line;
    // A nonzero exit, including a kill by timeout, starts as "failed", but a result line found in
    // the output below still replaces it.
    r.status = rc != 0 ? "failed" : "?";
    // The whole output is scanned and later matches overwrite earlier ones, so the last matching
    // line decides each value.
    while (std::getline(f, line)) {
        if (line.find("Result - Optimal") != std::string::npos) r.status = "optimal";
        else if (line.find("infeasible") != std::string::npos && line.find("Result") != std::string::npos)
            r.status = "infeasible";
        else if (line.find("Pre-processing says infeasible") != std::string::npos ||
                 line.find("Problem is infeasible") != std::string::npos)
            r.status = "infeasible";
        else if (line.find("Result - Stopped on time") != std::string::npos) r.status = "timeout";
        const char* key = "Enumerated nodes:";
        const size_t at = line.find(key);
        // atoll skips the blanks after the key, so "Enumerated nodes:   12" gives 12.
        if (at != std::string::npos) r.nodes = std::atoll(line.c_str() + at + std::strlen(key));
        const char* objKey = "Objective value:";
        const size_t o = line.find(objKey);
        if (o != std::string::npos) r.obj = std::atof(line.c_str() + o + std::strlen(objKey));
    }
    return r;
}

// The runs must come in the order of the labels, and count may be at most 3, the number of labels.
// The generator count is taken from runs[0] alone.
void print(const char* name, const Run* runs, int count, const Run* cbc) {
    std::printf("%-16s gens %3d", name, runs[0].gens);
    static const char* const label[] = {"off", "on", "prep-orbits"};
    for (int k = 0; k < count; ++k)
        std::printf(" | %s %-10s %8.0f ms %8lld nodes", label[k], runs[k].status, runs[k].ms, runs[k].nodes);
    if (cbc != nullptr) std::printf(" | cbc %-10s %8.0f ms %8lld nodes", cbc->status, cbc->ms, cbc->nodes);
    std::printf("\n");
    // Flushed per model, so finished lines show up at once even when the output goes to a pipe.
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv) {
    long long seconds = 60;
    bool cbc = true;
    int maxHole = 12;
    for (int a = 1; a < argc; ++a) {
        // An option given last without its value fails the a + 1 < argc test and ends in the usage
        // message.
        if (!std::strcmp(argv[a], "--seconds") && a + 1 < argc) seconds = std::atoll(argv[++a]);
        else if (!std::strcmp(argv[a], "--no-cbc")) cbc = false;
        else if (!std::strcmp(argv[a], "--max-hole") && a + 1 < argc) maxHole = std::atoi(argv[++a]);
        else {
            std::fprintf(stderr, "usage: %s [--seconds S] [--no-cbc] [--max-hole N]\n", argv[0]);
            return 2;
        }
    }
    if (cbc && std::system("command -v cbc > /dev/null 2>&1") != 0) cbc = false;
    // mkdtemp replaces the six X characters in place, so this must be a writable array; afterwards
    // it holds the folder's real name.
    char dir[] = "/tmp/zorva_symXXXXXX";
    if (mkdtemp(dir) == nullptr) return 1;
    std::printf("time limit %lld s per run%s\n", seconds, cbc ? "" : " (cbc not run)");

    struct Model {
        std::string name;
        Problem p;
    };
    std::vector<Model> models;
    // A --max-hole below 8 leaves out the pigeonhole models altogether.
    for (int n = 8; n <= maxHole; ++n) models.push_back({"pigeonhole " + std::to_string(n), testmip::pigeonholeByPairs(n)});
    models.push_back({"binpack 8x4", testmip::binPacking({4, 4, 4, 3, 3, 5, 5, 2}, 4, 10)});
    models.push_back({"binpack 9x5", testmip::binPacking({6, 6, 5, 5, 4, 4, 4, 3, 3}, 5, 10)});
    models.push_back({"binpack 10x6", testmip::binPacking({7, 6, 6, 5, 5, 4, 4, 3, 3, 2}, 6, 9)});
    models.push_back({"binpack 14x8", testmip::binPacking({7, 7, 6, 6, 5, 5, 5, 4, 4, 3, 3, 3, 2, 2}, 8, 10)});
    models.push_back({"binpack 18x9", testmip::binPacking({8, 7, 7, 6, 6, 6, 5, 5, 5, 4, 4, 4, 3, 3, 3, 2, 2, 1}, 9, 10)});

    for (const Model& m : models) {
        Run runs[3];
        runs[0] = solveOurs(m.p, SymmetryMode::Off, seconds);
        runs[1] = solveOurs(m.p, SymmetryMode::Root, seconds);
        runs[2] = solveOurs(m.p, SymmetryMode::Prep, seconds);
        // The count comes from the Root run, because print reads it from the first entry.
        runs[0].gens = runs[1].gens;
        Run c;
        if (cbc) {
            const std::string path = std::string(dir) + "/model.mps";
            writeMps(m.p, path);
            c = solveCbc(path, seconds);
            // Both files go after each model, because rmdir at the end removes only an empty
            // folder.
            std::remove(path.c_str());
            std::remove((path + ".out").c_str());
        }
        print(m.name.c_str(), runs, 3, cbc ? &c : nullptr);
    }
    rmdir(dir);
    return 0;
}
