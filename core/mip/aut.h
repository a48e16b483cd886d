// CAUT: the search for generators of the symmetry group of a problem, and CAutNode, one node of
// that search.
//
// Contract. The matrix is read as a bipartite graph of columns (items 0..n-1) and rows (items
// n..n+m-1) whose edges are coloured by the edge weight of their coefficient
// (CMIP::autEdgeWeight). generateAUT starts from an initial partition of columns and rows (cells
// of items with equal invariants, CMIP::buildInitPartition), refines it to an equitable one and
// runs an individualisation-and-refinement search against one reference leaf. Every candidate
// permutation is checked by CMIP::isAutomorphism before it is kept, so a kept generator maps the
// problem onto itself whatever the pruning did. The kept generators hold their column cycles only,
// in the format [cycles k] then k times [length L][L columns]; a cycle maps each column to the next
// and the last to the first, and has at least two columns.
//
// Lifetime. generateAUT allocates its search memory itself and frees it before it returns; after
// it the object holds only its generators (m_piGen, m_iGenNum words apart), which the queries read.
// The queries only read the object, so the search threads call them concurrently; nothing changes
// a CAUT while they run. The class knows nothing of the pool or the tree (whose layouts depend on
// the thread cap): the core of the Python module takes it from libzorva.
//
// Linking. The core of the Python module leaves aut.cpp out. Its CMIP reaches the search only
// through the three weak entries make, generateAUT and destroy, which the module resolves in
// libzorva; a program that links that core alone has none of them, and then finds no symmetry
// (available() false, so no object is ever made there). Everything else the CMIP side uses is
// inline here. The class has no virtual function: the run-time type checks of a sanitizer build
// would otherwise name its type information from the CMIP side.
#ifndef ZORVA_AUT_H
#define ZORVA_AUT_H

#include <cmath>
#include <cstdint>
#include <vector>

class CMIP;

#define ZORVA_AUT_API __attribute__((visibility("default")))
#define ZORVA_AUT_WEAK __attribute__((weak))

class ZORVA_AUT_API CAutNode {
public:
    CAutNode() = default;
    virtual ~CAutNode() = default;
    int m_iTargetCell = -1; // start position of the cell individualised here; -1 when discrete
    int m_iChoice = 0;      // position, within the target cell, of the element chosen last
    int m_iOffPath = 0;     // 0 on the reference path, nonzero on every later path
};

class ZORVA_AUT_API CAUT {
public:
    // Limits of one search: milliseconds in all (half of them for the initial refinement), and
    // the candidate count (items in non-singleton cells) from which no search runs.
    static constexpr long long TIME_LIMIT_MS = 60000;
    static constexpr int MAX_CANDIDATES = 500000;
    // Largest coefficient difference that still counts as equal in a compatibility test.
    static constexpr double COMPATIBLE_TOL = 1e-12;

    CAUT(CMIP* mip, int colNum, int rowNum) : m_pMip(mip), m_iColNum(colNum), m_iRowNum(rowNum) {}
    ~CAUT();
    CAUT(const CAUT&) = delete;
    CAUT& operator=(const CAUT&) = delete;

    // A new object for the problem, or null in a build that has no symmetry search.
    static CAUT* make(CMIP* mip, int colNum, int rowNum) ZORVA_AUT_WEAK;
    // Deletes an object that make returned.
    static void destroy(CAUT* aut) ZORVA_AUT_WEAK;
    static bool available() { return &CAUT::make != nullptr; }

    // The whole search from the initial partition (cell starts with cells + 1 entries, the order
    // cell after cell, each cell in increasing index; row items counted from 0 here). Returns the
    // number of column generators kept (also m_iGenNum).
    int generateAUT(long long timeLimit, int maxSize, int colCells, int* colCellStart, int* colOrder, int rowCells,
                    int* rowCellStart, int* rowOrder) ZORVA_AUT_WEAK;

    // ---- queries on the kept generators (read only) ---------------------------------
    // First word of generator g (0 <= g < m_iGenNum), walking the store.
    int* generator(int g) const {
        int* p = m_piGen;
        for (int t = 0; t < g; ++t) p = nextGenerator(p);
        return p;
    }
    static int* nextGenerator(int* gen) {
        int* p = gen + 1;
        for (int c = 0; c < gen[0]; ++c) p += 1 + p[0];
        return p;
    }
    // Whether gen moves no item with mark[item] != 0.
    static bool fixesMarked(const char* mark, const int* gen) {
        const int* p = gen + 1;
        for (int c = 0; c < gen[0]; ++c) {
            const int len = *p++;
            for (int t = 0; t < len; ++t)
                if (mark[p[t]]) return false;
            p += len;
        }
        return true;
    }
    // The generators that move no marked item, in stored order, at most max; their number.
    int getStabGroup(const char* mark, int** out, int max) const {
        int k = 0;
        int* p = m_piGen;
        for (int g = 0; g < m_iGenNum && k < max; ++g, p = nextGenerator(p))
            if (fixesMarked(mark, p)) out[k++] = p;
        return k;
    }
    // Keeps, in place and in order, those of the count generators that move no marked item.
    static int updateStabGroup(const char* mark, int count, int** gens) {
        int k = 0;
        for (int t = 0; t < count; ++t)
            if (fixesMarked(mark, gens[t])) gens[k++] = gens[t];
        return k;
    }
    // Keeps, in place and in stored order, the generators gen for which keep(gen) is true and
    // drops the others from the store; returns how many are kept (also m_iGenNum). The object
    // must not be read by anyone else meanwhile, and pointers to generators taken before go stale.
    template <class Keep>
    int keepGenerators(Keep keep) {
        int* to = m_piGen;
        int* p = m_piGen;
        int kept = 0;
        for (int g = 0; g < m_iGenNum; ++g) {
            int* next = nextGenerator(p);
            if (keep(static_cast<const int*>(p))) {
                // The kept words move towards the front only, so none still to be read is overwritten.
                for (int* q = p; q < next; ++q) *to++ = *q;
                ++kept;
            }
            p = next;
        }
        m_iGenNum = kept;
        m_iGenLen = static_cast<int>(to - m_piGen);
        return kept;
    }
    // The generators each of whose cycles joins items with equal values bd[2 * item] (within
    // COMPATIBLE_TOL), in stored order, at most max; their number.
    int getCompatibleGenerators(const double* bd, int** out, int max) const {
        int k = 0;
        int* p = m_piGen;
        for (int g = 0; g < m_iGenNum && k < max; ++g, p = nextGenerator(p)) {
            bool ok = true;
            const int* q = p + 1;
            for (int c = 0; c < p[0] && ok; ++c) {
                const int len = *q++;
                for (int t = 1; t < len && ok; ++t) ok = std::fabs(bd[2 * q[t]] - bd[2 * q[0]]) <= COMPATIBLE_TOL;
                q += len;
            }
            if (ok) out[k++] = p;
        }
        return k;
    }

    // ---- members ------------------------------------------------------------------------
    CMIP* m_pMip;
    int m_iColNum, m_iRowNum;
    int m_iCandColNum = 0, m_iCandRowNum = 0;
    int m_iGenNum = 0;
    int* m_piGen = nullptr; // owned
    int m_iGenLen = 0, m_iGenCap = 0;

private:
    struct Search; // the search memory of one generateAUT (aut.cpp)
    void packGenerators();
};

#endif
