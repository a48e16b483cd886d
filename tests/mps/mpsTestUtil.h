// Shared pieces of the MPS tests: a snapshot of the problem that CMPS builds (taken just before it
// would close the matrix), a CMPS that keeps its echoed lines, file writers (plain, gzip, CR LF)
// and the paths of the data and the program.
#ifndef ZORVA_TEST_MPS_UTIL_H
#define ZORVA_TEST_MPS_UTIL_H

#include <string>
#include <tuple>
#include <vector>

#include "mps.h"

namespace mpstest {

// The problem as built from the file, in user units and in the file's objective sense.
struct Snapshot {
    int rows = 0, cols = 0;
    bool maximize = false;
    double objConst = 0.0;                   // the objective's constant
    std::vector<double> lhs, rhs;            // by row
    std::vector<double> cost, lo, up;        // by column
    std::vector<unsigned int> intBits;       // VAR_INTEGER | VAR_BINARY part of the column word
    std::vector<std::string> colName;        // by column, as getVarName gives it
    std::vector<std::tuple<int, int, double>> entries; // (row, column, value), sorted
    bool operator==(const Snapshot& o) const;
};

// A CMPS whose closeMatrix records the snapshot and closes only when asked to, and whose echoed
// lines are kept instead of printed.
class SnapMPS : public CMPS {
public:
    explicit SnapMPS(const char* name = "test", bool close = false);
    void closeMatrix() override;
    void infoMessage(const char* text, int kind) override;

    Snapshot snap;
    bool closeToo;
    std::vector<std::string> echoed;
};

// Reads a file with a SnapMPS (not closed) and returns the snapshot; exceptions pass through.
Snapshot readSnapshot(const std::string& file);
// Reads a file and returns the text of the exception it raises ("" when it reads).
std::string readError(const std::string& file);

void writeFile(const std::string& path, const std::string& text);
void writeGzip(const std::string& path, const std::string& text);
std::string readGzip(const std::string& path);
// What one read of up to 64 KiB recovers from a gzip file, damaged or not (never throws).
std::string readGzipPrefix(const std::string& path);
// The text with every "\n" replaced by "\r\n".
std::string withCrLf(const std::string& text);

std::string dataDir();     // the project's data folder
std::string programPath(); // mps_ZORVA in the build tree
// The problems of data/miplib3 (names without suffix), from its optimal.tsv.
struct MiplibEntry {
    std::string name;
    int rows = 0, cols = 0, ints = 0;
    double best = 0.0;
    bool proven = false;
};
std::vector<MiplibEntry> miplibTable();

} // namespace mpstest

#endif
