// The problem object CLP: members, bits, constants and virtual operations, with the
// declarations of matrix storage, messages and the later families of methods.
// Members are public: the class library exposes them and later subsystems read them.
#ifndef ZORVA_LP_H
#define ZORVA_LP_H

#include <pthread.h>

#include <climits>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <memory>
#include <ostream>
#include <vector>

#include "except.h"
#include "lpOriginal.h"

#ifndef ZORVA_THREAD_CAP
#define ZORVA_THREAD_CAP 48
#endif

class CLU;        // core/lp/lu.h
class CPrepStack; // core/lp/prepStack.h
class CNormCone;  // core/lp/normCone.h

class CLP {
public:
    // ---- static constants -------------------------------------------------------------
    static constexpr double INF = 1e20;             // infinite row side
    static constexpr double VAR_INF = 1e12;         // infinite column bound (m_dVarInf)
    static constexpr double MAX_BIG_M = 1e20;
    static constexpr int SHIFT = 0x40000000;        // state offset; m_iCertLine == SHIFT: no certificate
    static constexpr double BAD_NORM_FACTOR = 2.0;
    // Time limit that optimize takes when none is given: a CMIP then keeps to m_lTimeLimit.
    static constexpr long long OWN_TIME_LIMIT = LLONG_MIN;
    // m_lDeadline of an object whose simplex loops may run as long as they need.
    static constexpr long long NO_DEADLINE = 0;
    // Refactorisations one pivot search may ask for: a sound search settles after two or three
    // (an updated factor that disagrees, then a careful one); one that goes on is turning in a
    // circle on rounding noise.
    static constexpr int MAX_SEEK_REFACTORS = 16;
    // Iterations of a simplex loop between two readings of the clock against m_lDeadline: far
    // below the time of any limit, and the reading costs little next to so many iterations.
    static constexpr int DEADLINE_CHECK_PERIOD = 16;

    // ---- row type word m_puCtrType ----------------------------------------------------
    static constexpr unsigned int CTR_KEEP = 0x1;
    static constexpr unsigned int CTR_HAS_LHS = 0x2;
    static constexpr unsigned int CTR_HAS_RHS = 0x4;
    static constexpr unsigned int CTR_EQUATION = 0x8;
    static constexpr unsigned int CTR_IN_REF_FRAME = 0x10;
    static constexpr unsigned int CTR_NORM_CUT = 0x80000000u;

    // ---- column type word m_puVarType -------------------------------------------------
    static constexpr unsigned int VAR_INTEGER = 0x1000;
    static constexpr unsigned int VAR_LB_IMPLIED = 0x01000000;
    static constexpr unsigned int VAR_UB_IMPLIED = 0x02000000;
    static constexpr unsigned int VAR_IN_NORM_CTR = 0x04000000;
    static constexpr unsigned int VAR_HAS_LB = 0x10000000;
    static constexpr unsigned int VAR_HAS_UB = 0x20000000;
    static constexpr unsigned int VAR_FIXED = 0x40000000;
    static constexpr unsigned int VAR_IN_REF_FRAME = 0x80000000u;

    // ---- state word m_uState ----------------------------------------------------------
    static constexpr unsigned int STATE_CLOSED = 0x1;
    static constexpr unsigned int STATE_PREPARED = 0x2;
    static constexpr unsigned int STATE_SOLVED = 0x4;
    static constexpr unsigned int STATE_OPTIMAL = 0x10;
    static constexpr unsigned int STATE_INFEASIBLE = 0x20;

    // ---- switch words -----------------------------------------------------------------
    static constexpr unsigned int GEN_ROWS = 0x1;
    static constexpr unsigned int GEN_COLUMNS = 0x2;
    static constexpr unsigned int GEN_SEPARATE = 0x4;
    static constexpr unsigned int MSG_NO_LP = 0x1;
    static constexpr unsigned int MSG_SILENT = 0x10;
    static constexpr unsigned int PREP_ON = 0x1;

    // ---- storage-order word m_uMatrixOrder ------------------------------
    static constexpr unsigned int ORDER_BY_COLUMNS = 0x1;
    static constexpr unsigned int ORDER_COLUMNS_PACKED = 0x10;
    static constexpr unsigned int ORDER_BY_ROWS = 0x100;
    static constexpr unsigned int ORDER_ROWS_PACKED = 0x1000;

    // ---- enums ------------------------------------------------------------------------
    enum enPricingRule { PRICING_DANCIG = 0, PRICING_STEEPEST = 1 };
    enum enSepRule { SEP_DANCIG = 0, SEP_PARTIAL = 1, SEP_STEEPEST = 2 };

    // ---- members in declaration order ------------------------------------
    bool m_bIsLp;
    char m_cpMsgBuf[256];
    int m_iThreadIdx;
    char m_cpProblemName[32];
    std::ostream* m_pLogStream;  // none, an owned file stream, or std::cerr (never owned)
    bool m_bLogStreamOwned;      // true only for a file stream opened by this object
    bool m_bMaximize;
    int m_iColNum;
    int m_iBaseColNum;
    int m_iMaxColNum;
    int m_iRowNum;
    int m_iBaseRowNum;
    int m_iMaxRowNum;
    int m_iEntryNum;
    int m_iBaseEntryNum;
    int m_iMaxEntryNum;
    double* m_pdCost;
    double* m_pdCostCopy;
    int m_iObjScaleExp;
    double* m_pdCtrSide;
    double* m_pdVarBd;
    char* m_pEntryMem;
    CNormCone* m_pNormCone;
    int* m_piColNext;
    int* m_piRowNext;
    int* m_piEntryRow;
    int* m_piEntryCol;
    double* m_pdEntryVal;
    int* m_piRowFirst;
    int* m_piRowLen;
    int* m_piColFirst;
    int* m_piColLen;
    signed char* m_pcRowScale;
    signed char* m_pcColScale;
    unsigned int m_uMatrixOrder;
    int* m_piCtrHd;
    int* m_piVarHd;
    unsigned int* m_puVarType;
    unsigned int* m_puCtrType;
    // tolerances (declaration order of the Tolerances table)
    double m_dZeroTol;
    double m_dVarInf;
    double m_dCtrTol;
    double m_dVarTol;
    double m_dShadowPriceTol;
    double m_dRedCostTol;
    double m_dPrimeRatioTol;
    double m_dDualRatioTol;
    double m_dAbsPivTol;
    double m_dRelPivTol;
    double m_dMaxPivTol;
    double m_dPivAbsDiffTol;
    double m_dPivRelDiffTol;
    double m_dPrimeDegenTol;
    double m_dDualDegenTol;
    double m_dBigM;
    double m_dSepCutoff;
    double m_dPricingCutoff;
    char* m_pColMem;
    char* m_pRowMem;
    char* m_pColSimplexMem;
    char* m_pRowSimplexMem;
    double m_dObjConst;
    double m_dObjMult;
    double m_dNonBasicObj;
    double m_dObjVal;
    double* m_pdBasicVal;
    double* m_pdDual;
    unsigned int m_uState;
    int m_iCertLine;
    // Work arrays that many routines borrow (m_pdUd to m_pdNorm): their sizes, the forms they are
    // read in and the rules of borrowing them are stated in workViews.h.
    double* m_pdUd;
    double* m_pdUb;
    int* m_piAuxBuf;
    double* m_pdAuxBuf;
    double* m_pdAuxRowBuf;
    double* m_pdNorm;
    bool m_bPrimeFeasible;
    bool m_bDualFeasible;
    bool m_bRowNormsValid;
    bool m_bColNormsValid;
    int m_iScalingMethod;
    unsigned int m_uMsgMask;
    int m_iColNormNum;
    double* m_pdBdCopy;
    int m_iNormUpdNum;
    int m_iNormFailNum;
    double m_dPivot;
    double m_dPivLineVal;
    double m_dPrimeStep;
    double m_dDualStep;
    int m_iExtraRowNum;
    int m_iBasicRowEntryNum;
    int m_iBasicColEntryNum;
    int m_iBasisSize;
    int* m_piBasicRow;
    int* m_piRowState;
    int* m_piBasicCol;
    int* m_piColState;
    double* m_pdNonBasicRowSum;
    int m_iLpMethod;
    int m_iCurMethod;
    unsigned int m_uGenFlags;
    int m_iSepRule;
    int m_iPricingRule;
    int m_iUserSepRule;
    int m_iUserPricingRule;
    unsigned int m_uPrepFlags;
    CPrepStack* m_pPrepStack;
    int m_iBdChanged;
    CLU* m_pLU;
    int m_iLUCap;
    int m_iItNum;
    int m_iDegItNum;
    int m_iLogFreq;
    int m_iPrtbNum;
    long long m_lStartTime;
    long long m_lSolveTime;
    // ---- LU section ----------------------
    // Memory mutex of the search (set by CMIP while BranchAndCut runs, null otherwise): CLU
    // writes its growth log lines under it when it is set.
    pthread_mutex_t* m_pMemMutex = nullptr;
    // implementation members (beyond the documented member table)
    int m_iAuxBufLen;    // elements allocated in m_piAuxBuf and m_pdAuxBuf
    int m_iAuxRowBufLen; // elements allocated in m_pdAuxRowBuf
    // The last simplex run ended because its objective stopped moving (stallGuard.h): its
    // status 2 is no iteration limit of the caller's, and the solve tries the other method.
    bool m_bStalled = false;
    // The last primal run lost its basis (the LU could not factorise it) and fell back to the
    // slack basis: its end is no result, and a big-M start gives way to the dual start.
    bool m_bBasisLost = false;
    // Wall-clock moment (MISC::getTimeInMlSec) after which the simplex loops end their run with
    // STATUS_TIME_LIMIT, NO_DEADLINE for none. The MIP search sets it from its time limit for the
    // time of optimize, so that no LP of the search (root, nodes, dives) runs far past the limit.
    long long m_lDeadline = NO_DEADLINE;
    // startClock was called and no preparation has taken its start yet.
    bool m_bClockStarted = false;
    // Set by the pivot search of a simplex loop to the status with which the loop must end its run
    // (the deadline passed, or the search refactorised more often than any sound run needs); 0
    // while the run goes on.
    int m_iSeekStop = 0;
    // Refactorisations the pivot searches asked for in the running simplex loop.
    int m_iSeekRefactorNum = 0;
    // Sizes of the problem as the caller built it, recorded when it is closed (before
    // preprocessing removes rows and columns): the ranges of the handles results are staged by.
    int m_iUserRowNum = 0;
    int m_iUserColNum = 0;
    // Results staged for reading one element at a time (lpStaging.cpp), indexed by handle: column
    // values or certificate multipliers of the columns, shadow prices or multipliers of the rows.
    std::vector<double> m_vdStagedCol;
    std::vector<double> m_vdStagedRow;
    // The caller's problem, kept by a preprocessed LP from its closing on (lpFullDuals.cpp), and the
    // duals of that problem once an optimal solve has been asked for them: row duals by the
    // caller's row order with their handles, reduced costs in the order of the postsolved solution.
    std::unique_ptr<COriginalLP> m_pOrigLP;
    static constexpr int FULL_DUALS_UNTRIED = 0;
    static constexpr int FULL_DUALS_READY = 1;
    static constexpr int FULL_DUALS_FAILED = 2;
    int m_iFullDualState = FULL_DUALS_UNTRIED;
    // How the duals of the caller's problem were found: the duals of the reduced problem as they
    // are, repaired around the columns they fail, from the optimality conditions at the point, or
    // from a solve of the whole problem without preprocessing.
    static constexpr int FULL_DUALS_BY_CANDIDATE = 0;
    static constexpr int FULL_DUALS_BY_REPAIR = 1;
    static constexpr int FULL_DUALS_BY_CONDITIONS = 2;
    static constexpr int FULL_DUALS_BY_WHOLE_SOLVE = 3;
    int m_iFullDualWay = FULL_DUALS_BY_CANDIDATE;
    std::vector<double> m_vdFullRowDual;
    std::vector<double> m_vdFullRedCost;
    std::vector<int> m_viFullRowHd;
    // The infeasibility certificate of the caller's problem, made from the kept problem on the
    // first request after an infeasible end (lpOrigCert.cpp): multipliers by row and by column of
    // the kept problem, in its order, with copies of its handles.
    static constexpr int ORIG_CERT_UNTRIED = 0;
    static constexpr int ORIG_CERT_READY = 1;
    static constexpr int ORIG_CERT_FAILED = 2;
    int m_iOrigCertState = ORIG_CERT_UNTRIED;
    std::vector<double> m_vdOrigCertRow;
    std::vector<double> m_vdOrigCertCol;
    std::vector<int> m_viOrigCertRowHd;
    std::vector<int> m_viOrigCertColHd;

