// Tests of the model translator: the built program is run on small .mod files written to a temporary
// directory, and its output, messages and exit status are compared with the expected ones.

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

const char *const kProgram = ZORVA_BINARY_DIR "/modtrans/modtrans";

struct Result {
  int status = -1;          // exit status of the program
  bool outputExists = false;
  std::string output;       // the generated file
  std::string errors;       // the error stream
};

std::string readFile(const fs::path &p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

void writeFile(const fs::path &p, const std::string &text) {
  std::ofstream out(p, std::ios::binary);
  out << text;
}

std::string shellQuote(const std::string &s) {
  std::string q = "'";
  for (char c : s) {
    if (c == '\'')
      q += "'\\''";
    else
      q += c;
  }
  return q + "'";
}

// Collapses every run of blanks to one and drops blanks at the start and end of each line: statement
// mode copies the blanks between tokens to the output ahead of the translated text.
std::string normalise(const std::string &text) {
  std::string out;
  std::string line;
  auto flush = [&](bool newline) {
    std::string l;
    bool blank = false;
    for (char c : line) {
      if (c == ' ') {
        blank = true;
        continue;
      }
      if (blank && !l.empty())
        l += ' ';
      blank = false;
      l += c;
    }
    out += l;
    if (newline)
      out += '\n';
    line.clear();
  };
  for (char c : text) {
    if (c == '\n')
      flush(true);
    else
      line += c;
  }
  flush(false);
  return out;
}

class ModtransTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string tmpl = (fs::temp_directory_path() / "modtrans_test_XXXXXX").string();
    std::vector<char> buf(tmpl.begin(), tmpl.end());
    buf.push_back('\0');
    ASSERT_NE(mkdtemp(buf.data()), nullptr);
    dir_ = buf.data();
  }
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }

  // Runs the program in the temporary directory with the given arguments (input file names relative to
  // it, so that messages show them as given).
  Result runArgs(const std::vector<std::string> &args, const std::string &outName = "out.cpp") {
    std::string cmd = "cd " + shellQuote(dir_.string()) + " && " + shellQuote(kProgram);
    for (const std::string &a : args)
      cmd += " " + shellQuote(a);
    cmd += " 2>err.txt";
    int rc = std::system(cmd.c_str());
    Result r;
    r.status = (rc != -1 && WIFEXITED(rc)) ? WEXITSTATUS(rc) : -1;
    r.errors = readFile(dir_ / "err.txt");
    r.outputExists = !outName.empty() && fs::exists(dir_ / outName);
    if (r.outputExists)
      r.output = readFile(dir_ / outName);
    return r;
  }

  Result translate(const std::string &input, const std::string &name = "f.mod", bool win32 = false) {
    writeFile(dir_ / name, input);
    std::vector<std::string> args = {name, "out.cpp"};
    if (win32)
      args.push_back("win32");
    return runArgs(args);
  }

  fs::path dir_;
};

// ---------------------------------------------------------------------------------------------------
// Translations: input -> expected output. Outputs are compared after normalise() unless exact is set.

struct Case {
  const char *name;
  const char *input;
  const char *expected;
  bool exact;
};

