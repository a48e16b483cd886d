// Progress lines, cut-round and probing lines, cut statistics, the final report, the search-thread
// timing table, the problem size text and the MIP solution file.
//
// Every line is formatted into a string stream of its own and then written to its destination in
// one piece, so the format state of std::cout is never touched (search threads print progress lines
// concurrently with other output) and a line is not torn apart by another thread's output.
//
// Every value is printed through MISC::shownValue, so that a zero never shows as "-0" or "-0.0000".
//
// Work arrays: none are borrowed here. The message buffer m_cpMsgBuf receives the time text of the
// progress line and of the report, and the default solution file name.
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iomanip>
#include <iostream>
#include <sstream>
#include <string>

#include "cmip.h"
#include "mipLocks.h"
#include "misc.h"
#include "tree.h"

namespace {

const char VERSION[] = "1.8.2";
const char SOL_SUFFIX[] = ".sol";

// Field widths of the progress line.
constexpr int MIP_TIME_W = 10;
constexpr int MIP_NODES_W = 10;
constexpr int MIP_LEAVES_W = 10;
constexpr int MIP_SOLS_W = 7;
constexpr int MIP_VALUE_W = 20;
constexpr int MIP_GAP_HEADER_MAX_W = 9; // the header text carries its newline
constexpr int MIP_GAP_W = 12;
constexpr int MIP_GAP_PRECISION = 2;
// Widths of the cut-round line.
constexpr int CUT_TIME_W = 10;
constexpr int CUT_OBJ_W = 24;
constexpr int CUT_FRAC_W = 11;
constexpr int CUT_CUTS_W = 9;
constexpr int CUT_HEADER_PERIOD = 10;
// Widths of the probing line.
constexpr int PROBE_TIME_W = 9;
constexpr int PROBE_ROUND_W = 7;
constexpr int PROBE_PROBED_W = 13;
constexpr int PROBE_FIXED_W = 12;
constexpr int PROBE_ENTRIES_W = 14;
constexpr int PROBE_BOUNDS_W = 13;
constexpr int PROBE_IMPL_W = 14;
// Widths of the cut statistics.
constexpr int STAT_NAME_W = 15;
constexpr int STAT_GEN_W = 12;
constexpr int STAT_USED_W = 9;
// Precision of fixed-notation values.
constexpr int FIXED_PRECISION = 4;
// Solution file: name field and significant digits of the values.
constexpr int SOL_NAME_W = 16;
constexpr int SOL_DIGITS = 10;
// Widths and precision of the search-thread timing table.
constexpr int TIMING_THREAD_W = 9;
constexpr int TIMING_NODES_W = 12;
constexpr int TIMING_RATE_W = 11;
constexpr int TIMING_SECONDS_W = 12;
constexpr int TIMING_TREE_W = 13;
constexpr int TIMING_OTHER_W = 14;
constexpr int TIMING_IDLE_W = 12;
constexpr int TIMING_PRECISION = 3;
constexpr int TIMING_RATE_PRECISION = 1;
// Room for a time text (digits of a long long, the point and three decimals).
constexpr int TIME_TEXT_LEN = 32;

// A value as the fixed notation of the lines shows it.
double fixedShown(double v) { return MISC::shownValue(v, FIXED_PRECISION); }

// Writes text to standard output in one piece and flushes.
void toStdout(const std::ostringstream& text) {
    std::cout << text.str() << std::flush;
}

} // namespace

// ---------------------------------------------------------------------------------------
// Progress line
// ---------------------------------------------------------------------------------------