    // ---- construction ----------------------------------------------------
    CLP();
    explicit CLP(const char* name);
    CLP(const CLP& other, int threadIdx); // copy for search thread threadIdx
    CLP(const CLP&) = delete;
    CLP& operator=(const CLP&) = delete;

    void init();
    void setToleranceVars();

    // ---- virtual operations, in slot order -------------------------------
    /* 1 */ virtual void setCtrTol(double t);
    /* 2 */ virtual double getThisCtrTol(int i) const;
    /* 3 */ virtual bool isPureLP() const;
    /* 4,5 */ virtual ~CLP();
    /* 6 */ virtual void openMatrix(int m, int n, int nz, bool rowGen = false, bool colGen = false,
                                    int mMax = 0, int nMax = 0, int nzMax = 0);
    /* 7 */ virtual void closeMatrix();
    // extendVarType and extendCtrType check the index (CDataException as for addEntry).
    /* 8 */ virtual void extendVarType(int j, unsigned int bits);
    /* 9 */ virtual void extendCtrType(int i, unsigned int bits);
    /* 10 */ virtual bool isVarStrongIntegral(int j) const;
    /* 11 */ virtual bool isVarBinary(int j) const;
    /* 12 */ virtual bool isVarScalable(int j) const;
    /* 13 */ virtual bool isVarDeletable(int j) const;
    /* 14 */ virtual bool isCtrModifyable(int i) const;
    /* 15 */ virtual bool preprocessInit();
    /* 16 */ virtual bool preprocessPlus();
    // deleteVariable checks its column index (CDataException).
    /* 17 */ virtual void deleteVariable(int j, int tag, double c, int n, int* idx, double* coef);
    /* 18 */ virtual void setCtrsInactive(int k, int* rows);
    /* 19 */ virtual void setColumnsInactive(int k, int* cols);
    /* 20 */ virtual void reallocMemForEntries(int k);
    /* 21 */ virtual void incMaxRowNumber();
    /* 22 */ virtual void incMaxColumnNumber();
    /* 23 */ virtual void allocMemForAuxArrays();
    /* 24 */ virtual bool storeObj();
    /* 25 */ virtual void restoreObj(bool recompute);
    /* 26 */ virtual bool prepare();
    /* 27 */ virtual void PRIME_InitBasis();
    /* 28 */ virtual void DUAL_initBasis();
    /* 29 */ virtual bool separate(int n, const double* x, const int* colHd, bool flag);
    /* 30 */ virtual int getColumn(int hd, int m, const int* rowHd, unsigned int& type, double& cost,
                                   double& lo, double& up, int& nz, double* val, int* row);
    /* 31 */ virtual int getRow(int hd, int n, const int* colHd, unsigned int& type, double& lhs,
                                double& rhs, int& nz, double* val, int* col, bool& scaled);
    /* 32 */ virtual int generateColumns(int m, const int* rowHd, const double* rowDual);
    /* 33 */ virtual char* getCtrName(int hd, char* buf) const;
    /* 34 */ virtual char* getVarName(int hd, char* buf) const;
    /* 35 */ virtual bool isVarLbImplied(int j) const;
    /* 36 */ virtual bool isVarUbImplied(int j) const;
    /* 37 */ virtual void reset();
    // A CLP solves without a time limit; a CMIP called without one keeps to its own m_lTimeLimit.
    /* 38 */ virtual void optimize(long long timeLimit = OWN_TIME_LIMIT, double gap = 0.0, const char* solFile = nullptr);
    /* 39 */ virtual bool isSolution() const;
    /* 40 */ virtual void printSolution(const char* fileName);
    /* 41 */ virtual void serializeMatrix(std::fstream& stream, bool write);
    /* 42 */ virtual void serializeTolVars(std::fstream& stream, bool write);
    /* 43 */ virtual void serializeFlags(std::fstream& stream, bool write);
    /* 44 */ virtual void serialize(std::fstream& stream, bool write);
    /* 45 */ virtual char* getProbStatStr(char* buf);
    /* 46 */ virtual void infoMessage(const char* text, int kind);
    /* 47 */ virtual void lpInfo(const char* method, const char* time, int its, int degIts, double obj);