const Case kCases[] = {
    // Empty input: only the first directive.
    {"EmptyInput", "", "#line 1 \"f.mod\"\n", true},

    // Pass-through text is copied; each newline gets a directive.
    {"PassThrough", "int a = 1;\nvoid f();\n",
     "#line 1 \"f.mod\"\nint a = 1;\n#line 2 \"f.mod\"\nvoid f();\n#line 3 \"f.mod\"\n", true},

    // forall over a set.
    {"ForallOverSet", "forall(i in I) x[i] <= 1;\n",
     "#line 1 \"f.mod\"\n"
     "for ((I).initIt(); (I).getNext(i);) addCtr(x[i] <= 1);\n"
     "#line 2 \"f.mod\"\n",
     false},

    // forall over ranges with a condition: nested headers, the second with <.
    {"ForallRangesAndCondition", "forall(i in 1..n, j in [0,m): a[i][j] > 0) x[i][j] >= 1;\n",
     "#line 1 \"f.mod\"\n"
     "for (i=1; i <= n; ++i)\n"
     "#line 1\n"
     "for (j=0; j < m; ++j)\n"
     "#line 1\n"
     "\tif (a[i][j] > 0) addCtr(x[i][j] >= 1);\n"
     "#line 2 \"f.mod\"\n",
     false},

    // A closed integer range written with brackets.
    {"ForallClosedRange", "forall(k in [1,n]) z[k] == 0;\n",
     "#line 1 \"f.mod\"\nfor (k=1; k <= n; ++k) addCtr(z[k] == 0);\n#line 2 \"f.mod\"\n", false},

    // forall over typed ranges.
    {"ForallTypedRanges", "forall(int i in [0,n], long j in [0,n)) y[i][j] == 0;\n",
     "#line 1 \"f.mod\"\n"
     "for (int i=0; i <= n; ++i)\n"
     "#line 1\n"
     "for (long j=0; j < n; ++j) addCtr(y[i][j] == 0);\n"
     "#line 2 \"f.mod\"\n",
     false},

    // A typed iteration over a set.
    {"ForallTypedSet", "forall(int i in I) x[i] != 0;\n",
     "#line 1 \"f.mod\"\n"
     "(I).initIt();\n"
     "#line 1\n"
     "for (int i; (I).getNext(i);) addCtr(x[i] != 0);\n"
     "#line 2 \"f.mod\"\n",
     false},

    // A typed iteration over a set after another iteration stays nested in it.
    {"ForallTypedSetNotFirst", "forall(i in I, int j in J[i]) x[i][j] <= 1;\n",
     "#line 1 \"f.mod\"\n"
     "for ((I).initIt(); (I).getNext(i);)\n"
     "#line 1\n"
     "for (int j = ((J[i]).initIt(), 0); (J[i]).getNext(j);) addCtr(x[i][j] <= 1);\n"
     "#line 2 \"f.mod\"\n",
     false},

    // A sum in a constraint: a block with the reset and the accumulation loop of accumulator 0.
    {"SumInConstraint", "sum(j in J) x[j] <= 3;\n",
     "#line 1 \"f.mod\"\n"
     "{\n"
     "#line 1\n"
     "getSum(0).reset();\n"
     "#line 1\n"
     "for ((J).initIt(); (J).getNext(j);) getSum(0)+=(x[j]);\n"
     "addCtr(getSum(0) <= 3);\n"
     "}\n"
     "#line 2 \"f.mod\"\n",
     false},

    // A sum in an objective opens no block; accumulators go on counting across statements.
    {"SumInObjective", "maximize(sum(i in I) c[i]*x[i]);\nsum(j in J) x[j] >= 1;\n",
     "#line 1 \"f.mod\"\n"
     "#line 1\n"
     "getSum(0).reset();\n"
     "#line 1\n"
     "for ((I).initIt(); (I).getNext(i);) getSum(0)+=(c[i]*x[i]);\n"
     "maximize(getSum(0));\n"
     "#line 2 \"f.mod\"\n"
     "{\n"
     "#line 2\n"
     "getSum(1).reset();\n"
     "#line 2\n"
     "for ((J).initIt(); (J).getNext(j);) getSum(1)+=(x[j]);\n"
     "addCtr(getSum(1) >= 1);\n"
     "}\n"
     "#line 3 \"f.mod\"\n",
     false},

    // A sum whose directive would follow other text on the line starts a new line.
    {"SumDirectiveStartsItsLine", "maximize(x); minimize(sum(i in I) y[i]);\n",
     "#line 1 \"f.mod\"\n"
     "maximize(x);\n"
     "#line 1\n"
     "getSum(0).reset();\n"
     "#line 1\n"
     "for ((I).initIt(); (I).getNext(i);) getSum(0)+=(y[i]);\n"
     "minimize(getSum(0));\n"
     "#line 2 \"f.mod\"\n",
     false},

    // The summand is a whole product; a sum with a condition.
    {"SumWithCondition", "maximize(x);\nsum(i in I : c[i] > 0) c[i]*x[i] + y <= 5;\n",
     "#line 1 \"f.mod\"\n"
     "maximize(x);\n"
     "#line 2 \"f.mod\"\n"
     "{\n"
     "#line 2\n"
     "getSum(0).reset();\n"
     "#line 2\n"
     "for ((I).initIt(); (I).getNext(i);)\n"
     "#line 2\n"
     "\tif (c[i] > 0) getSum(0)+=(c[i]*x[i]);\n"
     "addCtr(getSum(0)+y <= 5);\n"
     "}\n"
     "#line 3 \"f.mod\"\n",
     false},

    // Nested sum whose range depends on the outer index: its loop is inside the outer loop.
    {"NestedSum", "sum(i in I) sum(j in J[i]) x[i][j] <= 1;\n",
     "#line 1 \"f.mod\"\n"
     "{\n"
     "#line 1\n"
     "getSum(1).reset();\n"
     "#line 1\n"
     "for ((I).initIt(); (I).getNext(i);) {\n"
     "#line 1\n"
     "getSum(0).reset();\n"
     "#line 1\n"
     "for ((J[i]).initIt(); (J[i]).getNext(j);) getSum(0)+=(x[i][j]);\n"
     "getSum(1)+=(getSum(0));\n"
     "}\n"
     "addCtr(getSum(1) <= 1);\n"
     "}\n"
     "#line 2 \"f.mod\"\n",
     false},

    // Nested sums in the condition and in the summand of a sum.
    {"NestedSumInConditionAndSummand",
     "sum(i in I : sum(j in J[i]) a[i][j] > 0) sum(j in J[i]) x[i][j] <= 4;\n",
     "#line 1 \"f.mod\"\n"
     "{\n"
     "#line 1\n"
     "getSum(2).reset();\n"
     "#line 1\n"
     "for ((I).initIt(); (I).getNext(i);) {\n"
     "#line 1\n"
     "getSum(0).reset();\n"
     "#line 1\n"
     "for ((J[i]).initIt(); (J[i]).getNext(j);) getSum(0)+=(a[i][j]);\n"
     "#line 1\n"
     "\tif (getSum(0) > 0) {\n"
     "#line 1\n"
     "getSum(1).reset();\n"
     "#line 1\n"
     "for ((J[i]).initIt(); (J[i]).getNext(j);) getSum(1)+=(x[i][j]);\n"
     "getSum(2)+=(getSum(1));\n"
     "}\n"
     "}\n"
     "addCtr(getSum(2) <= 4);\n"
     "}\n"
     "#line 2 \"f.mod\"\n",
     false},

    // A sum in the condition of a forall is computed inside the loop; the next statement closes the
    // two blocks.
    {"SumInForallCondition", "forall(i in I : sum(j in J) a[i][j] > 0) x[i] <= 1;\n",
     "#line 1 \"f.mod\"\n"
     "for ((I).initIt(); (I).getNext(i);) {\n"
     "#line 1\n"
     "getSum(0).reset();\n"
     "#line 1\n"
     "for ((J).initIt(); (J).getNext(j);) getSum(0)+=(a[i][j]);\n"
     "#line 1\n"
     "\tif (getSum(0) > 0) { addCtr(x[i] <= 1);\n"
     "}\n"
     "}\n"
     "#line 2 \"f.mod\"\n",
     false},

    // A forall whose body constraint holds a sum: the block is the loop body.
    {"ForallWithSumBody", "forall(i in I) sum(j in J) x[i][j] <= 1;\n",
     "#line 1 \"f.mod\"\n"
     "for ((I).initIt(); (I).getNext(i);) {\n"
     "#line 1\n"
     "getSum(0).reset();\n"
     "#line 1\n"
     "for ((J).initIt(); (J).getNext(j);) getSum(0)+=(x[i][j]);\n"
     "addCtr(getSum(0) <= 1);\n"
     "}\n"
     "#line 2 \"f.mod\"\n",
     false},

    // A sum in an expression statement: its block ends with the statement.
    {"SumInExpressionStatement", "maximize(x);\ny = sum(k in K) z[k];\nw <= 1;\n",
     "#line 1 \"f.mod\"\n"
     "maximize(x);\n"
     "#line 2 \"f.mod\"\n"
     "{\n"
     "#line 2\n"
     "getSum(0).reset();\n"
     "#line 2\n"
     "for ((K).initIt(); (K).getNext(k);) getSum(0)+=(z[k]);\n"
     "y=getSum(0);\n"
     "}\n"
     "#line 3 \"f.mod\"\n"
     "addCtr(w <= 1);\n"
     "#line 4 \"f.mod\"\n",
     false},

    // A sum in a return statement: the block is closed before the directive.
    {"SumInReturn", "maximize(x);\nreturn sum(i in I) w[i];\n",
     "#line 1 \"f.mod\"\n"
     "maximize(x);\n"
     "#line 2 \"f.mod\"\n"
     "{\n"
     "#line 2\n"
     "getSum(0).reset();\n"
     "#line 2\n"
     "for ((I).initIt(); (I).getNext(i);) getSum(0)+=(w[i]);\n"
     "return getSum(0);\n"
     "}\n"
     "#line 2\n"
     "\n"
     "#line 3 \"f.mod\"\n",
     false},

    // The four constraint forms.
    {"ConstraintForms",
     "maximize(x);\na <= b;\nlo <= x + y <= hi;\n(x + y <= 3).setName(\"c\");\n"
     "(0 <= x - y <= 1).setName(\"d\");\n",
     "#line 1 \"f.mod\"\n"
     "maximize(x);\n"
     "#line 2 \"f.mod\"\n"
     "addCtr(a <= b);\n"
     "#line 3 \"f.mod\"\n"
     "addCtr(lo <= x+y <= hi);\n"
     "#line 4 \"f.mod\"\n"
     "addCtr(x+y <= 3).setName(\"c\");\n"
     "#line 5 \"f.mod\"\n"
     "addCtr(0 <= x-y <= 1).setName(\"d\");\n"
     "#line 6 \"f.mod\"\n",
     false},

    // A named constraint closes the block opened by its sum.
    {"NamedConstraintWithSum", "maximize(x);\n(sum(i in I) x[i] <= 3).setName(\"c\");\n",
     "#line 1 \"f.mod\"\n"
     "maximize(x);\n"
     "#line 2 \"f.mod\"\n"
     "{\n"
     "#line 2\n"
     "getSum(0).reset();\n"
     "#line 2\n"
     "for ((I).initIt(); (I).getNext(i);) getSum(0)+=(x[i]);\n"
     "addCtr(getSum(0) <= 3).setName(\"c\");\n"
     "}\n"
     "#line 3 \"f.mod\"\n",
     false},

    // Domain statements.
    {"DomainStatements", "maximize(x);\nx in D; y in \"0..1\";\n",
     "#line 1 \"f.mod\"\n"
     "maximize(x);\n"
     "#line 2 \"f.mod\"\n"
     "addDVar(new DVAR(x,D)); addDVar(new DVAR(y,\"0..1\"));\n"
     "#line 3 \"f.mod\"\n",
     false},

    // Each variable class gets the model object as first constructor argument.
    {"VariableClasses",
     "CVar a(3); CVarArray b(n); CVarVector c(n,\"c\"); VAR d(1); VAR_ARRAY e(n); VAR_VECTOR f(m);\n",
     "#line 1 \"f.mod\"\n"
     "CVar a(this,3); CVarArray b(this,n); CVarVector c(this,n,\"c\"); VAR d(this,1); VAR_ARRAY "
     "e(this,n); VAR_VECTOR f(this,m);\n"
     "#line 2 \"f.mod\"\n",
     true},

    // Only the declaration's own parenthesis gets the model object; each declarator has its own.
    {"DeclarationParenthesis", "CVar x(f(1)), y(g(h(2), 3)); CVar w(); CVar v;\n",
     "#line 1 \"f.mod\"\n"
     "CVar x(this,f(1)), y(this,g(h(2), 3)); CVar w(this); CVar v;\n"
     "#line 2 \"f.mod\"\n",
     true},

    // A string in a declaration is copied whole.
    {"DeclarationString", "CVarArray x(n, \"x(i)\");\n",
     "#line 1 \"f.mod\"\nCVarArray x(this,n, \"x(i)\");\n#line 2 \"f.mod\"\n", true},

    // A newline inside a declaration is copied and counted (no directive inside it).
    {"DeclarationNewline", "CVarArray z(n,\n  3);\nint k;\n",
     "#line 1 \"f.mod\"\nCVarArray z(this,n,\n  3);\n#line 3 \"f.mod\"\nint k;\n#line 4 \"f.mod\"\n", true},

    // A variable declaration ends statement mode.
    {"DeclarationEndsStatementMode", "maximize(x);\nCVar z(2);\nz <= 4;\n",
     "#line 1 \"f.mod\"\nmaximize(x);\n#line 2 \"f.mod\"\nCVar z(this,2);\n#line 3 \"f.mod\"\nz <= 4;\n"
     "#line 4 \"f.mod\"\n",
     true},

    // Keywords are whole words only.
    {"KeywordsAreWholeWords",
     "int summary = checksum + VARIABLE; forall_x(); maximized = sums; CVarX y(1); deleted();\n",
     "#line 1 \"f.mod\"\n"
     "int summary = checksum + VARIABLE; forall_x(); maximized = sums; CVarX y(1); deleted();\n"
     "#line 2 \"f.mod\"\n",
     true},

    // In statement mode a longer identifier is an identifier too.
    {"KeywordsInStatementMode", "maximize(x);\nsummary + insum <= forall_n;\n",
     "#line 1 \"f.mod\"\nmaximize(x);\n#line 2 \"f.mod\"\naddCtr(summary+insum <= forall_n);\n#line 3 \"f.mod\"\n",
     false},

    // Comments are dropped, their newlines kept; comment openers inside strings, and the other kind of
    // opener inside a comment, do nothing.
    {"CommentsAndStrings",
     "int a; // sum /* x\nconst char *s = \"a // b /* sum\";\n/* c // sum\n d */ int b;\nchar q = '\"'; "
     "int c;\n",
     "#line 1 \"f.mod\"\n"
     "int a; \n"
     "#line 2 \"f.mod\"\n"
     "const char *s = \"a // b /* sum\";\n"
     "#line 3 \"f.mod\"\n"
     "\n"
     " int b;\n"
     "#line 5 \"f.mod\"\n"
     "char q = '\"'; int c;\n"
     "#line 6 \"f.mod\"\n",
     true},

    // Line numbers stay right after strings and comments holding newlines.
    {"LineNumbersAfterMultiLineTokens",
     "const char *s = \"one\\\ntwo\";\n/* a\nb\n*/ int x;\nmaximize(y); t = \"p\\\nq\";\nz <= 1;\n",
     "#line 1 \"f.mod\"\n"
     "const char *s = \"one\\\ntwo\";\n"
     "#line 3 \"f.mod\"\n"
     "\n"
     "\n"
     " int x;\n"
     "#line 6 \"f.mod\"\n"
     "maximize(y); t=\"p\\\nq\";\n"
     "#line 8 \"f.mod\"\n"
     "addCtr(z <= 1);\n"
     "#line 9 \"f.mod\"\n",
     false},

    // A line comment ending in a backslash goes on in the next line.
    {"LineCommentContinued", "int a; // c \\\nstill sum\nint b;\n",
     "#line 1 \"f.mod\"\nint a; \n#line 2 \"f.mod\"\n\n#line 3 \"f.mod\"\nint b;\n#line 4 \"f.mod\"\n", true},

    // Prefixed string and character literals are single tokens in statement mode.
    {"PrefixedLiterals", "maximize(x);\ns = L\"w\"; c = u8'a'; x in u8\"D\";\n",
     "#line 1 \"f.mod\"\nmaximize(x);\n#line 2 \"f.mod\"\ns=L\"w\"; c=u8'a'; addDVar(new DVAR(x,u8\"D\"));\n"
     "#line 3 \"f.mod\"\n",
     false},

    // A raw string is copied whole, newlines and all.
    {"RawString", "auto s = R\"(sum // \"x\"\n)\"; int t;\n",
     "#line 1 \"f.mod\"\nauto s = R\"(sum // \"x\"\n)\"; int t;\n#line 3 \"f.mod\"\n", true},

    // A comment in statement mode returns to statement mode after an objective ...
    {"CommentKeepsStatementMode", "maximize(x); // objective\ny <= 1; /* c */ z >= 2;\n",
     "#line 1 \"f.mod\"\n"
     "maximize(x);\n"
     "#line 2 \"f.mod\"\n"
     "addCtr(y <= 1); addCtr(z >= 2);\n"
     "#line 3 \"f.mod\"\n",
     false},

    // ... and to pass-through mode otherwise.
    {"CommentEndsStatementMode", "forall(i in I) x[i] <= 1; // c\ny <= 1;\n",
     "#line 1 \"f.mod\"\n"
     "for ((I).initIt(); (I).getNext(i);) addCtr(x[i] <= 1);\n"
     "#line 2 \"f.mod\"\n"
     "y <= 1;\n"
     "#line 3 \"f.mod\"\n",
     false},

    // delete ends statement mode.
    {"DeleteEndsStatementMode", "maximize(x); delete p; y <= 1;\n",
     "#line 1 \"f.mod\"\nmaximize(x); delete p; y <= 1;\n#line 2 \"f.mod\"\n", false},

    // return ends statement mode; its directive carries only the line number.
    {"Return", "maximize(x);\nreturn;\ny <= 1;\n",
     "#line 1 \"f.mod\"\n"
     "maximize(x);\n"
     "#line 2 \"f.mod\"\n"
     "return;\n"
     "#line 2\n"
     "\n"
     "#line 3 \"f.mod\"\n"
     "y <= 1;\n"
     "#line 4 \"f.mod\"\n",
     true},

    // A for header is a loop header: its comparison is not a constraint.
    {"ForLoopHeaders",
     "maximize(x);\nfor (i = 0; i <= n; ++i) y[i] = 2;\nfor (int j = 0; j < n; j++) x[j] >= 1;\n"
     "for (;;) ;\n",
     "#line 1 \"f.mod\"\n"
     "maximize(x);\n"
     "#line 2 \"f.mod\"\n"
     "for (i=0; i <= n; ++i) y[i]=2;\n"
     "#line 3 \"f.mod\"\n"
     "for (int j=0; j < n; j++) addCtr(x[j] >= 1);\n"
     "#line 4 \"f.mod\"\n"
     "for (; ;) ;\n"
     "#line 5 \"f.mod\"\n",
     false},

    // if, else and while.
    {"IfElseWhile", "maximize(x);\nif (a == b) c = 1; else c = 2;\nwhile (k <= 3) k++;\n",
     "#line 1 \"f.mod\"\n"
     "maximize(x);\n"
     "#line 2 \"f.mod\"\n"
     "if (a == b) c=1; else c=2;\n"
     "#line 3 \"f.mod\"\n"
     "while (k <= 3) k++;\n"
     "#line 4 \"f.mod\"\n",
     false},

    // Expressions are rebuilt with their operators.
    {"Expressions",
     "maximize(x);\n"
     "y = a ? b : c;\n"
     "z = (double)n / 2 % 3 - -w;\n"
     "v = !p && q || r | s & t;\n"
     "u = s << 2 >> 1;\n"
     "m[i] += f(a, b)->g.h++;\n"
     "--k; ++k; k--; p = &q; *p = 1; q = +1; r /= 2; r -= 1; r *= 3; r %= 4; r <<= 1; r >>= 1; "
     "r &= 1; r ^= 1; r |= 1;\n"
     "a < b; a > b; a >= b <= c; e(); e(1.5, 'x', \"s\"), e(2);\n",
     "#line 1 \"f.mod\"\n"
     "maximize(x);\n"
     "#line 2 \"f.mod\"\n"
     "y=a? b: c;\n"
     "#line 3 \"f.mod\"\n"
     "z=(double)n/2%3- -w;\n"
     "#line 4 \"f.mod\"\n"
     "v=!p && q || r | s & t;\n"
     "#line 5 \"f.mod\"\n"
     "u=s << 2 >> 1;\n"
     "#line 6 \"f.mod\"\n"
     "m[i]+=f(a,b)->g.h++;\n"
     "#line 7 \"f.mod\"\n"
     "--k; ++k; k--; p=&q; *p=1; q=+1; r/=2; r-=1; r*=3; r%=4; r<<=1; r>>=1; r&=1; r^=1; r|=1;\n"
     "#line 8 \"f.mod\"\n"
     "a < b; a > b; addCtr(a >= b <= c); e(); e(1.5,'x',\"s\"),e(2);\n"
     "#line 9 \"f.mod\"\n",
     false},

    // Decimal numbers and member access keep a constraint a constraint.
    {"NumbersAndMembers", "maximize(x);\n0.5*x + y.lb + 1e-3 <= 2.;\nx >= .25;\n",
     "#line 1 \"f.mod\"\n"
     "maximize(x);\n"
     "#line 2 \"f.mod\"\n"
     "addCtr(0.5*x+y.lb+1e-3 <= 2.);\n"
     "#line 3 \"f.mod\"\n"
     "addCtr(x >= .25);\n"
     "#line 4 \"f.mod\"\n",
     false},
};

