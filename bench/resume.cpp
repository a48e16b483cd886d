// Resume benchmark: the cost of a search resumed from a state file beside that of the whole search.
// For each problem and thread count it runs the whole search, then a search stopped after its
// first K nodes taken from the tree, written with writeMIP, read into a new object and resumed, and
// prints the seconds and nodes of both and their ratio; a stored image given with --image is
// resumed as well (its problem named by the file). Node counts of a multi-threaded search vary from
// run to run: --repeat R runs each measurement R times.
//
// usage: bench_resume [--nodes K] [--threads T] [--repeat R] [--prep 0|1] [--image FILE]
//                     [--data DIR] [name ...]
//        (default: bell5; K = 1, T = 1 and 4, R = 3, preprocessing on)
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "cmip.h"
#include "mipThreads.h"
#include "mpsData.h"
#include "mpsMarkers.h"
#include "mpsMipBuild.h"
#include "tree.h"

namespace {

constexpr long long kLimit = 3600;
constexpr long long kMsPerSecond = 1000;

// Stops every search thread at its next branching once K nodes were taken in all: the time limit
// becomes 0 and the thread's clock moves a second back (the cut rounds stop only after an hour).
class StopAfterNodes : public CMIP {
public:
    StopAfterNodes(std::atomic<int>* taken, int limit) : m_pTaken(taken), m_iLimit(limit) {}
    StopAfterNodes(const CMIP& src, int k, std::atomic<int>* taken, int limit)
        : CMIP(src, k), m_pTaken(taken), m_iLimit(limit) {}
    CMIP* clone(const CMIP* src, int k) override { return new StopAfterNodes(*src, k, m_pTaken, m_iLimit); }
    int startBranching(int height) override {
        const int children = CMIP::startBranching(height);
        if (++*m_pTaken >= m_iLimit && m_lTimeLimit != 0) {
            m_lTimeLimit = 0;
            m_lStartTime -= kMsPerSecond;
        }
        return children;
    }

private:
    std::atomic<int>* m_pTaken;
    int m_iLimit;
};

struct Run {
    double seconds = 0.0;
    int nodes = 0;
    bool optimal = false;
    double value = 0.0;
};

double secondsSince(std::chrono::steady_clock::time_point t) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count();
}

void build(const testmps::Problem& p, CMIP& mip, const char* name, bool prep, int threads) {
    mip.setProblemName(name);
    mip.beSilent(true);
    if (!prep) mip.preprocOff();
    testmps::buildMip(p, mip);
    mip.closeMatrix();
    testmip::forceThreads(mip, threads);
}

Run resumeFile(const char* name, int threads) {
    Run r;
    CMIP resumed(name);
    resumed.beSilent(true);
    resumed.readMIP();
    testmip::forceThreads(resumed, threads);
    const auto start = std::chrono::steady_clock::now();
    resumed.optimize(kLimit, 0.0, nullptr);
    r.seconds = secondsSince(start);
    r.nodes = resumed.m_iNodeNum;
    r.optimal = resumed.isSolutionOptimal();
    r.value = resumed.getObjVal();
    return r;
}

void print(const char* what, const Run& r, const Run& whole) {
    std::printf("  %-28s %9.3f s %9d nodes  %s %.4f   time x%.2f  nodes x%.2f\n", what, r.seconds, r.nodes,
                r.optimal ? "optimal" : "NOT OPTIMAL", r.value, whole.seconds > 0 ? r.seconds / whole.seconds : 0.0,
                whole.nodes > 0 ? static_cast<double>(r.nodes) / whole.nodes : 0.0);
}

} // namespace

int main(int argc, char** argv) {
    int stopNodes = 1, repeat = 3;
    bool prep = true;
    std::vector<int> threadCounts;
    std::string data = ZORVA_BENCH_DATA, image;
    std::vector<std::string> names;
    for (int a = 1; a < argc; ++a) {
        const bool more = a + 1 < argc;
        if (!std::strcmp(argv[a], "--nodes") && more) stopNodes = std::atoi(argv[++a]);
        else if (!std::strcmp(argv[a], "--threads") && more) threadCounts.push_back(std::atoi(argv[++a]));
        else if (!std::strcmp(argv[a], "--repeat") && more) repeat = std::atoi(argv[++a]);
        else if (!std::strcmp(argv[a], "--prep") && more) prep = std::atoi(argv[++a]) != 0;
        else if (!std::strcmp(argv[a], "--image") && more) image = argv[++a];
        else if (!std::strcmp(argv[a], "--data") && more) data = argv[++a];
        else names.push_back(argv[a]);
    }
    if (names.empty()) names.push_back("bell5");
    if (threadCounts.empty()) threadCounts = {1, 4};
    char tmpl[] = "/tmp/zorva_bench_resume_XXXXXX";
    if (mkdtemp(tmpl) == nullptr || chdir(tmpl) != 0) {
        std::fprintf(stderr, "cannot make a working directory\n");
        return 1;
    }
    try {
        for (const std::string& name : names) {
            testmps::Problem p;
            std::string err;
            if (!testmps::readMip(data + "/miplib3/" + name + ".mps.gz", p, err)) {
                std::fprintf(stderr, "%s\n", err.c_str());
                return 1;
            }
            for (int threads : threadCounts) {
                std::printf("%s, preprocessing %s, %d thread(s), stop after %d node(s)\n", name.c_str(),
                            prep ? "on" : "off", threads, stopNodes);
                for (int k = 0; k < repeat; ++k) {
                    Run whole;
                    {
                        CMIP mip;
                        build(p, mip, name.c_str(), prep, threads);
                        const auto start = std::chrono::steady_clock::now();
                        mip.optimize(kLimit, 0.0, nullptr);
                        whole.seconds = secondsSince(start);
                        whole.nodes = mip.m_iNodeNum;
                        whole.optimal = mip.isSolutionOptimal();
                        whole.value = mip.getObjVal();
                    }
                    print("whole search", whole, whole);
                    {
                        std::atomic<int> taken{0};
                        StopAfterNodes first(&taken, stopNodes);
                        build(p, first, name.c_str(), prep, threads);
                        first.optimize(kLimit, 0.0, nullptr);
                        first.writeMIP();
                    }
                    print("resumed after the stop", resumeFile(name.c_str(), threads), whole);
                    if (!image.empty()) {
                        std::ifstream in(image, std::ios::binary);
                        const std::vector<char> bytes((std::istreambuf_iterator<char>(in)),
                                                      std::istreambuf_iterator<char>());
                        std::ofstream out(name + ".rst", std::ios::binary | std::ios::trunc);
                        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
                        out.close();
                        print("resumed from the image", resumeFile(name.c_str(), threads), whole);
                    }
                }
            }
        }
    } catch (CException* e) {
        std::fprintf(stderr, "%s\n", e->m_cpMsg);
        delete e;
        return 1;
    }
    return 0;
}