    // ---- inline accessors ------------------------------------------------
    // Room for a text written at buf: up to the end of the message buffer when buf points into
    // it (the preprocessing messages append the size text to a prefix there), otherwise the size
    // of a message buffer (a caller's own buffer must hold the text).
    size_t msgRoom(const char* buf) const {
        const auto at = reinterpret_cast<std::uintptr_t>(buf);
        const auto begin = reinterpret_cast<std::uintptr_t>(m_cpMsgBuf);
        const auto end = begin + sizeof(m_cpMsgBuf);
        return at >= begin && at < end ? static_cast<size_t>(end - at) : sizeof(m_cpMsgBuf);
    }
    // Preprocessing off for the next closing; on a closed LP that was preprocessed it reopens the
    // problem as built (lpEdits.cpp), and a closed CMIP refuses it.
    void preprocOff();
    void beSilent(bool on) {
        if (on) m_uMsgMask |= MSG_SILENT;
        else m_uMsgMask &= ~MSG_SILENT;
    }
    // Changing the sense negates the stored costs and the objective constant, so that the costs
    // entered so far keep their meaning in the user's sense (lpMatrix.cpp).
    void setObjSense(bool maximize);
    // Infeasible when the state word says so (preparation or a solve proved it, with or without a
    // certificate), or when the last dual simplex end left a certificate line (m_iCertLine ==
    // SHIFT means "no certificate").
    bool isLpInfeasible() const {
        return (m_uState & STATE_INFEASIBLE) != 0 || (m_iCertLine != SHIFT && m_bDualFeasible);
    }
    // (an unbounded certificate is a tight position, never negative)
    bool isLpUnbounded() const { return m_iCertLine != SHIFT && m_iCertLine >= 0 && m_bPrimeFeasible; }

    // ---- tolerance setters and name --------------------------------------
    void setVarTol(double t);
    void setShadowPriceTol(double t);
    void setRedCostTol(double t);
    void setDegenTol(double p, double d);
    void setPivTol(double a, double r, double mx, double ad, double rd);
    void setProblemName(const char* name);
    void getProblemName(char* buf) const;

    // ---- matrix storage and building ------------------------------------
    void allocMemForProblem();
    void allocMemForRows();
    void allocMemForColumns();
    void allocMemForEntries();
    // The two block reallocations take the new capacity and set the capacity member only after the
    // new block exists (the object keeps its old block when the allocation throws).
    void reallocMemForRows(int newCap);
    void reallocMemForColumns(int newCap);
    void reallocMemForAuxArrays(bool rowsGrew, bool colsGrew);
    // Building. Every row and column index is checked against the lines added so far, and a line
    // given whole needs a count of at least 0 (with both arrays when it is positive); otherwise
    // CDataException "<op>: row index out of range" (or column, or "entry count out of range").
    // The type word of addVar and addCtr carries the caller's bits; the bound bits (VAR_HAS_LB,
    // VAR_HAS_UB, VAR_FIXED) and side bits (CTR_HAS_LHS, CTR_HAS_RHS, CTR_EQUATION) always come
    // from the values given, never from the word.
    // addEntry(v, i, j): i < 0 sets the cost of column j. An entry given for a (row, column) pair
    // that already has one is summed with it: until the problem is prepared the two are kept and
    // preparation sums them (a sum at or below m_dZeroTol leaves no entry); on a prepared
    // problem v is added to the existing entry at once (a sum of 0 stays, as changeEntry leaves a
    // 0). safeAddRow and safeAddColumn (and addRow, addColumn, addNewRow, addNewColumn through
    // them) store a line that names a column (row) twice with one entry holding the sum. Either
    // way the factorisation never sees two entries at one position.
    // A line handed to the line additions may lie anywhere in the work arrays m_pdAuxBuf and
    // m_piAuxBuf, whether the caller passes the members themselves or pointers into them: when an
    // addition grows those arrays (their contents are copied over), the caller's pointers are
    // moved to the same places in the new arrays. AuxLineFollower notes where the pointers lie on
    // entry and moves them after each growth.
    class AuxLineFollower {
    public:
        AuxLineFollower(const CLP& lp, double*& val, int*& idx);
        void follow(const CLP& lp);

    private:
        double*& m_rVal;
        int*& m_rIdx;
        long long m_lValOffset; // position of val in m_pdAuxBuf, -1 when it lies elsewhere
        long long m_lIdxOffset; // position of idx in m_piAuxBuf, -1 when it lies elsewhere
    };
    int addVar(int hd, unsigned int type, double cost, double lo, double up);
    int addCtr(int hd, unsigned int type, double lhs, double rhs);
    void addEntry(double v, int i, int j);
    int safeAddRow(int hd, unsigned int type, double lhs, double rhs, int nz, double*& val, int*& col,
                   bool sort);
    int addRow(int hd, unsigned int type, double lhs, double rhs, int nz, double* val, int* col,
               bool sort);
    int safeAddColumn(int hd, unsigned int type, double cost, double lo, double up, int nz, double*& val,
                      int*& row, bool sort);
    int addColumn(int hd, unsigned int type, double cost, double lo, double up, int nz, double* val,
                  int* row, bool sort);
    void buildRowColLists();

    // ---- reading and editing ---------------------------------------------
    double getLHS(int i) const;
    double getRHS(int i) const;
    void setCtrBounds(int i, double lhs, double rhs);
    void setLHS(int i, double v);
    void setRHS(int i, double v);
    double getVarLoBound(int j) const;
    double getVarUpBound(int j) const;
    void setVarBounds(int j, double lo, double up);
    void setVarLoBound(int j, double v);
    void setVarUpBound(int j, double v);
    // The bounds of column j in internal units with an absent side as -+m_dVarInf, whatever is
    // stored for it (a column without finite bounds is held at 0 with both stored values 0).
    double loBoundOf(int j) const { return (m_puVarType[j] & VAR_HAS_LB) ? m_pdVarBd[2 * j] : -m_dVarInf; }
    double upBoundOf(int j) const { return (m_puVarType[j] & VAR_HAS_UB) ? m_pdVarBd[2 * j + 1] : m_dVarInf; }
    double getObjCoeff(int j) const;
    void setObjCoeff(int j, double v);
    void setObjective(const double* cost, bool maximize, bool scale);
    void setObjective(int k, bool maximize);
    void changeEntry(double v, int i, int j);
    void multiplyCtr(int i, double x);
    void unpackRow(int k, double* dst) const;
    // Non-virtual listings; they share names with the hooks of slots 30 and 31. A subclass
    // that overrides a hook must add "using CLP::getRow; using CLP::getColumn;".
    int getRow(int i, double* val, int* col, bool scaled) const;
    int getColumn(int j, double* val, int* row, bool scaled) const;

    // ---- messages and log stream ----------------------------------------
    void __lpInfo();
    void openLogStream(const char* name);
    void writeStrToLogStream(const char* text);
    void closeLogStream();

    // ---- simplex memory (lpBasis.cpp), objective value (lpSolve.cpp), new rows (lpNewLines.cpp)
    // simplex memory and sums.
    void allocRowMemForSimplex();
    void allocColMemForSimplex();
    void allocMemForNorms();
    void reallocRowMemForSimplex();
    void reallocColMemForSimplex();
    void reallocMemForNorms();
    void allocMemForSimplex();
    void incColumnSum(int j, double x);
    // objective value in user units and sense.
    double getObjVal();
    // a row added to a closed problem (used by the norm-cone separator).
    int addNewRow(int hd, unsigned int type, double lhs, double rhs, int nz, double*& val, int*& col,
                  bool scaled, int exp, int nCols, bool enterBasis);

    // ---- input checks (lpInput.cpp) ---------------------------------------------------
    // Every public operation that takes a row or column index checks it with one comparison and
    // throws CDataException "<op>: row index out of range" (or column) when it names no line.
    void requireRow(int i, const char* op) const {
        if (static_cast<unsigned int>(i) >= static_cast<unsigned int>(m_iRowNum)) throwBadIndex(op, "row");
    }
    void requireColumn(int j, const char* op) const {
        if (static_cast<unsigned int>(j) >= static_cast<unsigned int>(m_iColNum)) throwBadIndex(op, "column");
    }
    [[noreturn]] void throwBadIndex(const char* op, const char* kind) const;
    // The entry count of a line given whole: not negative, and with both arrays present when it
    // is positive; otherwise CDataException "<op>: entry count out of range" (or "... entry
    // arrays missing").
    static void requireLineCount(int nz, const void* val, const void* idx, const char* op);
    // Coefficients and costs must be finite numbers; bounds and sides must not be NaN (the IEEE
    // infinities are the infinite values). Both throw CDataException "<op>: <what> is not a number"
    // or "... is not a finite number".
    static void requireFinite(double v, const char* op, const char* what);
    static void requireNumber(double v, const char* op, const char* what);
    // The IEEE infinities as the stored infinite values: +-INF for sides, +-m_dVarInf for bounds.
    static double sideValue(double v) { return v == HUGE_VAL ? INF : (v == -HUGE_VAL ? -INF : v); }
    double boundValue(double v) const {
        return v == HUGE_VAL ? m_dVarInf : (v == -HUGE_VAL ? -m_dVarInf : v);
    }
    // Whether a line can hold no value at all: bounds or sides that cross, a lower bound or left
    // side at or beyond the infinite value, an upper bound or right side at or below minus the
    // infinite value, or a row without entries whose sides exclude 0. Such an LP is infeasible
    // without a certificate; preparation and optimize test it first (lpInput.cpp).
    bool hasContradictoryLine() const;
    // Sums the entries that name the same (row, column) into one, dropping sums at or below
    // m_dZeroTol; one pass over the pool. Returns the number of entries removed (lpInput.cpp).
    int mergeDuplicateEntries();
    // Drops the problem and every result: simplex memory, factorisation, postsolve stack, norm
    // cones, state, certificate and objective transformations (settings stay). openMatrix calls it
    // so that a reopened object behaves like a new one.
    void dropProblem();
    // Columns that the postsolve replay appends behind the current ones.
    int postsolveColumnNum() const;
    // While preprocessing runs, the column handles are replaced by indices into the postsolve
    // stack's handle table, so that the reductions may use negative handles as marks whatever
    // handles the caller chose. The scope object restores the caller's handles of the columns
    // left when preprocessing ends, also when it throws.
    bool m_bPrepHandleIds = false;
    class PrepHandleScope {
    public:
        explicit PrepHandleScope(CLP& lp);
        ~PrepHandleScope();
        PrepHandleScope(const PrepHandleScope&) = delete;
        PrepHandleScope& operator=(const PrepHandleScope&) = delete;