class TranslationTest : public ModtransTest, public ::testing::WithParamInterface<Case> {};

TEST_P(TranslationTest, GivesExpectedText) {
  const Case &c = GetParam();
  Result r = translate(c.input);
  EXPECT_EQ(r.status, 0) << r.errors;
  EXPECT_EQ(r.errors, "");
  if (c.exact)
    EXPECT_EQ(r.output, c.expected);
  else
    EXPECT_EQ(normalise(r.output), normalise(c.expected)) << "raw output:\n" << r.output;
}

INSTANTIATE_TEST_SUITE_P(Modtrans, TranslationTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case> &info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------------------------------
// Command line.

TEST_F(ModtransTest, Win32NameDoublesBackslashes) {
  Result r = translate("forall(i in I) x[i] <= 1;\n", "C:\\m\\x.mod", true);
  EXPECT_EQ(r.status, 0) << r.errors;
  EXPECT_EQ(normalise(r.output),
            "#line 1 \"C:\\\\m\\\\x.mod\"\n"
            "for ((I).initIt(); (I).getNext(i);) addCtr(x[i] <= 1);\n"
            "#line 2 \"C:\\\\m\\\\x.mod\"\n");
}

TEST_F(ModtransTest, WithoutWin32TheNameIsKept) {
  Result r = translate("int a;\n", "C:\\m\\x.mod");
  EXPECT_EQ(r.status, 0) << r.errors;
  EXPECT_EQ(r.output, "#line 1 \"C:\\m\\x.mod\"\nint a;\n#line 2 \"C:\\m\\x.mod\"\n");
}

TEST_F(ModtransTest, LongWin32NameIsNotCut) {
  // A name of more than 1024 characters with a backslash in each of its directories (on this system a
  // backslash is an ordinary character of a file name).
  std::string name;
  std::string doubled;
  for (int i = 0; i < 6; ++i) {
    std::string part = std::string(100, 'd') + "\\" + std::string(100, 'e') + std::to_string(i);
    name += part + "/";
    doubled += std::string(100, 'd') + "\\\\" + std::string(100, 'e') + std::to_string(i) + "/";
  }
  fs::create_directories(dir_ / name);
  name += "m\\x.mod";
  doubled += "m\\\\x.mod";
  ASSERT_GT(name.size(), 1024u);
  Result r = translate("int a;\n", name, true);
  EXPECT_EQ(r.status, 0) << r.errors;
  EXPECT_EQ(r.output, "#line 1 \"" + doubled + "\"\nint a;\n#line 2 \"" + doubled + "\"\n");
}

TEST_F(ModtransTest, FewerThanTwoArgumentsGiveUsage) {
  for (const std::vector<std::string> &args : {std::vector<std::string>{}, std::vector<std::string>{"f.mod"}}) {
    Result r = runArgs(args, "");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.errors, "Usage: modtrans input.mod output [win32]\n");
  }
}

