// The MIP state file: writing, reading and writing again gives the same bytes before, during and
// after a search; the file name and the refusals.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "cmip.h"
#include "mipThreads.h"
#include "mpsData.h"
#include "mpsMarkers.h"
#include "mpsMipBuild.h"
#include "pool.h"
#include "stateFileSupport.h"
#include "tree.h"

namespace {

using teststate::fileBytes;


testmps::Problem miplib(const std::string& name) {
    testmps::Problem p;
    std::string err;
    const std::string path = std::string(ZORVA_TEST_DATA) + "/miplib3/" + name + ".mps.gz";
    EXPECT_TRUE(testmps::readMip(path, p, err)) << err;
    return p;
}

// The problem built into mip under the given name and closed (prepared for the search).
void buildNamed(const testmps::Problem& p, CMIP& mip, const char* name, bool preprocess) {
    mip.setProblemName(name);
    mip.beSilent(true);
    if (!preprocess) mip.preprocOff();
    testmps::buildMip(p, mip);
    mip.closeMatrix();
}

// Writes mip, reads the file into a new object, writes that and expects the same bytes; the read
// object is handed back.
std::unique_ptr<CMIP> roundTrip(CMIP& mip) {
    mip.writeMIP();
    const std::string file = std::string(mip.m_cpProblemName) + ".rst";
    const std::vector<char> first = fileBytes(file);
    std::unique_ptr<CMIP> back(new CMIP(mip.m_cpProblemName));
    back->beSilent(true);
    back->readMIP();
    back->writeMIP();
    const std::vector<char> second = fileBytes(file);
    EXPECT_EQ(first.size(), second.size());
    EXPECT_TRUE(first == second) << "the file written after reading differs";
    return back;
}


class MipStateFile : public teststate::InTempDir {
protected:
    void sameBytesBeforeDuringAndAfter();
};

TEST_F(MipStateFile, SameBytesBeforeDuringAndAfterASearch) {
    try {
        sameBytesBeforeDuringAndAfter();
    } catch (CException* e) {
        ADD_FAILURE() << e->m_cpMsg;
        delete e;
    }
}

void MipStateFile::sameBytesBeforeDuringAndAfter() {
    const testmps::Problem p = miplib("lseu");
    for (bool preprocess : {false, true}) {
        SCOPED_TRACE(preprocess ? "preprocessed" : "as built");
        CMIP mip;
        buildNamed(p, mip, "lseu", preprocess);
        roundTrip(mip); // prepared, no search yet

        // during: a search stopped on its gap has open nodes, pooled cuts and a record
        bool open = false;
        for (double gap : {20.0, 10.0, 5.0, 2.0, 1.0}) {
            CMIP stopped;
            buildNamed(p, stopped, "lseu", preprocess);
            testmip::forceThreads(stopped, 1);
            stopped.optimize(60, gap, nullptr);
            if (stopped.m_pTree->m_iLeafNum == 0) continue;
            open = true;
            std::unique_ptr<CMIP> back = roundTrip(stopped);
            EXPECT_EQ(back->m_pTree->m_iLeafNum, stopped.m_pTree->m_iLeafNum);
            EXPECT_EQ(back->m_pRecord->m_iSolLen, stopped.m_pRecord->m_iSolLen);
            EXPECT_TRUE(back->m_bResumeSearch);
            break;
        }
        EXPECT_TRUE(open) << "no search stopped with open nodes";

        // after: a finished search
        mip.optimize(60, 0.0, nullptr);
        ASSERT_TRUE(mip.m_uState & CMIP::STATE_OPTIMAL);
        std::unique_ptr<CMIP> back = roundTrip(mip);
        EXPECT_EQ(back->m_pRecord->m_dRecord, mip.m_pRecord->m_dRecord);
        // The record in the caller's units: scale exponent and objective multiplier came along.
        EXPECT_DOUBLE_EQ(back->userObjValue(back->m_pRecord->m_dRecord), mip.getObjVal());
        teststate::expectFeasibleRecord(p, *back);
        EXPECT_EQ(back->m_iSepRule, mip.m_iNodeSepRule);
        EXPECT_EQ(back->m_iPricingRule, mip.m_iNodePricingRule);
    }
}

// The rows of the kind list that starts at head, walked at most rows + 1 steps (a longer list has
// a cycle); ends is cleared when the walk does not end.
std::vector<int> kindListRows(const CMIP& mip, int head, bool& ends) {
    std::vector<int> rows;
    ends = true;
    for (int i = head; i >= 0; i = mip.m_piCtrNext[i]) {
        if (i >= mip.m_iRowNum || static_cast<int>(rows.size()) > mip.m_iRowNum) {
            ends = false;
            break;
        }
        rows.push_back(i);
    }
    return rows;
}

// The kind lists and their base copies, which hold the rows of the base problem only.
const struct {
    int CMIP::*head;
    int CMIP::*base;
} kKindLists[] = {
    {&CMIP::m_iPairList, &CMIP::m_iPairListBase},
    {&CMIP::m_iSOS1List, &CMIP::m_iSOS1ListBase},
    {&CMIP::m_iPurePackingList, &CMIP::m_iPurePackingListBase},
    {&CMIP::m_iPackingList, &CMIP::m_iPackingListBase},
    {&CMIP::m_iParityList, &CMIP::m_iParityListBase},
    {&CMIP::m_iKnapsackList, &CMIP::m_iKnapsackListBase},
    {&CMIP::m_iFlowList, &CMIP::m_iFlowListBase},
    {&CMIP::m_iMixedKnapsackList, &CMIP::m_iMixedKnapsackListBase},
};

// A search stopped with cut rows beyond the base rows: read back, its base lists are those the
// writer had, every list ends, and lists rebuilt from the base (as the search does when it drops
// cut rows) end too.
TEST_F(MipStateFile, KindListsOfAReadSearchEnd) {
    const testmps::Problem p = miplib("p0201");
    CMIP first;
    buildNamed(p, first, "p0201", true);
    testmip::forceThreads(first, 1);
    first.optimize(60, 20.0, nullptr);
    ASSERT_GT(first.m_pTree->m_iLeafNum, 0) << "the search ended";
    ASSERT_GT(first.m_iRowNum, first.m_iBaseRowNum) << "no cut rows beyond the base rows";
    first.writeMIP();
    CMIP back("p0201");
    back.beSilent(true);
    back.readMIP();
    for (int pass = 0; pass < 2; ++pass) {
        SCOPED_TRACE(pass == 0 ? "as read" : "rebuilt from the base");
        for (const auto& l : kKindLists) {
            bool ends = false;
            const std::vector<int> base = kindListRows(back, back.*(l.base), ends);
            EXPECT_TRUE(ends);
            bool writerEnds = false;
            EXPECT_EQ(base, kindListRows(first, first.*(l.base), writerEnds));
            for (int i : base) EXPECT_LT(i, back.m_iBaseRowNum);
            kindListRows(back, back.*(l.head), ends);
            EXPECT_TRUE(ends);
        }
        back.buildCtrLists(true);
    }
}

TEST_F(MipStateFile, NamedAfterTheProblemAndMissingFileIsAFileError) {
    const testmps::Problem p = miplib("p0033");
    CMIP mip;
    buildNamed(p, mip, "knap", false);
    mip.writeMIP();
    EXPECT_FALSE(fileBytes("knap.rst").empty());
    mip.writeMIP(); // replaces it
    EXPECT_FALSE(fileBytes("knap.rst").empty());
    std::remove("knap.rst");

    CMIP fresh("knap");
    char kind = 0;
    EXPECT_EQ(teststate::thrownText([&] { fresh.readMIP(); }, kind), "CMIP::readMIP: Error opening file knap.rst");
    EXPECT_EQ(kind, 'F');
}

TEST_F(MipStateFile, ReadingNeedsANewObjectAndWritingARealSearch) {
    const testmps::Problem p = miplib("p0033");
    CMIP mip;
    buildNamed(p, mip, "p0033", false);
    mip.writeMIP();
    char kind = 0;
    // an object that holds a problem is not overwritten
    EXPECT_NE(teststate::thrownText([&] { mip.readMIP(); }, kind).find("new object"), std::string::npos);
    EXPECT_EQ(kind, 'D');
    // a problem that is not prepared has nothing to write
    CMIP open("open");
    open.beSilent(true);
    open.openMatrix(1, 1, 1);
    EXPECT_NE(teststate::thrownText([&] { open.writeMIP(); }, kind).find("not prepared"), std::string::npos);
    EXPECT_EQ(kind, 'D');
    EXPECT_TRUE(fileBytes("open.rst").empty()); // no file is left behind
}

TEST_F(MipStateFile, WriteErrorsAreReportedAndLeaveNoFile) {
    const testmps::Problem p = miplib("p0033");
    CMIP mip;
    buildNamed(p, mip, "full", false);
    // Every write to /dev/full fails as on a full disk.
    ASSERT_EQ(symlink("/dev/full", "full.rst"), 0);
    char kind = 0;
    EXPECT_NE(teststate::thrownText([&] { mip.writeMIP(); }, kind).find("error writing"), std::string::npos);
    EXPECT_EQ(kind, 'E');
    EXPECT_NE(access("full.rst", F_OK), 0) << "the file is left behind";
    // The LP image on a stream that cannot be written.
    std::fstream closed;
    EXPECT_NE(teststate::thrownText([&] { mip.CLP::serialize(closed, true); }, kind).find("error writing"),
              std::string::npos);
    EXPECT_EQ(kind, 'E');
}

TEST_F(MipStateFile, ProblemDecidedByPreprocessingIsRefused) {
    // max x + y, x + y <= 1.5, x, y binary: preprocessing alone decides it
    CMIP mip("decided");
    mip.beSilent(true);
    mip.setObjSense(true);
    mip.openMatrix(1, 2, 2);
    mip.addVar(0, CLP::VAR_INTEGER, 1.0, 0.0, 1.0);
    mip.addVar(1, CLP::VAR_INTEGER, 1.0, 0.0, 0.0);
    mip.addCtr(0, 0u, -CLP::INF, 1.5);
    mip.addEntry(1.0, 0, 0);
    mip.addEntry(1.0, 0, 1);
    mip.closeMatrix();
    if (mip.m_pTree != nullptr) GTEST_SKIP() << "preprocessing left columns";
    char kind = 0;
    EXPECT_FALSE(teststate::thrownText([&] { mip.writeMIP(); }, kind).empty());
    EXPECT_EQ(kind, 'D');
    EXPECT_TRUE(fileBytes("decided.rst").empty());
}

} // namespace