    private:
        CLP& m_lp;
    };

    // ---- helpers ----------------------------------------------------------------------
    // Releases every block, work array and the CLU this object owns (not the shared objects).
    void freeOwnedMemory();
    // Releases the row, column and entry blocks and the work arrays; capacities and sizes become 0.
    void freeProblemMemory();
    // Sets the slices of the row, column and entry blocks for the given capacities.
    void setRowPointers(char* block, int cap);
    void setColPointers(char* block, int cap);
    void setEntryPointers(char* block, int cap);

    // ---- scaling (lpScale.cpp) ---------------------------------------------
    // Exponents are clamped to the signed-byte range; columns with isVarScalable false keep 0.
    void scaleMatrix();
    void unscaleMatrix();
    int SCL_getMaxEntryExponent(int& minExp);
    void SCL_MinMaxScale(int maxExp);
    // Borrows m_piAuxBuf[0..m+n) as queue marks (left cleared); listA, listB hold m+n ints each.
    bool SCL_estimateExponent(int level, int* listA, int* listB, bool apply);
    void SCL_IdealScaling(int maxExp);
    bool SCL_computeLevels(double level, struct SCL_Groups& groups); // potentials in m_pdAuxBuf
    void SCL_HScale(int rounds, bool flag, bool finalRowPass);
    void SCL_HScaleRows(bool flag);
    void SCL_HScaleRow(int i, bool flag);
    void SCL_HScaleColumns(bool flag);
    void SCL_HScaleColumn(int j, bool flag);
    // Step of a heuristic pass for a line at exponent current whose entries ask for wanted.
    static int SCL_heuristicStep(int current, long long wanted);
    void SCL_scaleMatrix();
    void SCL_ShiftScaleFactors();
    void SCL_scaleObj();

    // ---- matrix compression and alignment (lpCompress.cpp) ----------------
    // Leaves the column map in m_piAuxBuf and the row map in m_pdAuxRowBuf (read as ints).
    // Returns false when an empty row excludes 0 (the problem is infeasible); such a row is kept.
    // prepMode: an entry-less column with a handle >= 0 goes through deleteVariable (value by its
    // cost) unless it is not deletable or unbounded (then kept); "columns left + column records
    // = index offset" is checked (CDataException).  Details in lpCompress.cpp.
    bool compressMatrix(int firstRow, int firstCol, bool prepMode, bool rebuild);
    void alignMatrixByColumns();
    void alignMatrixByRows();

    // ---- LP preprocessing (lpPrepBounds.cpp, lpPrepParallel.cpp, lpPrepSubst.cpp, lpPreprocess.cpp)
    //      The one-line tests of a row or column they share (rowLive, hasLhs, isInt and the like)
    //      stand in lineTests.h, for CLP and CMIP alike.
    bool preprocess();                    // false: infeasible
    int basicPreprocess(bool dominated);  // changes made, -1: infeasible
    bool preprocessMatrix();
    bool preprocessMatrix(int last);
    bool preprocessCtr(int i, int& tail, double& lhs, double& rhs, double& minOut, double& maxOut);
    void labelActiveCtrs(int j, int& tail);
    int deleteFixedVars();                // removed columns, -1: crossing bounds (infeasible)
    void deleteFixedVar(int j);
    bool dualFixVar(int j);
    // Row entries that the single-lock tests of dualFixVar may still read in the current pass of
    // deleteFixedVars, which sets it in proportion to the size of the problem (no limit outside).
    long long m_lLockScanBudget = 0x7fffffffffffffffLL;
    // During a pass of deleteFixedVars: the activity bounds of whole rows over their live
    // columns, made when a single-lock test of dualFixVar first needs a row, and valid while
    // m_lLockEpoch has not moved since (every change of a column in the pass moves it). They let
    // the test turn down a column without reading its lock row; null outside the pass.
    struct LockRowActivity {
        double minAct = 0.0, maxAct = 0.0, absAct = 0.0; // absAct: sum of the finite terms' magnitudes
        int minInf = 0, maxInf = 0;
        long long epoch = -1;
    };
    LockRowActivity* m_pLockRows = nullptr;
    long long m_lLockEpoch = 0;
    int deleteRedundantRows(bool unused); // changes, -1: an empty or singleton row is infeasible
    int deleteSingletonRow(int i);        // 1 removed, 0 kept, -1: contradicts the column's bounds
    void setImpliedVarBounds();
    void setCtrImpliedVarBounds(int i);
    int shiftBounds();
    static double GCD(double a, double b);
    int processParallelRows();
    int seekIncludedCtrs(int maxLen);
    // Searches for at most timeLimit milliseconds, and never past m_lDeadline when one is set.
    int processDominatedRows(long long timeLimit);
    int processParallelColumns();
    int getBestFillInColumn(int i);
    int estimateFillIns(int i, int mode);
    void substitute(int i, int j);
    void fixFreeVariable(int j);
    // Helpers of the reductions: activity bounds over the live entries of row i (finite parts and
    // counts of infinite terms), live entry counts, row removal, merging of duplicate entries.
    void prepRowActivity(int i, double& minAct, double& maxAct, int& minInf, int& maxInf) const;
    int prepLiveRowLen(int i) const;
    int prepLiveColLen(int j) const;
    void prepRemoveRow(int i);
    bool prepEmptyRowFeasible(int i) const;
    bool prepSubstAllowed(int j) const;
    bool prepLockValue(int i, int j, bool below, double& v) const;
    void prepMergeDuplicateEntries();