TEST_F(ModtransTest, InputMustEndInMod) {
  for (const char *name : {"model.txt", "a", "mod", ".mo"}) {
    writeFile(dir_ / name, "int a;\n");
    Result r = runArgs({name, "out.cpp"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.errors, std::string("Input file ") + name + " is not a .mod file\n");
    EXPECT_FALSE(r.outputExists);
  }
}

TEST_F(ModtransTest, MissingInputFile) {
  Result r = runArgs({"nope.mod", "out.cpp"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.errors, "Error opening input file nope.mod\n");
  EXPECT_FALSE(r.outputExists);
}

TEST_F(ModtransTest, InputThatIsADirectory) {
  fs::create_directory(dir_ / "d.mod");
  Result r = runArgs({"d.mod", "out.cpp"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.errors, "Error reading input file d.mod: Is a directory\n");
  EXPECT_FALSE(r.outputExists);
}

TEST_F(ModtransTest, UnopenableOutputFile) {
  writeFile(dir_ / "f.mod", "int a;\n");
  Result r = runArgs({"f.mod", "no/such/dir/out.cpp"}, "");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.errors, "Error opening output file no/such/dir/out.cpp\n");
}

TEST_F(ModtransTest, OutputIsOverwritten) {
  writeFile(dir_ / "out.cpp", std::string(5000, 'z'));
  Result r = translate("");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.output, "#line 1 \"f.mod\"\n");
}

// ---------------------------------------------------------------------------------------------------
// Errors in the model.

TEST_F(ModtransTest, SyntaxErrorIsReportedAndFailsTheRun) {
  std::string input = "maximize(x);\n";
  for (int i = 2; i < 12; ++i)
    input += "\n";
  input += "y <= (3;\nz <= 1;\n";
  Result r = translate(input);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.errors, "f.mod(12): syntax error, unexpected ';', expecting ')'\n");
  // The statement is dropped and translation goes on after it.
  std::string out = normalise(r.output);
  EXPECT_EQ(out.find("addCtr(y"), std::string::npos) << out;
  EXPECT_NE(out.find("#line 13 \"f.mod\"\naddCtr(z <= 1);\n"), std::string::npos) << out;
}

