// Progress watches of one simplex run, shared by the dual and the primal loop. Both loops ask them
// through CRunWatch (at the end of this file), the one routine that decides after each iteration
// whether a run gets a stall remedy or ends as a stalled one.
//
// A run whose objective does not move for a whole window of iterations is stalled: it cycles
// among degenerate bases, or it pivots on rounding noise (two parallel lines that take turns at
// looking violated). The loop asks after every iteration whether the current window has passed
// without progress; each alarm starts a new window and raises the alarm level, so that the loop
// escalates its remedies (fresh values and a perturbation first, a different pricing rule next,
// and finally the end of the run, after which the solve tries the other method).
#ifndef ZORVA_STALL_GUARD_H
#define ZORVA_STALL_GUARD_H

#include <cmath>

class CStallGuard {
public:
    // Iterations of a window: a fixed part, and a part that grows with the size of the problem so
    // that long legitimate runs of degenerate pivots on large problems are never cut short.
    static constexpr int WINDOW_BASE = 2000;
    static constexpr int WINDOW_PER_LINE = 4;
    // Alarm levels: 0 and 1 ask for remedies, LEVEL_GIVE_UP ends the run.
    static constexpr int LEVEL_NEW_RULE = 1;
    static constexpr int LEVEL_GIVE_UP = 2;
    // A change of the objective by less than this share of its magnitude (at least 1) is no
    // progress: it is what perturbation and rounding move it by.
    static constexpr double PROGRESS_SHARE = 1e-11;

    CStallGuard(int lines, double obj, int it)
        : m_iWindow(WINDOW_BASE + WINDOW_PER_LINE * lines), m_dObj(obj), m_iFrom(it) {}

    // Whether the window that ends at iteration it passed without progress; the objective obj is
    // the one after that iteration. A true result starts the next window one level higher.
    bool stalled(int it, double obj) {
        if (std::fabs(obj - m_dObj) > PROGRESS_SHARE * std::fmax(1.0, std::fabs(m_dObj))) {
            m_dObj = obj;
            m_iFrom = it;
            return false;
        }
        if (it - m_iFrom < m_iWindow) return false;
        m_iFrom = it;
        ++m_iLevel;
        return true;
    }
    // The level of the last alarm: 0 after the first one.
    int level() const { return m_iLevel - 1; }

private:
    int m_iWindow;
    double m_dObj;
    int m_iFrom;
    int m_iLevel = 0;
};

// Refactorisation watch of one simplex run. A run on badly scaled data may find every pivot only
// after one or two refactorisations, because the updated factors disagree with the fresh ones, and
// then pivot back and forth on rounding noise: the objective jumps about without ever reaching a
// new best value, so the stall window above never closes. Such a run is given up once its
// refactorisations since the last new best exceed a fixed count and are at least as many as its
// iterations in that time; a sound run refactorises far less often than it pivots.
class CRefactorWatch {
public:
    static constexpr int MAX_IDLE_REFACTORS = 64;

    // sense: +1 when the run raises the objective (primal), -1 when it lowers it (dual).
    CRefactorWatch(double sense, double obj, int it, int refactors)
        : m_dSense(sense), m_dBest(sense * obj), m_iFrom(it), m_iRefactorsFrom(refactors) {}

    // Whether the run at iteration it, with objective obj and refactors refactorisations so far,
    // has refactorised without progress for too long.
    bool idle(int it, double obj, int refactors) {
        const double v = m_dSense * obj;
        if (v > m_dBest + CStallGuard::PROGRESS_SHARE * std::fmax(1.0, std::fabs(m_dBest))) {
            m_dBest = v;
            m_iFrom = it;
            m_iRefactorsFrom = refactors;
            return false;
        }
        const int spent = refactors - m_iRefactorsFrom;
        return spent > MAX_IDLE_REFACTORS && spent >= it - m_iFrom;
    }

private:
    double m_dSense;
    double m_dBest;
    int m_iFrom;
    int m_iRefactorsFrom;
};

// The two watches above, asked in a fixed order after every iteration of a simplex loop: first
// the stall window, whose alarms below LEVEL_GIVE_UP call the loop's remedy, then the
// refactorisation watch. The loop ends the run as a stalled one (iteration limit) when mustEnd
// says so.
class CRunWatch {
public:
    // lines: rows and columns of the problem; sense as for CRefactorWatch; obj and it: the
    // objective and the iteration count at the start of the run, before any refactorisation.
    CRunWatch(int lines, double sense, double obj, int it)
        : m_stall(lines, obj, it), m_refactors(sense, obj, it, 0) {}

    // Whether the run must end after iteration it; refactors counts the refactorisations of its
    // pivot searches so far. A stalled window below the last level calls remedy(level), which
    // may refactorise and so recompute the objective: obj refers to the loop's objective and is
    // read again after the remedy.
    template <class Remedy>
    bool mustEnd(int it, const double& obj, int refactors, Remedy&& remedy) {
        if (m_stall.stalled(it, obj)) {
            if (m_stall.level() >= CStallGuard::LEVEL_GIVE_UP) return true;
            remedy(m_stall.level());
        }
        return m_refactors.idle(it, obj, refactors);
    }

private:
    CStallGuard m_stall;
    CRefactorWatch m_refactors;
};

#endif