    // ---- LP solve drivers and results (lpSolve.cpp) -----------------------------------
    // Caps of the solve loop: simplex runs within one phase, and separation/generation rounds.
    static constexpr int MAX_SIMPLEX_ALTERNATIONS = 64;
    static constexpr int MAX_GENERATION_ROUNDS = 10000;
    long long m_lSolveItNum = 0; // simplex iterations of the last optimize, over all simplex runs
    // How the last optimize ended: a status of solveLP (STATUS_*), or STATUS_NOT_SOLVED before
    // any. solveStatusName gives it as a text that names the outcome or the limit that stopped it.
    int m_iSolveStatus = STATUS_NOT_SOLVED;
    int getSolveStatus() const { return m_iSolveStatus; }
    const char* solveStatusName() const;
    // Norm-cone cuts along the ray of an unbounded end of the primal simplex (lpSolve.cpp):
    // the number of cuts added (0: every cone allows the ray, which then proves unboundedness).
    int cutConesAlongRay();
    // Whether the problem carries norm constraints that the solve must hold by cuts.
    bool hasNormCones() const;
    // Magnitude of an LP point beyond which the cuts of a cone it breaks are not chased further
    // (a fraction of the stand-in m_dVarInf for an infinite bound), and the factor by which a
    // point far along a ray lies beyond the point where the ray starts.
    double coneReachLimit() const { return m_dVarInf * CONE_REACH_FRACTION; }
    static constexpr double CONE_REACH_FRACTION = 1e-3;
    static constexpr double RAY_REACH = 1e6;
    // While cutConesAlongRay runs the separation: the ray (values of the n columns in user
    // units) and the step to the far point, which the default separate reads; null otherwise.
    const double* m_pdConeRay = nullptr;
    double m_dConeRayStep = 0.0;
    std::vector<double> m_vdConeRay; // room for the ray, kept between solves
    int solveLP(bool generate);
    int solveConesGuarded(bool generate);
    int solveFromPrimalStart();
    int solveFromDualStart();
    int solveProblem(bool separate, bool generateCols);
    // Iteration cap of each simplex run of a solve: grows with the problem size (see lpSolve.cpp).
    int solveIterationCap() const;
    // The precondition of optimize: a closed problem whose preparation succeeded (or decided it);
    // otherwise a CDataException whose text, led by who, says what is missing.
    void requireSolvable(const char* who) const;
    // The objective constant m_dObjConst must be a number of magnitude below INF: the solver takes
    // objective values of INF or more for "no value", so a larger constant would make every value
    // of the objective infinite. Otherwise a CDataException led by who names the constant. Called
    // when the problem is closed and when it is solved.
    void requireUsableObjConst(const char* who) const;
    double getNotScaledObjVal(double v) const;
    double getScaledObjVal(double v) const;
    // Adds the objective term c v of a column taken out at value v to the constant. The cost c is
    // read in the units of the current costs, which a MIP classification may have divided by
    // m_dObjMult; the constant is kept in the undivided units in which values are reported.
    void addToObjConst(double c, double v) { m_dObjConst += m_dObjMult * c * v; }
    int getSolution(double*& x, int*& hd);
    // After a preprocessed optimum the two dual getters cover the problem as the caller built it:
    // the reduced costs of all columns in the order of getSolution (current columns, then those
    // preprocessing removed) and the duals of all the caller's rows in their order, then of the
    // rows added after closing, with their handles; arrays passed in must have room for that many.
    // Otherwise (no preprocessing, columns added after closing, a change after closing, or a
    // point that is optimal only for the problem as solved) they cover the current rows and
    // columns: the duals of the problem as solved.
    int getReducedCosts(double*& d, int*& hd);
    int getShadowPrices(double*& y, int*& hd);
    // Duals of the caller's problem after a preprocessed optimal solve (lpFullDuals.cpp):
    // copyOriginal keeps the problem at closing, forgetOriginal drops it when the problem changes,
    // hasFullDuals computes the duals on first use and tells whether they exist.
    std::unique_ptr<COriginalLP> copyOriginal() const;
    void forgetOriginal();
    bool hasFullDuals();
    bool computeFullDuals();
    // Both return false (and counts 0) when the last solve left no such certificate. A
    // preprocessed LP that keeps the caller's problem gives the infeasibility certificate of that
    // problem: its rows and columns in the order they were built, with their handles (arrays passed
    // in must have room for that many), or none when no multipliers prove it.
    bool whyLpInfeasible(int& m, int*& rowHd, double*& rowMult, int& n, int*& colHd, double*& colMult);
    // The certificate of the problem solved (current rows and columns) that the last dual end left
    // in m_pdUd, with the same conventions for the arrays.
    bool reducedInfeasibility(int& m, int*& rowHd, double*& rowMult, int& n, int*& colHd, double*& colMult);
    // The first row without entries whose sides exclude 0 (beyond the row tolerance), or -1.
    int contradictoryEmptyRow() const;
    // The certificate of the kept problem (lpOrigCert.cpp): hasOriginalCertificate makes it on
    // first use after an infeasible end and tells whether it exists; the others are its steps
    // (row multipliers carried over from the reduced certificate, taken from a kept row without
    // entries, or found by a phase-1 solve of the kept problem; then completed by the column
    // multipliers and verified).
    bool hasOriginalCertificate();
    bool reducedCertificateByHandle(std::vector<double>& y);
    bool keptEmptyRowCertificate(std::vector<double>& y) const;
    bool phaseOneCertificate(int method, std::vector<double>& y);
    bool completeOriginalCertificate(std::vector<double>& y, std::vector<double>& z) const;
    bool whyLpUnbounded(int& n, double*& x, double*& ray, int*& colHd);
    // Decodes m_iCertLine of an infeasible dual end into a line code (row i+1, column ~j) and its side.
    bool decodeInfeasibleLine(int& line, bool& above) const;
    // Moves held columns that sit at an absent (infinite) bound to their finite other bound;
    // returns how many moved. The caller recomputes the solution.
    int releaseInfiniteBounds();
    static constexpr int MAX_BOUND_RELEASES = 8;
    // Largest violation of a bound or side by the current basic solution, in user units and
    // relative to max(1, |bound|); the feasibility tests of the simplex work in scaled units.
    double userPrimalViolation() const;
    // Whether the problem solved is the one preprocessing left: its solution is extended to the
    // caller's problem through the postsolve records.
    bool isReducedByPreprocessing() const;
    static constexpr int MAX_POLISH_PASSES = 3;
    // One step of iterative refinement of the basic values: the residual of the tight rows is
    // solved with the factorisation and added. Needs a compressed basis (no bound rows).
    void refineBasicSolution();
    // Whether the infeasibility certificate of the last dual end is a proof: every multiplier
    // picks a side or bound that exists, and the weighted sides add up to a negative total.
    bool infeasibilityProven();

    // ---- Basis save and restore (lpBasisIO.cpp) ---------------------------------------
    enum enBasisForm { BASIS_INT = 0, BASIS_SHORT = 1, BASIS_BITS = 2 };
    static enBasisForm basisForm(int m, int n);
    static int basisLength(int m, int n); // ints written by saveBasis for m rows, n columns
    int saveBasis(int* buf);
    int saveIntBasis(int* buf);
    int saveShortBasis(int* buf);
    int saveBasisBitwise(unsigned int* buf);
    void restoreBasis(int* buf);
    void restoreBasis(int* rowState, int* colState);
    void restoreIntBasis(int* buf);
    void restoreShortBasis(int* buf);
    void restoreBasisBitwise(unsigned int* buf);
    // Recomputes the solution of a restored basis (updateSolution); a partition that the LU
    // cannot factorise gives way to the slack basis (PRIME_slackBasis). Returns false then.
    bool updateSolutionOrSlackBasis();

    // ---- LP solution, certificate and matrix printing (lpPrint.cpp) -------------------
    static constexpr int NAME_BUF_LEN = 64; // name buffers of the printers (MPS names are up to 63)
    void showWhyLpInfeasible(const char* fileName);
    void showWhyLpInfeasible(std::ostream& out);
    void showWhyLpUnbounded(const char* fileName);
    void printRow(int i, bool scaled, bool withValues);
    void printCtr(int nz, const double* val, const int* col, double side, bool le);
    void printColumn(int j);
    void printMatrix(const char* fileName, bool scaled);

