// Tests of infoMessage, getProbStatStr, the LP progress line and the log stream.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include <unistd.h>

#include "lp.h"
#include "misc.h"

namespace {

// Redirects a standard stream into a string for the lifetime of the object.
class Capture {
public:
    // Member order matters here: m_buf is declared before m_old, so it already exists when
    // os.rdbuf() installs its buffer and hands back the previous one.
    explicit Capture(std::ostream& os) : m_os(os), m_old(os.rdbuf(m_buf.rdbuf())), m_flags(os.flags()) {}
    ~Capture() {
        // The old buffer goes back while m_buf is still alive; otherwise the stream would keep
        // pointing at a destroyed buffer.
        m_os.rdbuf(m_old);
        m_os.flags(m_flags);
        // The format flags do not cover the precision, so it is reset separately, to the stream
        // default of 6 and not to a saved value.
        m_os.precision(6);
    }
    std::string str() const { return m_buf.str(); }

private:
    std::ostream& m_os;
    std::ostringstream m_buf;
    std::streambuf* m_old;
    std::ios::fmtflags m_flags;
};

// Runs the test body inside a fresh temporary working directory.
class TempDir {
public:
    TempDir() {
        // mkdtemp overwrites the six X characters in place, so this must be a writable array and
        // not a string literal.
        char tmpl[] = "/tmp/zorva_msgXXXXXX";
        const char* d = mkdtemp(tmpl);
        EXPECT_NE(d, nullptr);
        m_dir = d ? d : "/tmp";
        char cwd[4096];
        m_old = getcwd(cwd, sizeof(cwd)) ? cwd : "/tmp";
        EXPECT_EQ(chdir(m_dir.c_str()), 0);
    }
    ~TempDir() {
        // The process leaves the directory before removing it; a failure is printed and not
        // thrown, as this is a destructor.
        if (chdir(m_old.c_str()) != 0) std::perror("chdir");
        const std::string cmd = "rm -rf '" + m_dir + "'";
        if (std::system(cmd.c_str()) != 0) std::perror("rm");
    }
    const std::string& dir() const { return m_dir; }

private:
    std::string m_dir, m_old;
};

// A missing file yields an empty string just like an empty one, so a test that cares about
// existence needs fileExists.
std::string readFile(const std::string& name) {
    std::ifstream in(name);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

bool fileExists(const std::string& name) { return access(name.c_str(), F_OK) == 0; }

// Right-aligns like a stream width: pad("Its", 11) puts 8 spaces in front, and a text of w or more
// characters comes back uncut.
std::string pad(const std::string& s, size_t w) { return s.size() >= w ? s : std::string(w - s.size(), ' ') + s; }

} // namespace

TEST(Messages, InfoMessage) {
    CLP lp;
    {
        Capture out(std::cout);
        lp.infoMessage("Preprocessing Time: 0.001", 0);
        lp.infoMessage("kind makes no difference", 7);
        EXPECT_EQ(out.str(), "Preprocessing Time: 0.001\nkind makes no difference\n");
    }
}

// A null text writes only the end of line and leaves the stream good.
TEST(Messages, NullTextKeepsStreamsGood) {
    CLP lp;
    {
        Capture out(std::cout);
        lp.infoMessage(nullptr, 0);
        EXPECT_TRUE(std::cout.good());
        // If the null text had set an error bit, this message would be dropped and the comparison
        // below would fail.
        lp.infoMessage("after", 0);
        EXPECT_EQ(out.str(), "\nafter\n");
    }
    EXPECT_TRUE(std::cout.good());
    std::ostringstream log;
    lp.m_pLogStream = &log;
    lp.writeStrToLogStream(nullptr);
    EXPECT_TRUE(log.good());
    lp.writeStrToLogStream("line");
    EXPECT_EQ(log.str(), "\nline\n");
    // Clearing the pointer sets up the case without a stream and also keeps lp from holding the
    // address of log, which is destroyed before lp.
    lp.m_pLogStream = nullptr;
    lp.writeStrToLogStream("nowhere"); // no log stream: nothing
}

TEST(Messages, ProbStatStr) {
    CLP lp;
    lp.openMatrix(3, 4, 0, false, false, 0, 0, 0);
    for (int i = 0; i < 3; ++i) lp.addCtr(i, 0, 0, 1);
    for (int j = 0; j < 4; ++j) lp.addVar(j, 0, 0, 0, 1);
    char buf[64];
    EXPECT_EQ(lp.getProbStatStr(buf), buf);
    EXPECT_STREQ(buf, "Rows - 3, Cols - 4), NZs - 0");
    // Stored entries are counted, not positions: two calls move the text from 0 to 2 although the
    // matrix has 12 positions.
    lp.addEntry(1, 0, 0);
    lp.addEntry(1, 2, 3);
    char* p = lp.getProbStatStr(nullptr);
    EXPECT_EQ(p, lp.m_cpMsgBuf);
    EXPECT_STREQ(p, "Rows - 3, Cols - 4), NZs - 2");
    CLP big;
    // The counters are set by hand with no matrix opened, so the text can only come from these
    // three fields.
    big.m_iRowNum = 10;
    big.m_iColNum = 20;
    big.m_iEntryNum = 50;
    EXPECT_STREQ(big.getProbStatStr(buf), "Rows - 10, Cols - 20), NZs - 50");
    // Appended to a long prefix in the message buffer, the text stops at the buffer's end.
    const size_t size = sizeof(big.m_cpMsgBuf), prefix = size - 8;
    // Filling size - 8 characters leaves 8 bytes from the terminator on: room for the 7 characters
    // of "Rows - " and a closing null. The method gets no length, so it has to notice that the
    // pointer lies inside its own buffer.
    std::memset(big.m_cpMsgBuf, 'x', prefix);
    big.m_cpMsgBuf[prefix] = '\0';
    big.getProbStatStr(big.m_cpMsgBuf + prefix);
    EXPECT_EQ(std::strlen(big.m_cpMsgBuf), size - 1);
    EXPECT_EQ(std::string(big.m_cpMsgBuf + prefix), "Rows - ");
}

TEST(ProgressLine, HeaderAndFields) {
    CLP lp;
    const std::string header = "\n" + pad("Time", 10) + pad("Its", 11) + pad("Deg. Its", 11) + pad("Method", 9) +
                               pad("Obj", 24) + "\n";
    // The literal checks pad itself, since the expected lines below are built with the same
    // helper.
    EXPECT_EQ(header, "\n      Time        Its   Deg. Its   Method                     Obj\n");
    Capture out(std::cout);
    lp.lpInfo("D/S", "12.345", 100, 5, -3.5);
    // The objective takes 24 columns with four decimals: 17 spaces plus the 7 characters of
    // "-3.5000".
    const std::string line100 = "    12.345        100          5      D/S" + std::string(17, ' ') + "-3.5000\n";
    EXPECT_EQ(out.str(), header + line100);
    lp.lpInfo("P/M", "0.100", 200, 0, 1234567.891234);
    const std::string line200 = pad("0.100", 10) + pad("200", 11) + pad("0", 11) + pad("P/M", 9) +
                                pad("1234567.8912", 24) + "\n";
    EXPECT_EQ(out.str(), header + line100 + line200);
    // The header printed before iteration 100 is absent at 200 and comes back at 1100, so it
    // repeats during a long run but not on each line.
    lp.lpInfo("D/P", "1.000", 1100, 3, 0.0);
    const std::string line1100 = pad("1.000", 10) + pad("1100", 11) + pad("3", 11) + pad("D/P", 9) +
                                 pad("0.0000", 24) + "\n";
    EXPECT_EQ(out.str(), header + line100 + line200 + header + line1100);
}

namespace {
// Overrides the virtual lpInfo to catch what __lpInfo passes on instead of printing it. The texts
// are copied into strings because the time arrives in the message buffer, which later calls may
// overwrite.
struct LpInfoRecorder : public CLP {
    std::string method, time;
    int its = -1, degIts = -1;
    double obj = 0;
    void lpInfo(const char* m, const char* t, int i, int d, double o) override {
        method = m;
        time = t;
        its = i;
        degIts = d;
        obj = o;
    }
};
} // namespace

TEST(ProgressLine, LpInfoGathersFields) {
    LpInfoRecorder lp;
    // A start 1500 ms in the past makes the elapsed time at least 1.5 s, whatever the speed of the
    // machine.
    lp.m_lStartTime = MISC::getTimeInMlSec() - 1500;
    lp.m_iItNum = 300;
    lp.m_iDegItNum = 12;
    lp.m_dObjVal = 2.5;
    // Method 1 gives "P" and reads the primal rule; 2 and 0 give "D" and read the dual rule. The
    // codes differ by side: 1 is "S" for the primal rule but "P" for the dual one, where 2 is "S".
    const struct {
        int method, primalRule, dualRule;
        const char* text;
    } cases[] = {{1, 1, 0, "P/S"}, {1, 0, 2, "P/M"}, {1, 5, 2, "P/P"}, {2, 0, 2, "D/S"},
                 {2, 1, 0, "D/M"}, {2, 1, 1, "D/P"}, {0, 1, 2, "D/S"}};
    for (const auto& c : cases) {
        lp.m_iCurMethod = c.method;
        lp.m_iPricingRule = c.primalRule;
        lp.m_iSepRule = c.dualRule;
        lp.__lpInfo();
        EXPECT_EQ(lp.method, c.text);
    }
    EXPECT_EQ(lp.its, 300);
    EXPECT_EQ(lp.degIts, 12);
    EXPECT_EQ(lp.obj, 2.5);
    // whole seconds, a point, exactly three digits
    const size_t dot = lp.time.find('.');
    ASSERT_NE(dot, std::string::npos) << lp.time;
    EXPECT_GT(dot, 0u);
    // For "1.500" the point is at index 1 and the length is 5.
    EXPECT_EQ(lp.time.size(), dot + 4) << lp.time;
    for (size_t k = 0; k < lp.time.size(); ++k)
        if (k != dot) {
            EXPECT_TRUE(lp.time[k] >= '0' && lp.time[k] <= '9') << lp.time;
        }
    EXPECT_GE(std::atof(lp.time.c_str()), 1.5);
    EXPECT_LT(std::atof(lp.time.c_str()), 60.0);
    EXPECT_EQ(lp.time, std::string(lp.m_cpMsgBuf)); // written into the message buffer
    lp.m_bMaximize = false;
    lp.__lpInfo();
    EXPECT_EQ(lp.obj, -2.5); // user sense
}

TEST(LogStream, DefaultAndGivenNames) {
    TempDir tmp;
    {
        CLP lp;
        lp.openLogStream(nullptr);
        ASSERT_NE(lp.m_pLogStream, nullptr);
        EXPECT_NE(lp.m_pLogStream, &std::cerr);
        EXPECT_STREQ(lp.m_cpMsgBuf, "LP_zorva.log");
        lp.writeStrToLogStream("hello");
        // The file is read while lp still has it open, so the text is there only if each write is
        // flushed.
        EXPECT_EQ(readFile("LP_zorva.log"), "hello\n"); // flushed at once
    }
    {
        // The problem name differs from the name given to openLogStream, so the checks below show
        // that the given name wins.
        CLP lp("named");
        lp.openLogStream("run7");
        lp.writeStrToLogStream("x");
        lp.closeLogStream();
        EXPECT_EQ(lp.m_pLogStream, nullptr);
        lp.closeLogStream(); // twice: nothing
        lp.writeStrToLogStream("not logged");
    }
    EXPECT_EQ(readFile("run7_zorva.log"), "x\n");
    EXPECT_FALSE(fileExists("named_zorva.log"));
    {
        // an existing file is replaced
        CLP lp("run7");
        // A null name falls back to the problem name "run7", which leads to the same file as in
        // the block above.
        lp.openLogStream(nullptr);
        lp.writeStrToLogStream("y");
    }
    EXPECT_EQ(readFile("run7_zorva.log"), "y\n");
    {
        // a second open closes the first file
        CLP lp;
        lp.openLogStream("a");
        lp.writeStrToLogStream("1");
        lp.openLogStream("b");
        lp.writeStrToLogStream("2");
    }
    EXPECT_EQ(readFile("a_zorva.log"), "1\n");
    EXPECT_EQ(readFile("b_zorva.log"), "2\n");
}

TEST(LogStream, LongNameIsCut) {
    TempDir tmp;
    CLP lp;
    const std::string longName(300, 'n');
    lp.openLogStream(longName.c_str());
    EXPECT_EQ(std::strlen(lp.m_cpMsgBuf), 255u);
    // The suffix has 10 characters, so 245 of the 300 are kept to reach 255; the name is
    // shortened, never the suffix.
    EXPECT_EQ(std::string(lp.m_cpMsgBuf), std::string(245, 'n') + "_zorva.log");
}

// When the file cannot be opened the log is std::cerr, which is never deleted.
TEST(LogStream, UnopenableFileLogsToStandardError) {
    // Declared outside the block so that it still captures when the CLP destructor runs.
    Capture err(std::cerr);
    {
        CLP lp;
        lp.openMatrix(0, 0, 2000, false, false, 0, 0, 0);
        lp.openLogStream("/nonexistent_zorva_dir/sub/run");
        EXPECT_EQ(lp.m_pLogStream, &std::cerr);
        // Asking for one entry beyond the 2000 opened makes the object log its own message, which
        // must reach standard error too.
        lp.reallocMemForEntries(2001);
        lp.closeLogStream(); // nothing: standard error stays
        EXPECT_EQ(lp.m_pLogStream, &std::cerr);
        {
            CLP copy(lp, 1); // copies never close it
            EXPECT_EQ(copy.m_pLogStream, &std::cerr);
        }
        lp.writeStrToLogStream("after copy");
    } // the destructor leaves std::cerr alone
    EXPECT_TRUE(std::cerr.good());
    EXPECT_EQ(err.str(), "CLP::reallocMemForEntries: old size 2000, new size 3001\nafter copy\n");
}

TEST(LogStream, CopiesShareAndNeverClose) {
    TempDir tmp;
    {
        CLP master("m");
        master.openMatrix(1, 1, 1, false, false, 0, 0, 0);
        master.openLogStream(nullptr);
        {
            CLP copy(master, 2);
            EXPECT_EQ(copy.m_pLogStream, master.m_pLogStream);
            EXPECT_FALSE(copy.m_bLogStreamOwned);
            copy.writeStrToLogStream("from copy");
            copy.closeLogStream(); // not owned: nothing
            EXPECT_EQ(copy.m_pLogStream, master.m_pLogStream);
        }
        // The copy is gone by now, so this line reaches the file only if its destructor left the
        // shared stream open.
        master.writeStrToLogStream("from master");
    }
    EXPECT_EQ(readFile("m_zorva.log"), "from copy\nfrom master\n");
}