void CMIP::writeMipInfo(std::ostream& out, const char* time, int nodes, int leaves, double record, double bound,
                        double gap, int records, bool maximise, bool header) {
    out << std::fixed << std::setprecision(FIXED_PRECISION) << std::right;
    if (header) {
        out << '\n'
            << std::setw(MIP_TIME_W) << "Time" << std::setw(MIP_NODES_W) << "Nodes" << std::setw(MIP_LEAVES_W)
            << "Leaves" << std::setw(MIP_SOLS_W) << "Sols" << std::setw(MIP_VALUE_W) << "Best Solution"
            << std::setw(MIP_VALUE_W) << (maximise ? "Upper Bound" : "Lower Bound");
        if (maximise) out << std::setw(MIP_GAP_HEADER_MAX_W) << "Gap%\n";
        else out << std::setw(MIP_GAP_W) << "Gap%" << '\n';
    }
    // The record count tells whether there is a record: its value includes the objective constant.
    const bool hasRecord = records > 0;
    out << std::setw(MIP_TIME_W) << time << std::setw(MIP_NODES_W) << nodes << std::setw(MIP_LEAVES_W) << leaves
        << std::setw(MIP_SOLS_W) << records;
    if (hasRecord) out << std::setw(MIP_VALUE_W) << fixedShown(record);
    else out << std::setw(MIP_VALUE_W) << (maximise ? "-inf" : "inf");
    out << std::setw(MIP_VALUE_W) << fixedShown(bound);
    if (hasRecord && gap >= 0.0 && gap < INF - 1)
        out << std::setw(MIP_GAP_W) << std::setprecision(MIP_GAP_PRECISION)
            << MISC::shownValue(gap, MIP_GAP_PRECISION) << std::setprecision(FIXED_PRECISION);
    else out << std::setw(MIP_GAP_W) << "inf";
    out << '\n';
}

void CMIP::mipInfo(char* time, int nodes, int leaves, double record, double bound, double gap, int records,
                   bool maximise, bool header) {
    std::ostringstream text;
    writeMipInfo(text, time, nodes, leaves, record, bound, gap, records, maximise, header);
    toStdout(text);
}

// Runs under the tree write lock of the thread that added a node or raised the cut-off; the record
// is read under its read lock. A bound given in advance is no solution: until one is found the
// line shows none.
void CMIP::__mipInfo(int nodes, int leaves, double bound, bool header) {
    double internalRecord = -INF;
    int records = 0;
    if (m_pRecord != nullptr) {
        ReadGuard guard(m_pRecord->m_pRecordLock);
        internalRecord = m_pRecord->m_dRecord;
        records = m_pRecord->m_iSolNum;
    }
    const bool hasRecord = internalRecord > 1 - INF && records > 0;
    // Both values in user units, maximisation sense.
    const double r = hasRecord ? getNotScaledObjVal(internalRecord) : -INF;
    const double u = bound > 1 - INF && bound < INF - 1 ? getNotScaledObjVal(bound) : bound;
    // The gap the stop test of -gap and the report read too.
    const double gap = hasRecord ? shownGap(internalRecord, bound) : -1.0;
    MISC::time2str(MISC::getTimeInMlSec() - m_lStartTime, m_cpMsgBuf);
    mipInfo(m_cpMsgBuf, nodes, leaves, m_bMaximize ? r : -r, m_bMaximize ? u : -u, gap, records, m_bMaximize,
            header);
}

// ---------------------------------------------------------------------------------------
// Cut-round and probing lines
// ---------------------------------------------------------------------------------------

void CMIP::writeCutInfo(std::ostream& out, const char* time, int round, double value, int fractional, int cuts) {
    out << std::fixed << std::setprecision(FIXED_PRECISION) << std::right;
    if (round % CUT_HEADER_PERIOD == 0)
        out << std::setw(CUT_TIME_W) << "Time" << std::setw(CUT_OBJ_W) << "Obj" << std::setw(CUT_FRAC_W)
            << "Frac vars" << std::setw(CUT_CUTS_W) << "Cuts" << '\n';
    out << std::setw(CUT_TIME_W) << time << std::setw(CUT_OBJ_W) << fixedShown(value) << std::setw(CUT_FRAC_W)
        << fractional << std::setw(CUT_CUTS_W) << cuts << '\n';
}