    // ---- Basis partition, solution computation, pivots, crash (lpBasis.cpp, lpNewLines.cpp,
    //      lpPivot.cpp, lpDualInit.cpp, lpChecks.cpp) ------------------------------------
    // Pivot scratch inside the simplex row block: 2*P ints and P doubles (P = m_iMaxRowNum +
    // m_iLUCap + 1), used for the sparse vectors handed to the CLU updates and by the crash.
    int* m_piPivIdx = nullptr;
    double* m_pdPivVal = nullptr;
    // The held positions (k..n-1) where the pivot row m_pdUd may be non-zero, each once, as
    // computePivotRow left them (m_iUdHeldNum of them, -1: no list); the marks (one byte per
    // column, left cleared) keep the row-wise product from listing a position twice. Both live
    // in the simplex column block. m_bUdListForPivot: the dual method's basis change may update
    // the duals over that list only (doPivot clears it).
    int* m_piUdHeldIdx = nullptr;
    unsigned char* m_pcUdMark = nullptr;
    // Scratch of the long-step ratio test, one per column in the simplex column block: the
    // candidates not yet looked at, each with its ratio, taken out smallest ratio first.
    struct RatioKey {
        double ratio;
        int code;
    };
    RatioKey* m_pRatioKeys = nullptr;
    int m_iUdHeldNum = -1;
    bool m_bUdListForPivot = false;
    bool m_bPivotChangedPartition = false; // the last basis change did alter the partition
    // Packed copy of the rows (lpRowCopy.cpp): the entries of row i lie at start[i] ..
    // start[i+1]-1 of col and val (stored values), in the order of the row list. The row-wise
    // products of the simplex methods walk it instead of the linked row lists, whose every step
    // waits for the load of the previous one. It is made when first needed; every simplex call
    // drops it at its start (the matrix may have been edited in place since), and a change of
    // the sizes or of the value array found when it is used makes it anew as well. The arrays
    // are kept for the next copy, which reuses them when they are large enough.
    struct RowCopy {
        std::unique_ptr<int[]> start;
        std::unique_ptr<int[]> col;
        std::unique_ptr<double[]> val;
        long long rowCap = 0, entryCap = 0;
        bool valid = false;
        int rows = 0, cols = 0, entries = 0;
        const double* source = nullptr;
    };
    RowCopy m_RowCopy;
    void dropRowCopy() { m_RowCopy.valid = false; }
    // One double per column, zero everywhere between uses (lpDual.cpp): the row-wise gathers of
    // the entering direction and of the weight update place the factors of the partition columns
    // in it by column index, so that an entry of the row copy finds its factor without decoding
    // the column state. Grown when first needed with more columns; never shrunk.
    std::unique_ptr<double[]> m_pdColumnFactors;
    long long m_lColumnFactorCap = 0;
    double* columnFactors();
    // One double per row, zero everywhere between uses (lpBasis.cpp): the column-wise completion
    // of the duals places the multipliers of the tight rows in it by row index, so that an entry
    // of a held column finds its multiplier without decoding the row state. Grown when first
    // needed with more rows; never shrunk.
    std::unique_ptr<double[]> m_pdRowFactors;
    long long m_lRowFactorCap = 0;
    double* rowFactors();
    // The array of at least need zeros behind columnFactors and rowFactors, grown with slack.
    double* zeroedFactors(std::unique_ptr<double[]>& array, long long& cap, long long need, const char* what);
    // Where the pivot row m_pdUd may be non-zero after computePivotRow: every position below
    // m_iUdDirtyPrefix and the first m_iUdDirtyNum entries of m_piUdHeldIdx (the held list,
    // followed by positions that swapNonBasicColumns moved values to). -1: anywhere, so the
    // next pivot row clears the whole array. Any user of m_pdUd as scratch outside the pivot
    // row routines must call forgetPivotRow.
    int m_iUdDirtyNum = -1;
    int m_iUdDirtyPrefix = 0;
    void forgetPivotRow() { m_iUdDirtyNum = -1; }
    // One simplex run (dual, primal, strong branching): the row copy is made anew (the matrix
    // may have been edited in place since the last run) and m_pdUd is taken as scratch of
    // unknown content at both ends, so that users of m_pdUd between runs need not tell.
    struct PivotRowScope {
        CLP& lp;
        explicit PivotRowScope(CLP& owner) : lp(owner) {
            lp.dropRowCopy();
            lp.forgetPivotRow();
        }
        ~PivotRowScope() { lp.forgetPivotRow(); }
        PivotRowScope(const PivotRowScope&) = delete;
        PivotRowScope& operator=(const PivotRowScope&) = delete;
    };
    // Clears the pivot row m_pdUd over n positions: where the record says it may be non-zero,
    // or everywhere.
    void clearPivotRow();
    // The packed row copy, made first when it is missing or stale.
    const RowCopy& rowCopy();
    void buildRowCopy();
    int basisCapacity() const { return m_iMaxRowNum + m_iLUCap + 1; } // P
    // Partition position of a column (basic: state - SHIFT; held: the p of p+1 or ~p).
    // The tight line at position p (0..n-1): false for a line whose dual sign is free (an equation,
    // a fixed column); otherwise whether it sits at its lower side and its dual tolerance.
    bool tightLineSide(int p, bool& atLower, double& tau) const {
        if (p < m_iBasisSize) {
            const int L = m_piBasicRow[p];
            if (L >= 0) {
                if (m_puCtrType[L] & CTR_EQUATION) return false;
                atLower = m_piRowState[L] < 0;
                tau = m_dShadowPriceTol;
                return true;
            }
            if (m_puVarType[~L] & VAR_FIXED) return false;
            atLower = m_piColState[~L] < 0;
        } else {
            const int j = m_piBasicCol[p];
            if (m_puVarType[j] & VAR_FIXED) return false;
            atLower = m_piColState[j] < 0;
        }
        tau = m_dRedCostTol;
        return true;
    }
    // Tight position p of a tight line's state (p+1 or ~p).
    static int tightPosOf(int state) { return state >= 1 ? state - 1 : ~state; }
    // Whether the pool lies packed per column in column order: the entries of column j are then
    // m_piColFirst[j] .. m_piColFirst[j] + m_piColLen[j] - 1, and the hot loops walk them as a
    // range rather than along the list (each list step waits for the load of the previous one).
    bool columnsPacked() const { return m_uMatrixOrder == (ORDER_BY_COLUMNS | ORDER_COLUMNS_PACKED); }
    // Calls f(t) for every entry t of column j; packed as columnsPacked() tells.
    template <class F> void forColumnEntries(int j, bool packed, F&& f) const {
        int t = m_piColFirst[j];
        if (packed) {
            for (const int end = t + m_piColLen[j]; t < end; ++t) f(t);
        } else {
            for (; t >= 0; t = m_piColNext[t]) f(t);
        }
    }
    int getColumnPosition(int j) const {
        const int s = m_piColState[j];
        return s >= SHIFT ? s - SHIFT : (s >= 1 ? s - 1 : ~s);
    }
    // The bound a held column sits at (state < 1: lower, else upper), internal units.
    double getHeldBound(int j) const { return m_piColState[j] < 1 ? m_pdVarBd[2 * j] : m_pdVarBd[2 * j + 1]; }
    // The side a tight row sits at (state < 1: left, else right), internal units.
    double getTightSide(int i) const { return m_piRowState[i] < 1 ? m_pdCtrSide[2 * i] : m_pdCtrSide[2 * i + 1]; }
    // A column without finite bounds (it moves either way; held outside the partition at 0).
    bool isFreeColumn(int j) const { return (m_puVarType[j] & (VAR_HAS_LB | VAR_HAS_UB)) == 0; }
    int holdFreeColumnsAtZero(bool countHeld);
    void changeBounds(int j, double lo, double up);
    void compressBasis();
    void updatePartition(bool careful);
    void computeBasicColumnSum();
    void computeX(double* x, int j);
    void extendPrimeSolution(double* x, int j, int rule);
    void computeY(double* y, bool withFixed);
    void extendDualSolution(double* y, int rule, bool withFixed);
    double getReducedCost(int j, double cj, const double* y) const;
    double computeObjValue(bool recompute);
    void updateSolution();
    void updatePrimalSolution(double t);
    void updateDualSolution(int p, double t);
    void unpackRowForBasis(int i, double* d) const;
    void unpackColumnForBasis(int j, double* d, int r, double* ar) const;
    void swapNonBasicColumns(int p, int q);
    void swapNonBasicRows(int p, int q);
    void deleteNonBasicLines(int rowStart, int colStart, bool update, double tol);
    double getVarValue(int j) const;
    double getRowValue(int i, const double* x) const;
    double getBasicLeftHand(int i, const double* v) const;
    double getRowValue(int i) const;
    double getCtrRightSlack(int i, bool internal) const;
    double getCtrLeftSlack(int i, bool internal) const;
    // Returns 0 and writes nothing when no basis exists (no simplex memory) or x is null.
    int getPrimeSolution(const double* v, double* x);
    void getDualRowVars(double* y, const double* v, bool internal) const;
    // Rows and columns added to a closed problem.
    int addNewColumn(int hd, unsigned int type, double cost, double lo, double up, int nz, double*& val,
                     int*& row, bool atUpper, bool scaled, int exp, bool updReducedCost);
    int dublicateRow(int i);
    void preprocNewCtr(int nCols, double& lhs, double& rhs, int& nz, double* val, int* col);
    void scaleRow(int nz, double* val, const int* col) const;
    int scaleCtr(double& lhs, double& rhs, int nz, double* val, const int* col) const;
    void scaleColumn(double& cost, int nz, double* val, const int* row) const;
    int scaleVar(double& cost, double& lo, double& up, int nz, double* val, const int* row) const;
    // Basis change: results 1 LU updated, 0 side switch, -1 not updated, -2 update failed.
    bool luUpdateAllowed(bool growing) const;
    int substituteRowForRow(int p, int i, bool atRhs);
    int substituteRowForColumn(int p, int j, bool atUpper);
    int substituteColumnForRow(int& p, int i, bool atRhs);
    int substituteColumnForColumn(int p, int j, bool atUpper);
    void doPivot(int code, int p, bool side);
    // Bookkeeping of the partition shared by the substitutions and the strong-branching pivots
    // (lpPivot.cpp). closeValuePosition: value position q is left by its row; the row at the
    // last value position moves into q (basic row, state, direction entry m_pdUb, value) and
    // the rows off their sides shrink by one; returns that last position (q when nothing moved).
    // placeRowOffSide: row r leaves its side for value position q, with the side it held as its
    // value and 1 as its direction entry. growPartition: held column c and row i (both already
    // swapped to position k, where the direction m_pdUb holds the column's unit) join the partition
    // as its position k, row i tight at its right side when atRhs. exchangeColumns: the held column
    // at tight position p takes partition slot q, whose column j becomes held at p at its upper
    // bound when atUpper, else at its lower bound. switchHeldColumn: when the entering column j is
    // the held column c itself, it only switches bounds (state, bound contribution and values move
    // by the primal step); returns whether it did.
    int closeValuePosition(int q);
    void placeRowOffSide(int r, int q);
    void growPartition(int k, int c, int i, bool atRhs);
    void exchangeColumns(int p, int q, int j, bool atUpper);
    bool switchHeldColumn(int c, int j);
    // Weight updates that doPivot and the substitutions call; their bodies live with the simplex
    // methods (dual weights by value position, primal weights by tight position).
    void updateRowNorms(int p, double pivot, double w);
    void updateColumnNorms(int p);
    // Dual start basis.
    void crackBasis();
    int lpGreedy(int i, bool aboveRhs);
    // Invariant checker of ZORVA_CHECKS builds: recomputes values, duals and the objective of
    // the current partition from scratch and compares them with the incremental ones. Returns
    // the largest relative deviation found; checkBasis also verifies the position encoding.
    // Each failed check writes one line to standard error and counts in m_iCheckFailNum. The
    // tolerance of the checks after every pivot is relative (to the larger of 1 and the values
    // compared): faults of the bookkeeping show up at order 1, while the drift of incremental
    // updates between refactorisations stays far below it.
    static constexpr double CHECK_TOL = 1e-4;
    int m_iCheckFailNum = 0;
    double m_dCheckValueScale = 0.0; // largest primal magnitude checked since the sums were rebuilt
    double checkSolution(double tol, const char* where);
    void recordCheckScale(); // before an incremental update: remembers the magnitudes it uses
    bool checkBasis(const char* where);