TEST_F(ModtransTest, SyntaxErrorWithoutExpectedTokens) {
  Result r = translate("maximize(x);\ny <= 2 z;\n");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.errors, "f.mod(2): syntax error, unexpected IDENTIFIER\n");
}

TEST_F(ModtransTest, SeveralSyntaxErrorsAreAllReported) {
  Result r = translate("maximize(x);\nsum(i in I x[i] <= 1;\nw >= 0;\nv <= ;\n");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.errors,
            "f.mod(2): syntax error, unexpected IDENTIFIER, expecting ')'\n"
            "f.mod(4): syntax error, unexpected ';'\n");
  EXPECT_NE(normalise(r.output).find("addCtr(w >= 0);"), std::string::npos);
}

TEST_F(ModtransTest, ErrorsInsideSumsAndLoopsAreRecovered) {
  Result r = translate(
      "maximize(x);\n"
      "(a <= b +;\n"
      "sum(i in I) sum(j in J : ) x;\n"
      "forall(i in I : sum(j in J) a > ) x <= 1;\n"
      "sum(i in I) sum(j in J) sum(k in K x;\n"
      "q <= 1;\n");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.errors,
            "f.mod(2): syntax error, unexpected ';'\n"
            "f.mod(3): syntax error, unexpected ')'\n"
            "f.mod(4): syntax error, unexpected ')'\n"
            "f.mod(5): syntax error, unexpected IDENTIFIER, expecting ')'\n");
  EXPECT_NE(normalise(r.output).find("#line 6 \"f.mod\"\naddCtr(q <= 1);"), std::string::npos) << r.output;
}

