// The command of mps_ZORVA: reads the options and an MPS file (plain or gzip), solves the problem
// with a CMPS and writes the solution file. runMpsCommand is the whole program; mps_ZORVA's main
// calls it as it is, and a measuring program of the benchmarks calls it with a hook that changes
// a setting the options do not reach (probing switched off), so that both run the same command.
//
// Exit codes: EXIT_DONE after a run whatever the result of the solve, EXIT_USAGE for a usage or
// option error (nothing is read then), EXIT_FAILURE when an exception reaches main (its text is
// written to the error stream).
//
// Numeric option values are read whole: an integer option takes an optional sign and decimal
// digits only, a decimal option one number of the "%lg" syntax that is finite; anything else, an
// empty text and a value beyond the range of its type among them, is an option error. The options
// with a message of their own ("-threads", "-time", "-gap") print it, the others the usage text.
//
// The solution file is checked before the MPS file is read: a run that could not write its
// result, or would overwrite its input with it, stops before it solves (CMPS::checkSolutionFile).
#include <cctype>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <iostream>
#include <string>
#include <vector>

#include "mps.h"

namespace {

constexpr int EXIT_DONE = 0;
constexpr int EXIT_USAGE = 1;
constexpr int EXIT_FAILURE_CAUGHT = 2;
constexpr int CONTINUE_RUN = -1; // the arguments are good: go on with the run

constexpr long long DEFAULT_TIME_LIMIT = 10000000; // seconds
constexpr long long MIN_TIME_LIMIT = 1;
constexpr long long MAX_TIME_LIMIT = 36000000;
constexpr double MIN_GAP = 0.0; // percent
constexpr double MAX_GAP = 100.0;
constexpr int PATTERN_NOT_GIVEN = -2;    // first number of a pattern that no option set
constexpr int NO_CUT_ROUNDS = -1;        // first number of the global pattern that stops all cuts
constexpr int PREP_NONE = 0;             // preprocessing level without any preprocessing
constexpr int PREP_ALL = 3;              // preprocessing level with every step
constexpr int LP_METHOD_PRIMAL = 1;
constexpr int LP_METHOD_DUAL = 2;
constexpr int NUMBER_BASE = 10;

// Bits of the cut families of the node patterns in m_uUserCutTypes.
constexpr unsigned int BITS_CLICK = CMIP::cutTypeBit(CMIP::CUT_CLICK);
constexpr unsigned int BITS_KNAPSACK = CMIP::cutTypeBit(CMIP::CUT_KNAPSACK);
constexpr unsigned int BITS_MIR = CMIP::cutTypeBit(CMIP::CUT_MIR);
constexpr unsigned int BITS_MOD2 = CMIP::cutTypeBit(CMIP::CUT_MOD2_SPARSE) | CMIP::cutTypeBit(CMIP::CUT_MOD2_DENSE);
constexpr unsigned int BITS_GOMORY =
    CMIP::cutTypeBit(CMIP::CUT_GOMORY_SPARSE) | CMIP::cutTypeBit(CMIP::CUT_GOMORY_DENSE);

// A pattern (a, b); given when a >= -1.
struct Pattern {
    int a = PATTERN_NOT_GIVEN;
    int b = 0;
    bool given() const { return a >= NO_CUT_ROUNDS; }
};

struct RunSettings {
    char* file = nullptr;
    char* solFile = nullptr;
    int threads = 0;
    long long timeLimit = DEFAULT_TIME_LIMIT;
    double gap = 0.0;
    double objBound = 0.0;
    bool objBoundGiven = false; // without -objBound the search has no bound given in advance
    Pattern cuts, click, knapsack, mir, mod2, gomory;
    int preprocess = PREP_ALL;
    int lpMethod = LP_METHOD_DUAL;
    int pricingRule = CLP::PRICING_STEEPEST;
    int sepRule = CLP::SEP_STEEPEST;
    void (*configure)(CMPS&) = nullptr; // the caller's hook, run once the options are applied
};

void Usage() {
    std::cerr << "Usage: mps_pZORVA/mps_ZORVA [options] filename.mps[.gz]\n"
              << "   -solfile {file name for storing solution}"
              << "   -threads {number of thread}\n"
              << "   -time {time in seconds}\n"
              << "   -gap {duality gap in percents}\n"
              << "   -objBound {lover or upper bound on the objective}\n"
              << "   -LPmethod {PRIME, DUAL}\n"
              << "   -pricingRule {DANCIG,STEEPEST,PARTIAL}\n"
              << "   -sepRule {DANCIG,STEEPEST,PARTIAL}\n"
              << "   -preprocess {0,1,3}:\n    0 - switch of preprocessing,\n   1 - preprocessing without symmetry "
                 "search,\n    3 (defauly) - all preprocessing steps\n"
              << "   -cuts l,h (l,h in {-1,0,1,...} are #cuts for, resp., low and high nodes)\n"
              << "   -click {cut pattern}\n"
              << "   -knapsack {cut pattern}\n"
              << "   -gomory {cut pattern}\n"
              << "   -mod2 {cut pattern}\n"
              << "   -mir {cut pattern}\n"
              << "           file_name\n"
              << std::string(64, '-') << "\n"
              << "cut pattern depth1,mod1,depth2,mod2  where depth1,depth2 in {-1,0,1,2,...\n";
    std::cerr.flush();
}

// A whole base-10 integer within [lo, hi]: an optional sign, then digits up to the end of the text.
bool parseWholeInt(const char* text, long long lo, long long hi, long long& v) {
    const char* digits = (text[0] == '+' || text[0] == '-') ? text + 1 : text;
    if (!std::isdigit(static_cast<unsigned char>(digits[0]))) return false;
    char* end = nullptr;
    errno = 0;
    v = std::strtoll(text, &end, NUMBER_BASE);
    return *end == '\0' && errno != ERANGE && v >= lo && v <= hi;
}

bool parseWholeInt(const char* text, int& v) {
    long long w = 0;
    if (!parseWholeInt(text, INT_MIN, INT_MAX, w)) return false;
    v = static_cast<int>(w);
    return true;
}

// A whole finite decimal number: one number of the "%lg" syntax up to the end of the text, with
// no blank before it.
bool parseWholeDouble(const char* text, double& v) {
    if (text[0] == '\0' || std::isspace(static_cast<unsigned char>(text[0]))) return false;
    char* end = nullptr;
    v = std::strtod(text, &end);
    return *end == '\0' && std::isfinite(v);
}

// "a,b": two whole integers separated by the first comma; false without a comma or when either
// part is no integer (a and b then stay).
bool parseIntPair(char* text, int& a, int& b) {
    char* comma = std::strchr(text, ',');
    if (comma == nullptr) return false;
    *comma = '\0';
    int first = 0, second = 0;
    const bool ok = parseWholeInt(text, first);
    *comma = ',';
    if (!ok || !parseWholeInt(comma + 1, second)) return false;
    a = first;
    b = second;
    return true;
}

// The base name of path (behind its last backslash, else its last '/'); its first '.' is
// overwritten by a zero and returned in dot (null without one). The caller restores the dot.
char* getStripedName(char* path, char*& dot) {
    char* base = std::strrchr(path, '\\');
    if (base == nullptr) base = std::strrchr(path, '/');
    base = base != nullptr ? base + 1 : path;
    dot = std::strchr(base, '.');
    if (dot != nullptr) *dot = '\0';
    return base;
}

// The line that opens every option error on standard error: the argument (and its value) and
// what is wrong with it, so that a user sees at once which of the arguments was refused.
void argumentError(const char* arg, const char* val, const char* what) {
    std::cerr << "mps_ZORVA: " << arg;
    if (val != nullptr) std::cerr << " '" << val << "'";
    std::cerr << ": " << what << "\n";
    std::cerr.flush();
}

// A value error: the line naming the argument on standard error, the program's message on
// standard output, then the usage exit code.
int valueError(const char* arg, const char* val, const char* what, const char* message) {
    argumentError(arg, val, what);
    std::cout << message;
    std::cout.flush();
    return EXIT_USAGE;
}

// A usage error: the line naming the argument, the usage text, then the usage exit code.
int usageError(const char* arg, const char* val, const char* what) {
    argumentError(arg, val, what);
    Usage();
    return EXIT_USAGE;
}

// Reads the arguments into s; CONTINUE_RUN when the run may start, else the exit code.
int parseArguments(int argc, char** argv, RunSettings& s) {
    if (argc < 2) return usageError("no arguments", nullptr, "an MPS file must be given");
    int i = 1;
    while (i < argc) {
        char* arg = argv[i];
        if (arg[0] != '-') {
            s.file = arg;
            ++i;
            continue;
        }
        if (i + 1 >= argc) return usageError(arg, nullptr, "the option needs a value");
        char* val = argv[i + 1];
        if (std::strcmp(arg, "-solfile") == 0) {
            s.solFile = val;
        } else if (std::strcmp(arg, "-threads") == 0) {
            if (!parseWholeInt(val, s.threads) || s.threads < 0)
                return valueError(arg, val, "not a whole number of at least 0", "Invalid number of threads\n");
        } else if (std::strcmp(arg, "-time") == 0) {
            if (!parseWholeInt(val, MIN_TIME_LIMIT, MAX_TIME_LIMIT, s.timeLimit))
                return valueError(arg, val, "not a whole number of seconds from 1 to 36000000",
                                  "Invalid limit on solution time\n");
        } else if (std::strcmp(arg, "-gap") == 0) {
            if (!parseWholeDouble(val, s.gap) || s.gap < MIN_GAP || s.gap > MAX_GAP)
                return valueError(arg, val, "not a number from 0 to 100", "Invalid value for dual gap\n");
        } else if (std::strcmp(arg, "-objBound") == 0) {
            if (!parseWholeDouble(val, s.objBound)) return usageError(arg, val, "not a finite number");
            s.objBoundGiven = true;
        } else if (std::strcmp(arg, "-cuts") == 0) {
            if (!parseIntPair(val, s.cuts.a, s.cuts.b)) return usageError(arg, val, "not two whole numbers l,h");
        } else if (std::strcmp(arg, "-click") == 0) {
            if (!parseIntPair(val, s.click.a, s.click.b)) return usageError(arg, val, "not two whole numbers l,h");
        } else if (std::strcmp(arg, "-knapsack") == 0) {
            if (!parseIntPair(val, s.knapsack.a, s.knapsack.b)) return usageError(arg, val, "not two whole numbers l,h");
        } else if (std::strcmp(arg, "-mir") == 0) {
            if (!parseIntPair(val, s.mir.a, s.mir.b)) return usageError(arg, val, "not two whole numbers l,h");
        } else if (std::strcmp(arg, "-mod2") == 0) {
            if (!parseIntPair(val, s.mod2.a, s.mod2.b)) return usageError(arg, val, "not two whole numbers l,h");
        } else if (std::strcmp(arg, "-gomory") == 0) {
            if (!parseIntPair(val, s.gomory.a, s.gomory.b)) return usageError(arg, val, "not two whole numbers l,h");
        } else if (std::strcmp(arg, "-preprocess") == 0) {
            if (!parseWholeInt(val, s.preprocess)) return usageError(arg, val, "not a whole number (0, 1 or 3)");
        } else if (std::strcmp(arg, "-LPmethod") == 0) {
            if (std::strcmp(val, "PRIME") == 0) s.lpMethod = LP_METHOD_PRIMAL;
            else if (std::strcmp(val, "DUAL") == 0) s.lpMethod = LP_METHOD_DUAL;
            else return usageError(arg, val, "not PRIME or DUAL");
        } else if (std::strcmp(arg, "-pricingRule") == 0) {
            if (std::strcmp(val, "STEEPEST") == 0) s.pricingRule = CLP::PRICING_STEEPEST;
            else if (std::strcmp(val, "DANCIG") == 0) s.pricingRule = CLP::PRICING_DANCIG;
            else return usageError(arg, val, "not STEEPEST or DANCIG");
        } else if (std::strcmp(arg, "-sepRule") == 0) {
            if (std::strcmp(val, "STEEPEST") == 0) s.sepRule = CLP::SEP_STEEPEST;
            else if (std::strcmp(val, "DANCIG") == 0) s.sepRule = CLP::SEP_DANCIG;
            else return usageError(arg, val, "not STEEPEST or DANCIG");
        } else {
            return usageError(arg, nullptr, "unknown option");
        }
        i += 2;
    }
    if (s.file == nullptr) return usageError("no MPS file", nullptr, "the last argument must name the file");
    return CONTINUE_RUN;
}

// Node pattern of the given cut types; their bits join the caller's cut types.
void applyPattern(CMPS& mps, const Pattern& p, int type1, int type2, unsigned int bits) {
    if (!p.given()) return;
    for (int t : {type1, type2}) {
        if (t < 0) continue;
        mps.m_sCutProp[t].m_iNodes = p.a;
        mps.m_sCutProp[t].m_iHeight = p.b;
    }
    mps.m_uUserCutTypes |= bits;
}

constexpr int NO_SECOND_TYPE = -1;

// The text of an exception object in flight (a CException is deleted after its text is taken).
std::string textOf(std::exception_ptr p) {
    try {
        std::rethrow_exception(p);
    } catch (CException* e) {
        std::string text = e->m_cpMsg;
        delete e;
        return text;
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
    }
    return "mps_ZORVA: unknown exception";
}

// An exception that leaves a thread of the search, which main cannot catch, ends the program as
// one that reaches main does: its text on the error stream and the exit code 2.
[[noreturn]] void onTerminate() {
    const std::exception_ptr p = std::current_exception();
    std::cerr << (p ? textOf(p) : std::string("mps_ZORVA: terminated")) << std::endl;
    std::_Exit(EXIT_FAILURE_CAUGHT);
}

int run(RunSettings& s) {
    char* dot = nullptr;
    char* name = getStripedName(s.file, dot);
    CMPS mps(name);
    if (dot != nullptr) *dot = '.';

    if (s.preprocess == PREP_NONE) mps.m_uPrepFlags = 0;
    else if (s.preprocess != PREP_ALL) mps.skipSymmetrySearch();
    mps.setThreadNum(s.threads);
    if (s.configure != nullptr) s.configure(mps);
    if (s.cuts.a == NO_CUT_ROUNDS) mps.m_uGenFlags &= CLP::GEN_COLUMNS;

    // The time limit counts from the start of the clock, which starts before the file is read:
    // the limit bounds the whole run, reading and the preprocessing that reading runs included.
    mps.m_lTimeLimit = s.timeLimit;
    mps.startClock();
    mps.checkSolutionFile(s.solFile, s.file);
    mps.read(s.file);

    // A problem that preparation decided (proved infeasible, or solved with every column fixed) is
    // solved already: optimize then only reports it.
    if (mps.m_uState & (CLP::STATE_PREPARED | CLP::STATE_SOLVED)) {
        if (!(mps.m_uState & CLP::STATE_SOLVED)) {
            if (s.cuts.given()) mps.setAutoCutPattern(s.cuts.a, s.cuts.b);
            applyPattern(mps, s.mir, CMIP::CUT_MIR, NO_SECOND_TYPE, BITS_MIR);
            applyPattern(mps, s.gomory, CMIP::CUT_GOMORY_SPARSE, CMIP::CUT_GOMORY_DENSE, BITS_GOMORY);
            applyPattern(mps, s.mod2, CMIP::CUT_MOD2_SPARSE, CMIP::CUT_MOD2_DENSE, BITS_MOD2);
            applyPattern(mps, s.knapsack, CMIP::CUT_KNAPSACK, NO_SECOND_TYPE, BITS_KNAPSACK);
            applyPattern(mps, s.click, CMIP::CUT_CLICK, NO_SECOND_TYPE, BITS_CLICK);
            mps.m_iLpMethod = s.lpMethod;
            mps.m_iUserPricingRule = s.pricingRule;
            mps.m_iUserSepRule = s.sepRule;
        }
        // The bound is in the file's objective sense; none is given without the option (a
        // default value would be a bound of one of the two senses). It holds for a problem that
        // preparation solved alone too: a solution that does not beat it is no answer.
        if (s.objBoundGiven) mps.changeObjBound(s.objBound);
        mps.optimize(s.timeLimit, s.gap, nullptr);
    }
    mps.printSolution(s.solFile);
    return EXIT_DONE;
}

} // namespace

int runMpsCommand(int argc, char** argv, void (*configure)(CMPS&)) {
    RunSettings s;
    s.configure = configure;
    const int rc = parseArguments(argc, argv, s);
    if (rc != CONTINUE_RUN) return rc;
    std::set_terminate(onTerminate);
    try {
        return run(s);
    } catch (...) {
        std::cerr << textOf(std::current_exception()) << std::endl;
    }
    return EXIT_FAILURE_CAUGHT;
}