void CMIP::cutInfo(long long time, int round, double value, int fractional, int cuts) {
    char timeText[TIME_TEXT_LEN];
    MISC::time2str(time, timeText);
    std::ostringstream text;
    writeCutInfo(text, timeText, round, value, fractional, cuts);
    toStdout(text);
}

void CMIP::writeProbingInfo(std::ostream& out, const char* time, int round, int probed, int fixed, int entries,
                            int bounds, int implications) {
    out << std::right;
    if (round == 0) {
        out << "==================================== Probing =====================================\n"
            << std::setw(PROBE_TIME_W) << "Time" << std::setw(PROBE_ROUND_W) << "Round" << std::setw(PROBE_PROBED_W)
            << "Probed vars" << std::setw(PROBE_FIXED_W) << "Fixed vars" << std::setw(PROBE_ENTRIES_W)
            << "Mod. entries" << std::setw(PROBE_BOUNDS_W) << "New var bds" << std::setw(PROBE_IMPL_W)
            << "Implications" << '\n';
        return;
    }
    out << std::setw(PROBE_TIME_W) << time << std::setw(PROBE_ROUND_W) << round << std::setw(PROBE_PROBED_W)
        << probed << std::setw(PROBE_FIXED_W) << fixed << std::setw(PROBE_ENTRIES_W) << entries
        << std::setw(PROBE_BOUNDS_W) << bounds << std::setw(PROBE_IMPL_W) << implications << '\n';
}

void CMIP::probingInfo(char* time, int round, int probed, int fixed, int entries, int bounds, int implications) {
    std::ostringstream text;
    writeProbingInfo(text, time, round, probed, fixed, entries, bounds, implications);
    toStdout(text);
}

// ---------------------------------------------------------------------------------------
// Cut statistics
// ---------------------------------------------------------------------------------------

// The counts are copied under the cut-statistics read lock; the totals run over the printed types.
void CMIP::writeCutStatistics(std::ostream& out) {
    int stat[CUT_TYPE_NUM][2] = {};
    if (m_piCutStat != nullptr) {
        ReadGuard guard(m_pCutStatLock);
        for (int k = 0; k < CUT_TYPE_NUM; ++k) {
            stat[k][0] = m_piCutStat[k][0];
            stat[k][1] = m_piCutStat[k][1];
        }
    }
    out << std::right << "\nCut statistics\n"
        << "========== Cuts = Generated === Used\n";
    long long generated = 0, used = 0;
    for (int k = 0; k < CUT_TYPE_NUM; ++k) {
        if (stat[k][0] == 0) continue;
        out << std::setw(STAT_NAME_W) << m_cpCutName[k] << std::setw(STAT_GEN_W) << stat[k][0]
            << std::setw(STAT_USED_W) << stat[k][1] << '\n';
        generated += stat[k][0];
        used += stat[k][1];
    }
    out << "========= total" << std::setw(STAT_GEN_W) << generated << std::setw(STAT_USED_W) << used << "\n\n";
}

void CMIP::cutStatistics() {
    std::ostringstream text;
    writeCutStatistics(text);
    toStdout(text);
}

// ---------------------------------------------------------------------------------------
// Final report
// ---------------------------------------------------------------------------------------

