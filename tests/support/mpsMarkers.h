// Integer columns of an MPS file marked by 'INTORG' / 'INTEND' markers. The test reader keeps the
// problem as plain LP data and leaves these columns continuous; a MIP test marks them itself.
#ifndef ZORVA_TEST_MPS_MARKERS_H
#define ZORVA_TEST_MPS_MARKERS_H

#include <cstdio>
#include <set>
#include <sstream>
#include <string>

#include "mpsData.h"

namespace testmps {

// Names of the columns between an 'INTORG' marker and the next marker (plain or gzip file).
inline std::set<std::string> markedIntegerColumns(const std::string& path) {
    std::set<std::string> names;
    FILE* f = popen(("gzip -dcf '" + path + "' 2>/dev/null").c_str(), "r");
    if (f == nullptr) return names;
    bool inColumns = false, integer = false;
    char buf[512];
    while (std::fgets(buf, sizeof(buf), f) != nullptr) {
        const std::string line(buf);
        if (line.empty() || line[0] == '*') continue;
        // A data line begins with a blank or a tab; a section header with neither.
        if (line[0] != ' ' && line[0] != '\t') {
            inColumns = line.compare(0, 7, "COLUMNS") == 0;
            continue;
        }
        if (!inColumns) continue;
        std::istringstream tokens(line);
        std::string name, second;
        tokens >> name >> second;
        if (second == "'MARKER'") {
            integer = line.find("'INTORG'") != std::string::npos;
            continue;
        }
        if (integer) names.insert(name);
    }
    pclose(f);
    return names;
}

// Reads an MPS file with the test reader and marks its integer columns (markers and integer
// bound types). Returns false and sets err as readFile does.
inline bool readMip(const std::string& path, Problem& p, std::string& err) {
    if (!readFile(path, p, err)) return false;
    const std::set<std::string> integers = markedIntegerColumns(path);
    for (int j = 0; j < p.cols(); ++j)
        if (integers.count(p.colNames[j])) p.colInt[j] = 1;
    return true;
}

} // namespace testmps

#endif
