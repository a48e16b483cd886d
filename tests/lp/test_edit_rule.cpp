// The rule by which a setter applies a change (editRule.h): every way it can answer, and the facts
// that decide between neighbouring answers.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "editRule.h"

namespace {

using zorva::EditFacts;
using zorva::EditWay;

// A table pairs sets of facts with the answer that zorva::editWay must give, and the single test
// puts each row to the function and names the row when the answer differs. The facts for a closed
// problem start from callerOfClosed, as a pure LP or a MIP, and a lambda then switches the few
// fields that matter, so a row shows only what differs from that start. The rows share no state
// and no solver object is built.
struct RuleCase {
    const char* name;
    EditFacts facts;
    EditWay want;
};

// A caller's change of a closed, prepared problem, before the fields a case sets.
EditFacts callerOfClosed(bool pureLp) {
    EditFacts f;
    f.closed = true;
    f.prepareDone = true;
    f.pureLp = pureLp;
    return f;
}

// Takes the facts by value, so the change lands in a copy and the shared starting points lp and
// mip stay as they were for the rows that follow.
template <class F>
EditFacts with(EditFacts f, F change) {
    change(f);
    return f;
}

TEST(EditRule, EveryAnswerFollowsFromItsFacts) {
    const EditFacts lp = callerOfClosed(true), mip = callerOfClosed(false);
    // Some rows exist to fix which fact wins. With solved and objective both set the answer is
    // REFUSE_OBJECTIVE, not REFUSE_SOLVED, and adding engine to a MIP objective change turns the
    // refusal into ENGINE.
    const std::vector<RuleCase> cases = {
        {"open problem", EditFacts{}, EditWay::AS_BUILT},
        {"open MIP, objective", with(EditFacts{}, [](EditFacts& f) { f.pureLp = false; f.objective = true; }),
         EditWay::AS_BUILT},
        {"during preparation", with(lp, [](EditFacts& f) { f.prepareDone = false; f.preprocessed = true; }),
         EditWay::ENGINE},
        {"inside optimize", with(lp, [](EditFacts& f) { f.engine = true; f.preprocessed = true; }), EditWay::ENGINE},
        {"preprocessed LP", with(lp, [](EditFacts& f) { f.preprocessed = true; f.scaledWithBasis = true; }),
         EditWay::REOPEN_AS_BUILT},
        {"preprocessed LP, solved", with(lp, [](EditFacts& f) { f.preprocessed = true; f.solved = true; }),
         EditWay::REOPEN_AS_BUILT},
        {"LP without preprocessing", with(lp, [](EditFacts& f) { f.scaledWithBasis = true; f.objective = true; }),
         EditWay::SCALED},
        {"LP without preprocessing or simplex memory", lp, EditWay::REOPEN_IN_PLACE},
        {"MIP objective before the search", with(mip, [](EditFacts& f) { f.objective = true; }),
         EditWay::REFUSE_OBJECTIVE},
        {"MIP objective inside the search", with(mip, [](EditFacts& f) { f.objective = true; f.engine = true; }),
         EditWay::ENGINE},
        {"MIP preprocessing switch", with(mip, [](EditFacts& f) { f.setting = true; }), EditWay::REFUSE_SETTING},
        {"MIP bound before the search", mip, EditWay::ENGINE},
        {"MIP bound after the search", with(mip, [](EditFacts& f) { f.solved = true; }), EditWay::REFUSE_SOLVED},
        {"MIP objective after the search", with(mip, [](EditFacts& f) { f.solved = true; f.objective = true; }),
         EditWay::REFUSE_OBJECTIVE},
    };
    // The casts let a failure print both answers as integers.
    for (const RuleCase& c : cases) EXPECT_EQ(static_cast<int>(zorva::editWay(c.facts)), static_cast<int>(c.want)) << c.name;
}

} // namespace
