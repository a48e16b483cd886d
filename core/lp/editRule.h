// The rule by which a setter applies a change to a problem, as a function of what the problem
// is: lpEdits.cpp states the contract and carries the way out. Kept apart so that every case of the
// rule can be checked on its own.
#ifndef ZORVA_EDIT_RULE_H
#define ZORVA_EDIT_RULE_H

namespace zorva {

// What a setter finds.
struct EditFacts {
    bool closed = false;          // closeMatrix has begun
    bool prepareDone = false;     // preparation has ended (the state word says prepared or solved)
    bool engine = false;          // the change comes from the engine's own work
    bool pureLp = true;           // a CLP, not a CMIP
    bool preprocessed = false;    // the closing preprocessed the problem
    bool scaledWithBasis = false; // the prepared problem has simplex memory (it was scaled)
    bool solved = false;          // the state word says solved
    bool objective = false;       // the change is one of the objective (sense, a cost)
    bool setting = false;         // the change is one of the preprocessing switch
};

enum class EditWay {
    AS_BUILT,         // the problem is open: the change is made as while building
    ENGINE,           // the engine's change: the prepared problem's indices and units
    SCALED,           // a caller's change of an LP without preprocessing, converted to scaled units
    REOPEN_AS_BUILT,  // a caller's change of a preprocessed LP: reopen from the kept problem first
    REOPEN_IN_PLACE,  // a caller's change of an LP whose arrays still hold the problem as built
    REFUSE_OBJECTIVE, // a closed MIP keeps its objective
    REFUSE_SETTING,   // a closed MIP keeps its preprocessing switch
    REFUSE_SOLVED     // a solved MIP takes no change
};

inline EditWay editWay(const EditFacts& f) {
    if (!f.closed) return EditWay::AS_BUILT;
    if (!f.prepareDone || f.engine) return EditWay::ENGINE;
    if (!f.pureLp) {
        if (f.objective) return EditWay::REFUSE_OBJECTIVE;
        if (f.setting) return EditWay::REFUSE_SETTING;
        return f.solved ? EditWay::REFUSE_SOLVED : EditWay::ENGINE;
    }
    if (f.preprocessed) return EditWay::REOPEN_AS_BUILT;
    return f.scaledWithBasis ? EditWay::SCALED : EditWay::REOPEN_IN_PLACE;
}

} // namespace zorva

#endif