TEST_F(ModtransTest, EndOfInputInsideAStatement) {
  Result r = translate("maximize(x");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.errors, "f.mod(1): syntax error, unexpected end of file, expecting ')'\n");
}

// A comment or literal still open at the end of the input is reported like a syntax error, at the line
// where it began, and fails the run; the text after its opening is not silently dropped, and the
// statement it cut off gives no second message.
TEST_F(ModtransTest, UnterminatedCommentOrLiteralAtEndOfInput) {
  struct OpenCase {
    std::string input;
    const char *message;
    const char *kept;  // text of the model that the output still holds (nullptr: none asked for)
  };
  const OpenCase cases[] = {
      {"maximize(x);\ny = 1;\n  s = \"abc;\nz <= 1;\n", "f.mod(3): unterminated string literal\n", "z <= 1;"},
      {"maximize(x);\ns = \"ab\\", "f.mod(2): unterminated string literal\n", "\"ab\\"},
      {"maximize(x);\ns = \"a\\\"b;\n", "f.mod(2): unterminated string literal\n", "\"a\\\"b;"},
      {"int a;\n\n/* never closed\nint b;\n", "f.mod(3): unterminated comment\n", nullptr},
      {"maximize(x);\n/* never\nclosed", "f.mod(2): unterminated comment\n", nullptr},
      {"CVar v(/* open", "f.mod(1): unterminated comment\n", nullptr},
      {"int a;\ns = R\"d(text\nint b;\n", "f.mod(2): unterminated raw string literal\n", "int b;"},
      {"maximize(x);\ns = R\"(text;\n", "f.mod(2): unterminated raw string literal\n", "R\"(text;"},
  };
  for (const OpenCase &c : cases) {
    Result r = translate(c.input);
    EXPECT_EQ(r.status, 1) << c.input;
    EXPECT_EQ(r.errors, c.message) << c.input;
    if (c.kept) {
      EXPECT_NE(r.output.find(c.kept), std::string::npos) << r.output;
    }
  }
  // Closed ones at the very end of the input are no error.
  for (const char *input : {"maximize(x);\ns = \"a\\\"b\";", "int a; /* c */", "int a; // c", "s = R\"(x)\";"}) {
    Result r = translate(input);
    EXPECT_EQ(r.status, 0) << input;
    EXPECT_EQ(r.errors, "") << input;
  }
}