    // ---- Dual simplex (DUAL_, lpDual.cpp) ---------------------------------------------
    int dualSimplex(double objBound, int maxIts, long long timeLimit, bool update, bool ignored, int prtbFreq,
                    int prtbPct);
    void dualSeekPivot(int& leave, int& enter, bool& side, bool& degenerate, bool retry);
    int innerSeparate(bool& side);
    int rowSeparate(int& leave, bool& side, double& score);
    int dualRatioTest(int leave, bool side, bool& degenerate, bool careful);
    int computeUd(int leave, double& maxAbs);
    int computeUdAndRowNormUpdates(int leave, double& maxAbs);
    void completeRowNormUpdates(); // the update vector at the rows the entering direction moves
    // With partner, the right-hand side partner (basis part, k doubles) is solved in the same
    // pass over the factors (CLU::solvePair); nothing else of it is touched.
    double dualGetPivotVal(int leave, int enter, double* col, double* partner = nullptr);
    double computeRowNorm(int p); // the exact weight of the basic line at value position p
    void computeRowNorms();
    void DUAL_rectify();
    void switchSeparation(enSepRule rule, bool refactor);
    void makeDualFeasible(int p);
    void prtbObj();
    void DUAL_perturbAtStart(); // cost perturbation of the held columns of a crash start
    bool checkInEq(int i, double& viol, bool& aboveRhs);
    int getViolatedEquation(double& viol, bool& aboveRhs);
    void EquationsToDualBasis();
    // Held columns off absent bounds; restart from the empty partition after a failed
    // factorisation; whether the current duals are feasible (the objective then bounds).
    void DUAL_holdAtFiniteBounds();
    // Stand-in bounds for columns whose dual points towards their absent bound (see lpDual.cpp).
    int DUAL_installFakeBounds(double range);
    bool DUAL_atFakeBound(int p) const;
    bool DUAL_fakeBoundHeld() const;
    void DUAL_setFakeBounds(double range);
    double DUAL_widenFakeBounds(double range);
    int DUAL_removeFakeBounds(bool recompute);
    void DUAL_recoverBasis();
    // Weights at the start of a dual run (lpDualInit.cpp): exact weights in the framework of all
    // rows when they come cheap (no solve for a row without entries in partition columns) or
    // right after a start basis of DUAL_initBasis, else the unit weights of DUAL_rectify.
    // m_bExactWeightsDue is set by DUAL_initBasis and cleared by the first weights computed.
    void DUAL_startWeights();
    bool m_bExactWeightsDue = false;
    bool DUAL_isDualFeasible() const;
    bool DUAL_absentBoundsDualFeasible() const; // no column held at an absent bound wants further out
    // Remedies of a run whose objective stopped moving, by alarm level (stallGuard.h).
    void DUAL_breakStall(int level);
    // Helpers of both simplex methods: refactorisation with fresh duals, values and objective;
    // the value position of a basic line code; framework membership of a tight line; the
    // pivot row of a basic line into m_pdUd (exact for fixed columns too); the entering
    // direction solved in place and extended to the rows off their sides.
    void refactorBasis(bool careful);
    // Whether m_lDeadline is set and has passed.
    bool deadlinePassed() const;
    // Called by a pivot search after each refactorisation it asked for, with its own count of
    // them: counts it, and sets m_iSeekStop when the deadline has passed or the search has
    // refactorised MAX_SEEK_REFACTORS times without settling on a pivot. True when it must end.
    bool pivotSearchMustEnd(int& refactors);
    int valuePosOfLine(int code) const;
    bool isTightLineInFrame(int p) const;
    void computePivotRow(int leave, double& maxAbs);
    void solveDirection(double* col, int j, double* partner = nullptr);
    bool preferRowWise(long long rowWork) const;
    // Pieces of a pivot row in ud (tight positions 0..n-1), shared with strong branching
    // (lpDual.cpp). seedPivotRow: the right-hand side of the transposed solve for the basic line
    // leave (row leave-1 over the basis positions, or the unit at the partition position of
    // column ~leave). basisMultiplierMax: over the solved multipliers ud[0..k-1] above the zero
    // tolerance, their largest magnitude, and in rowWork the lengths of the real basis rows among
    // them. extendPivotRowByRows: the held part ud[k..n-1] completed row-wise from those
    // multipliers.
    void seedPivotRow(int leave, double* ud);
    double basisMultiplierMax(const double* ud, long long& rowWork) const;
    void extendPivotRowByRows(double* ud);

    // ---- Primal simplex (PRIME_, lpPrimal.cpp, lpPrimalInit.cpp) -----------------------
    int primeSimplex(double objBound, int maxIts, long long timeLimit, int prtbFreq, int prtbPct);
    void primeSearchPivot(int& leave, int& enter, bool& side, bool& degenerate);
    int pricing();
    int pricingColumns(int& best, double score);
    int primeRatioTest(int p, bool& side, bool& degenerate, bool careful);
    void computeUb(int j);
    bool PRIME_getPivotVal(int leave, int p);
    double computeColumnNorm(int p); // stores and returns the exact weight at tight position p
    void computeColumnNorms(int from, int to);
    bool extendUdAndColNormUpdates(int p);
    void switchPricing(enPricingRule rule, bool refactor);
    void makePrimeVarFeasible(int j, bool aboveUpper, double viol);
    void makePrimeCtrFeasible(int i, bool aboveRhs, double viol);
    bool storeBounds();
    void prtbBounds();
    void restoreBounds(bool recompute);
    double estimateCol(int count, double* val, int* row);
    // Weights after a refactorisation; the bound copy of relaxation and perturbation.
    void PRIME_refreshWeights(bool& weightsOk);
    bool PRIME_saveBound(int line, unsigned char which);
    bool PRIME_haveBoundCopy();
    // A column sitting at a bound it does not have (the value +-m_dVarInf) moves either way:
    // whether the tight line at position p is such a column (held, or through its bound row),
    // and the direction flag of releasing it (true: a basis row moves down, a held column up),
    // from its side or, at an absent bound, from the sign of its dual.
    bool PRIME_atAbsentBound(int p) const;
    bool PRIME_releaseFlag(int p) const;
    // Remedies of a run whose objective stopped moving, by alarm level (stallGuard.h).
    void PRIME_breakStall(int level);
    // The line that blocks a direction whose rates all lie below the pivot tolerance, or -1.
    int PRIME_smallBlocker(bool a, int enteringCol, double maxAbs, double& ratio, bool& side);
    // Primal start and big-M solve; the artificial column's value, the empty-partition basis,
    // the removal of the artificial column on every exit, free columns made basic at the start.
    int PRIME_solve();
    bool INIT_changeSide(int j);
    void addSlackVars(double* activity, double bigM);
    void deleteSlackVars();
    double PRIME_artificialValue(int art) const;
    void PRIME_slackBasis();
    void PRIME_dropArtificial(int art);
    int PRIME_freeColumnsToBasis();

    // ---- Norm constraints (lpNormCtrs.cpp) ----------------------------------------------
    // allowNormCtrs makes the store with room for m constraints of up to n members; a second call
    // keeps the constraints stored and makes room for m more. The builders check the column
    // indices against the columns added so far, refuse a closed problem and need the store
    // (CDataException otherwise); they mark their columns with VAR_IN_NORM_CTR, which keeps the
    // columns out of scaling and preprocessing removals.
    void allowNormCtrs(int m, int n);
    int addNormCtr(int t, int n, const int* J, double a);
    int startNormCtr(int t, int n, double a);
    int addNormVar(int pos, int j);
    // Called by closeMatrix before preparation: refuses norm constraints with unfilled member
    // slots, switches row generation on when norm constraints exist (their cuts are rows added
    // during the solve) and records the sizes the caller built.
    void sealModel();