// Without a solution, optimal says that the search ended complete with nothing better than the
// objective bound given in advance, which value then holds. A solve that ended without a solution
// on an unbounded relaxation says so (this object's state tells it), as its solution file does.
void CMIP::solStatistics(std::ostream& out, const char* version, const char* time, bool timeLimit, int nodes,
                         bool feasible, bool hasSolution, double value, bool optimal, double gap, bool gapReached,
                         double bound, int difficult) {
    value = fixedShown(value);
    bound = fixedShown(bound);
    gap = fixedShown(gap);
    std::ostringstream text;
    text << std::fixed << std::setprecision(FIXED_PRECISION) << std::right;
    text << "===========================================\n"
         << "ZORVA version " << version << '\n'
         << "Solution time: " << time << "\nBranch-and-Cut nodes: " << nodes << '\n';
    if (timeLimit) text << "Time limit reached\n";
    const char* boundLabel = m_bMaximize ? "     upper-bound: " : "     lower-bound: ";
    if (hasSolution) {
        text << "Objective value: " << value;
        if (optimal) {
            text << " - optimality proven\n";
        } else {
            text << " - optimality not proven\n" << boundLabel << bound << " , gap = ";
            if (gap < INF - 1) text << gap << '\n';
            else text << "inf\n";
            if (gapReached) text << "Terminated as the gap, " << gap << ", is within given bound\n";
        }
    } else if (isUnboundedEnd()) {
        if (m_iIntVarNum == 0) text << "This problem is unbounded\n";
        else text << "This problem is unbounded or infeasible: its LP relaxation is unbounded\n";
    } else if (feasible && optimal) {
        text << "Solution not found: no solution is better than the given objective bound " << value << '\n';
    } else if (feasible) {
        text << "Solution not found\n";
        if (timeLimit) {
            text << boundLabel;
            if (m_bMaximize) {
                if (bound < INF - 1) text << bound << '\n';
                else text << "inf\n";
            } else {
                if (bound > 1 - INF) text << bound << '\n';
                else text << "-inf\n";
            }
        }
    } else {
        text << "This problem is infeasible\n";
    }
    if (difficult > 0) text << "Difficulties met when processing " << difficult << " nodes\n";
    out << text.str();
}

void CMIP::_solStatistics(std::ostream& out) {
    MISC::time2str(m_lSolveTime, m_cpMsgBuf);
    const bool hasSolution = isSolution();
    // Without a solution, "optimal" and the value tell a bound given in advance that nothing beats.
    const bool unbeaten = isObjBoundUnbeaten();
    solStatistics(out, VERSION, m_cpMsgBuf, (m_uState & STATE_TIME_LIMIT) != 0, m_iNodeNum,
                  (m_uState & STATE_INFEASIBLE) == 0, hasSolution, hasSolution || unbeaten ? getObjVal() : 0.0,
                  (hasSolution || unbeaten) && (m_uState & STATE_OPTIMAL) != 0, m_dGap,
                  (m_uState & STATE_GAP_REACHED) != 0, m_dObjVal, m_iDifficultNodeNum);
    out.flush();
}

// ---------------------------------------------------------------------------------------
// Search-thread timing
// ---------------------------------------------------------------------------------------

// One line per search thread, then the totals: nodes taken from the tree and branched on, those
// nodes per second of the thread's time in the node loop, that time, and the seconds of it spent
// blocked on the tree's locks, blocked on the other locks and idle without a node. A branched node
// makes its children, whose LPs the thread solves; "Branch-and-Cut nodes" of the report counts the
// nodes made (the root and every child), about twice the total of this table: the note under the
// table names both counts.
void CMIP::writeSearchTiming(std::ostream& out) const {
    if (m_vSearchTiming.empty()) return;
    std::ostringstream text;
    text << std::right << std::fixed << "\nSearch threads\n"
         << "== Thread == Branched Branched/s === Seconds = Tree locks = Other locks ====== Idle\n";
    structThreadTiming total;
    auto line = [&text](const char* name, const structThreadTiming& t) {
        const double rate = t.m_dSeconds > 0.0 ? static_cast<double>(t.m_lNodes) / t.m_dSeconds : 0.0;
        text << std::setw(TIMING_THREAD_W) << name << std::setw(TIMING_NODES_W) << t.m_lNodes
             << std::setprecision(TIMING_RATE_PRECISION) << std::setw(TIMING_RATE_W) << rate
             << std::setprecision(TIMING_PRECISION) << std::setw(TIMING_SECONDS_W) << t.m_dSeconds
             << std::setw(TIMING_TREE_W) << t.m_dTreeWait << std::setw(TIMING_OTHER_W) << t.m_dOtherWait
             << std::setw(TIMING_IDLE_W) << t.m_dIdle << '\n';
    };
    for (size_t k = 0; k < m_vSearchTiming.size(); ++k) {
        const structThreadTiming& t = m_vSearchTiming[k];
        line(std::to_string(k).c_str(), t);
        total.m_lNodes += t.m_lNodes;
        total.m_dSeconds = std::max(total.m_dSeconds, t.m_dSeconds);
        total.m_dTreeWait += t.m_dTreeWait;
        total.m_dOtherWait += t.m_dOtherWait;
        total.m_dIdle += t.m_dIdle;
    }
    // The total's rate is over the wall time of the longest thread, its waits summed over threads.
    if (m_vSearchTiming.size() > 1) line("total", total);
    text << "Branched: nodes taken from the tree to branch on (Branch-and-Cut nodes counts the nodes made: the "
            "root and every child)\n\n";
    out << text.str();
    out.flush();
}