// A NUL byte ends the input wherever it stands: one message with its line, and the run fails. The text
// before it is still translated.
TEST_F(ModtransTest, NulByteIsRefused) {
  struct NulCase {
    std::string input;
    int line;
    const char *before;  // text the output holds ahead of the NUL byte
  };
  const std::string nul(1, '\0');
  const NulCase cases[] = {
      {"maximize(x);\ny = \"ab" + nul + "cd\";\nz <= 1;\n", 2, "maximize(x);"},
      {"int a;\nint b" + nul + ";\n", 2, "int a;"},
      {"// c" + nul + "\n", 1, "#line 1"},
      {"/* a\n\n b" + nul + " */ int c;\n", 3, "#line 1"},
      {"int a;\n" + nul, 2, "int a;"},
  };
  for (const NulCase &c : cases) {
    Result r = translate(c.input);
    EXPECT_EQ(r.status, 1) << c.line;
    EXPECT_EQ(r.errors, "f.mod(" + std::to_string(c.line) + "): NUL byte in the input\n");
    EXPECT_NE(r.output.find(c.before), std::string::npos) << r.output;
    EXPECT_EQ(r.output.find('\0'), std::string::npos);
    EXPECT_EQ(r.output.find("cd"), std::string::npos) << r.output;
  }
}

std::string sumsConstraint(int count) {
  std::string s = "maximize(x);\n";
  for (int i = 0; i < count; ++i)
    s += "sum(i" + std::to_string(i) + " in I) x[i" + std::to_string(i) + "] + ";
  return s + "0 <= 5;\n";
}

TEST_F(ModtransTest, TenSumsUseTenAccumulators) {
  Result r = translate(sumsConstraint(10));
  EXPECT_EQ(r.status, 0) << r.errors;
  EXPECT_EQ(r.errors, "");
  std::string expected = "addCtr(";
  for (int k = 0; k < 10; ++k)
    expected += "getSum(" + std::to_string(k) + ")+";
  expected += "0 <= 5);";
  EXPECT_NE(r.output.find(expected), std::string::npos) << r.output;
}

TEST_F(ModtransTest, MoreThanTenSumsIsAnError) {
  Result r = translate(sumsConstraint(11) + "sum(j in J) y[j] <= 1;\n");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.errors, "f.mod(2): more than 10 sums in one statement\n");
}

TEST_F(ModtransTest, NestedSumsCountTowardsTheLimit) {
  std::string s = "maximize(x);\n";
  for (int i = 0; i < 11; ++i)
    s += "sum(i" + std::to_string(i) + " in I) ";
  s += "x[i0] <= 1;\n";
  Result r = translate(s);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.errors, "f.mod(2): more than 10 sums in one statement\n");
}

TEST_F(ModtransTest, StackLimitGivesMemoryExhausted) {
  std::string s = "maximize(x);\n";
  for (int i = 0; i < 6000; ++i)
    s += "x" + std::to_string(i) + " + ";
  s += "0 <= 1;\n";
  Result r = translate(s);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.errors, "f.mod(2): memory exhausted\n");
}

// ---------------------------------------------------------------------------------------------------
// Long texts: no fixed buffer limits them.

TEST_F(ModtransTest, StackGrowsBeyondItsFirstSize) {
  std::string s = "maximize(x);\n";
  std::string expected = "addCtr(";
  for (int i = 0; i < 1000; ++i) {
    s += "x" + std::to_string(i) + " + ";
    expected += "x" + std::to_string(i) + "+";
  }
  s += "0 <= 1;\n";
  expected += "0 <= 1);";
  Result r = translate(s);
  EXPECT_EQ(r.status, 0) << r.errors;
  EXPECT_NE(r.output.find(expected), std::string::npos);
}