    // ---- Steps of closeMatrix and prepare (lpClose.cpp), shared with CMIP's versions ----
    // beginClose refuses a closed problem (CDataException with closedText), seals the model and
    // sets the state word to STATE_CLOSED alone; endClose adds STATE_PREPARED when prepared is
    // set and records the base sizes.
    void beginClose(const char* closedText);
    void endClose(bool prepared);
    // beginPrepare starts the clock of the object (unless startClock did) and clears the
    // certificate line and both feasibility flags; enterNoColumnState gives a problem that
    // preprocessing left without columns an empty partition, value arrays that point at the double
    // work array and both feasibility flags; reportPrepareTime prints "Preprocessing Time: " unless MSG_SILENT is set.
    void beginPrepare();
    // Starts the clock of the object now, before the problem is closed: the next preparation keeps
    // this start instead of taking its own, so that the time limit of a CMIP, which counts from the
    // start of the clock, and every time the object reports also cover the work the caller did
    // before closeMatrix (mps_ZORVA reading its file). Only the next preparation reads it.
    void startClock();
    void enterNoColumnState();
    void reportPrepareTime();

    // ---- Results staged by handle (lpStaging.cpp) ---------------------------------------
    // setSolution stages the value of every column of the full problem at its handle and the
    // shadow price of every row at its handle (rows removed by preprocessing stage 0; rows with
    // a negative handle, such as norm-cone cuts, are not staged). setInconsistCertificate stages
    // the multipliers of the infeasibility certificate the same way. Column handles must be
    // distinct and lie in 0..n-1, row handles below the larger of the built and current row
    // counts and be distinct; otherwise CDataException. Without an optimum (respectively a
    // certificate) to stage both throw CDataException and leave the staged values as they were:
    // an infeasible or unbounded end, or a solve stopped early, has no solution to stage.
    void setSolution();
    void setInconsistCertificate();
    // Staged values by handle; a handle outside the staged range throws CDataException.
    double getOptVarValue(int h) const;
    double getShadowPrice(int h) const;
    int getStagedColNum() const { return static_cast<int>(m_vdStagedCol.size()); }
    int getStagedRowNum() const { return static_cast<int>(m_vdStagedRow.size()); }
    // Writes values[k] at out[handles[k]] for k < count into a vector of size limit (zeros
    // elsewhere). A handle below 0 is skipped when skipNegative is set; any other handle outside
    // 0..limit-1 or given twice throws CDataException naming where and what.
    void stageByHandle(int count, const int* handles, const double* values, int limit, bool skipNegative,
                       std::vector<double>& out, const char* where, const char* what);

    // ---- Changes of a closed problem (lpEdits.cpp) -------------------------------------
    // Every setter of the problem asks beginEdit how to apply its change (the contract is stated at
    // the head of lpEdits.cpp): EDIT_OPEN as while building (the problem is open, or a caller's change
    // of a preprocessed LP has just reopened it as built), EDIT_ENGINE in the prepared problem's own
    // indices and internal units, EDIT_SCALED in the caller's lines of an LP closed without
    // preprocessing, with the value converted to internal units. Refusals throw CDataException
    // "<op>: <why>". The kind tells a CMIP what it may still take.
    enum enEditKind { EDIT_OBJECTIVE = 0, EDIT_MATRIX = 1, EDIT_BOUNDS = 2, EDIT_LINES = 3, EDIT_SETTING = 4 };
    static constexpr int EDIT_OPEN = 0;
    static constexpr int EDIT_ENGINE = 1;
    static constexpr int EDIT_SCALED = 2;
    int beginEdit(const char* op, enEditKind kind);
    [[noreturn]] void refuseEdit(const char* op, const char* why) const;
    // Rebuilds the problem as built from the kept copy (open, not closed) and sets m_bCloseDue.
    void reopenAsBuilt(const char* op);
    // Opens an LP whose arrays still hold the problem as built (preparation stopped before scaling
    // and made no simplex memory) and sets m_bCloseDue.
    void reopenInPlace();
    // Forgets the results of the last solve (state bits, certificate line, staged values, duals).
    void dropResults();
    // Engine work on this object (optimize, lines added to the closed problem) holds a scope: its
    // changes are the engine's own, whatever the state word says.
    int m_iEngineEdits = 0;
    class EngineEditScope {
    public:
        explicit EngineEditScope(CLP& lp);
        ~EngineEditScope();
        EngineEditScope(const EngineEditScope&) = delete;
        EngineEditScope& operator=(const EngineEditScope&) = delete;

    private:
        CLP& m_lp;
    };
    // A caller's change reopened the closed problem: the next optimize closes it first.
    bool m_bCloseDue = false;
    // Caller's values in internal units for EDIT_SCALED (IEEE infinities already mapped): a bound of
    // column j (integer columns rounded first), a side of row i, a coefficient at (i, j), a cost of
    // column j in the maximisation sense.
    double scaledBound(int j, double v, bool upper) const;
    double scaledSide(int i, double v) const;
    double scaledEntry(int i, int j, double v) const;
    double scaledCost(int j, double v, bool maximize) const;

    // ---- state file (lpStateFile.cpp) ---------------------------------------------------
    // Block B of the LP image (the basis), and the tail that follows block D: what the problem needs
    // beyond the four blocks to be read back exactly (scale exponents, objective multiplier, the
    // caller's counts, generation switches, the postsolve handle table, the kept caller's problem).
    void serializeBasis(std::fstream& stream, bool write);
    void serializeLpTail(std::fstream& stream, bool write);
    // Reading: every part is staged in the image that serialize sets up (m_pImageIn) and checked
    // as a whole before installLpImage puts anything into the object, which must be new (never
    // opened). A damaged image throws CDataException naming what is wrong and leaves the object
    // as it was; a part read outside serialize throws CDataException. Writing needs a prepared
    // object with a basis and refuses norm cones (CDataException); stream errors throw CException.
    struct LpImageIn;
    LpImageIn* m_pImageIn = nullptr;
    void requireNewObject(const char* where) const;
    void requireImageWritable(const char* where) const;
    void installLpImage(LpImageIn& image);
    static void requireStreamWritten(std::ostream& stream, const char* where);

    // ---- Strong-branching pivots (STRBR_, lpStrongBranch.cpp) -------------------------
    // A few dual simplex iterations on top of a fresh factorisation, each basis change kept as an
    // out multiplicator of the CLU; the caller saves the partition before and restores it after.
    // Statuses of the simplex loops (dualSimplex, primeSimplex) and of solveLP; the MIP search
    // reads them after every node LP.
    static constexpr int STATUS_OPTIMAL = 0;
    static constexpr int STATUS_INFEASIBLE = 1;        // dual: infeasible; primal: unbounded
    static constexpr int STATUS_ITERATION_LIMIT = 2;
    static constexpr int STATUS_OBJ_BOUND = 3;         // the objective passed the bound given
    static constexpr int STATUS_TIME_LIMIT = 4;        // the time limit or the deadline passed
    // Statuses of solveLP alone. The gradient cuts of the norm cones could not decide the
    // problem: the LP point ran off towards infinity from cut to cut (an infeasible or unbounded
    // problem that no finite set of cuts proves), or the LP of the cuts failed numerically.
    static constexpr int STATUS_CUTS_UNDECIDED = 7;
    // The separation and generation rounds reached MAX_GENERATION_ROUNDS with lines still coming.
    static constexpr int STATUS_ROUND_LIMIT = 8;
    static constexpr int STATUS_NOT_SOLVED = -100;     // no optimize has run
    // Statuses of STRBR_estimateObjDecrease (odd ones: the branch cannot beat the bound).
    static constexpr int STRBR_SOLVED = 0;          // no violated line: the branch LP is solved
    static constexpr int STRBR_INFEASIBLE = 1;      // no entering line: the branch is infeasible
    static constexpr int STRBR_ITERATION_LIMIT = 2;
    static constexpr int STRBR_BOUND_REACHED = 3;   // the objective fell below the bound
    static constexpr int STRBR_FAILED = 6;          // no usable pivot or basis change
    // Entering codes of STRBR_dualSeekPivot besides a tight position.
    static constexpr int STRBR_NO_ENTER = -1;       // the ratio test found no candidate
    static constexpr int STRBR_BAD_PIVOT = -2;      // failed pivot check or dual infeasibility
    int STRBR_estimateObjDecrease(double bound, int maxIts);
    void STRBR_dualSeekPivot(int& leave, int& enter, bool& side);
    int STRBR_dualRatioTest(int leave, bool side);
    void STRBR_computeUd(int leave, double& maxAbs);
    double STRBR_dualGetPivotVal(int leave, int enter, double* col);
    bool STRBR_doPivot(int code, int p, bool side);
    // Whether a basis change may be recorded as out multiplicators (growing: two of them).
    bool STRBR_multAllowed(bool growing) const;
    int STRBR_substituteRowForRow(int p, int i, bool atRhs);
    int STRBR_substituteRowForColumn(int p, int j, bool atUpper);
    int STRBR_substituteColumnForRow(int& p, int i, bool atRhs);
    int STRBR_substituteColumnForColumn(int p, int j, bool atUpper);
};

#endif