// ---------------------------------------------------------------------------------------
// Problem size text
// ---------------------------------------------------------------------------------------

// Problem size: rows, columns, integer and binary columns, entries (the CLP message buffer when
// buf is null).
char* CMIP::getProbStatStr(char* buf) {
    if (buf == nullptr) buf = m_cpMsgBuf;
    std::snprintf(buf, msgRoom(buf), "Rows - %u, Cols - %u (Int - %u, Bin - %u), NZs - %u",
                  static_cast<unsigned int>(m_iRowNum), static_cast<unsigned int>(m_iColNum),
                  static_cast<unsigned int>(m_iIntVarNum), static_cast<unsigned int>(m_iBinVarNum),
                  static_cast<unsigned int>(m_iEntryNum));
    return buf;
}

// ---------------------------------------------------------------------------------------
// Solution file
// ---------------------------------------------------------------------------------------

bool CMIP::recordPrintable() const {
    if (isSolution()) return true;
    return !(m_uState & STATE_SOLVED) && m_pRecord != nullptr && m_pRecord->m_iSolNum != 0;
}

// The file is written in full before it is checked: a stream that failed at any point (a full
// disk, a file that could not be opened) is reported, never passed over.
void CMIP::printSolution(const char* fileName) {
    if (fileName == nullptr || fileName[0] == '\0') {
        std::snprintf(m_cpMsgBuf, sizeof(m_cpMsgBuf), "%s%s", m_cpProblemName, SOL_SUFFIX);
        fileName = m_cpMsgBuf;
    }
    std::ofstream file(fileName);
    if (!file) throw new CFileException("CMIP::printSolution", fileName);
    // The name may live in the message buffer, which the report reuses.
    std::string name(fileName);
    if (m_uState & STATE_SOLVED) _solStatistics(file);
    if (recordPrintable() && m_pRecord->m_pdSolX != nullptr && m_pRecord->m_piSolHd != nullptr) {
        std::ostringstream lines;
        lines << std::setprecision(SOL_DIGITS);
        char varName[NAME_BUF_LEN];
        for (int k = 0; k < m_pRecord->m_iSolLen; ++k) {
            varName[0] = '\0';
            const char* text = getVarName(m_pRecord->m_piSolHd[k], varName);
            lines << std::left << std::setw(SOL_NAME_W) << (text != nullptr ? text : varName) << std::right
                  << MISC::shownValue(m_pRecord->m_pdSolX[k]) << '\n';
        }
        file << lines.str();
    }
    file.flush();
    if (!file) {
        std::snprintf(m_cpMsgBuf, sizeof(m_cpMsgBuf), "CMIP::printSolution: error writing file %s", name.c_str());
        throw new CException(m_cpMsgBuf);
    }
}