TEST_F(ModtransTest, LongIdentifiersConstantsAndStrings) {
  std::string id(5000, 'a');
  std::string num(3000, '7');
  std::string str = "\"" + std::string(4000, 's') + "\"";
  std::string input = "maximize(x);\n" + id + " <= " + num + ";\n" + id + " = " + str + ";\n" + id +
                      " in " + str + ";\n";
  Result r = translate(input);
  EXPECT_EQ(r.status, 0) << r.errors;
  std::string out = normalise(r.output);
  EXPECT_NE(out.find("addCtr(" + id + " <= " + num + ");"), std::string::npos);
  EXPECT_NE(out.find(id + "=" + str + ";"), std::string::npos);
  EXPECT_NE(out.find("addDVar(new DVAR(" + id + "," + str + "));"), std::string::npos);
}

TEST_F(ModtransTest, LongPassThroughTextAndDeclarations) {
  std::string id(5000, 'b');
  std::string str = "\"" + std::string(5000, 'q') + "\"";
  Result r = translate("int " + id + " = 1; const char *s = " + str + "; CVar " + id + "(" + str + ");\n");
  EXPECT_EQ(r.status, 0) << r.errors;
  EXPECT_EQ(r.output, "#line 1 \"f.mod\"\nint " + id + " = 1; const char *s = " + str + "; CVar " + id +
                          "(this," + str + ");\n#line 2 \"f.mod\"\n");
}

TEST_F(ModtransTest, LongSumText) {
  std::string idx(2000, 'i');
  std::string set(2000, 'S');
  Result r = translate("sum(" + idx + " in " + set + ") x[" + idx + "] <= 1;\n");
  EXPECT_EQ(r.status, 0) << r.errors;
  EXPECT_NE(r.output.find("for ((" + set + ").initIt(); (" + set + ").getNext(" + idx + ");) getSum(0)+=(x[" +
                          idx + "]);"),
            std::string::npos);
}

// Tokens of a megabyte and more: far longer than the scanner's first buffer, so the scanner must grow
// it several times in the middle of one token and carry the token's start across each read. Every kind
// of long token keeps its text, and the line numbers after it stay right (the string literal holds
// escaped newlines all along its length). The time such a file takes is measured by bench_modtransRead.
TEST_F(ModtransTest, TokensOfAMegabyte) {
  const size_t kLength = size_t(1) << 20;
  const std::string id(kLength, 'w');
  std::string stringBody;
  while (stringBody.size() < kLength)
    stringBody += std::string(509, 's') + "\\\n";
  const std::string str = "\"" + stringBody + "\"";
  const int strLines = static_cast<int>(std::count(stringBody.begin(), stringBody.end(), '\n'));
  const std::string words = std::string(kLength / 2, 'c') + " " + std::string(kLength / 2, 'd');
  struct LongCase {
    const char *name;
    std::string input;
    std::string expected;  // a part of the output, after normalise()
  };
  const LongCase cases[] = {
      {"identifier copied", "int " + id + ";\nint b;\n",
       "#line 1 \"f.mod\"\nint " + id + ";\n#line 2 \"f.mod\"\nint b;\n#line 3 \"f.mod\"\n"},
      {"identifier in a constraint", "maximize(x);\n" + id + " <= 1;\ny >= 2;\n",
       "addCtr(" + id + " <= 1);\n#line 3 \"f.mod\"\naddCtr(y >= 2);\n#line 4 \"f.mod\"\n"},
      {"string literal copied", "const char *s = " + str + ";\nint b;\n",
       "const char *s = " + str + ";\n#line " + std::to_string(strLines + 2) + " \"f.mod\"\nint b;\n"},
      {"string literal in a statement", "maximize(x);\nv in " + str + ";\ny >= 2;\n",
       "addDVar(new DVAR(v," + str + "));\n#line " + std::to_string(strLines + 3) +
           " \"f.mod\"\naddCtr(y >= 2);\n"},
      {"line comment", "int a; // " + words + "\nint b;\n", "int a;\n#line 2 \"f.mod\"\nint b;\n"},
      {"block comment", "int a; /* " + words + " */ int b;\nint c;\n",
       "int a; int b;\n#line 2 \"f.mod\"\nint c;\n"},
  };
  for (const LongCase &c : cases) {
    SCOPED_TRACE(c.name);
    Result r = translate(c.input);
    EXPECT_EQ(r.status, 0) << r.errors;
    EXPECT_EQ(r.errors, "");
    EXPECT_NE(normalise(r.output).find(c.expected), std::string::npos) << r.output.size() << " bytes of output";
  }
}

// Statements of more than half a megabyte each: the translated text is built in time proportional to
// its length, and a subscript chain nested two hundred thousand levels deep is written and freed
// without recursion.
TEST_F(ModtransTest, VeryLongStatements) {
  const int kLinks = 200000;
  std::string subscripts;
  std::string members;
  std::string comparisons;
  for (int i = 0; i < kLinks; ++i) {
    subscripts += "[i]";
    members += ".m";
    comparisons += "<b";
  }
  std::string input = "maximize(x);\ny = a" + subscripts + ";\nz = a" + members + comparisons + ";\n";
  Result r = translate(input);
  EXPECT_EQ(r.status, 0) << r.errors;
  std::string joined;
  for (int i = 0; i < kLinks; ++i)
    joined += " < b";
  EXPECT_NE(r.output.find("y=a" + subscripts + ";\n#line 3"), std::string::npos);
  EXPECT_NE(r.output.find("z=a" + members + joined + ";\n#line 4"), std::string::npos);
}

}  // namespace
