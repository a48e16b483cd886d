/* modtrans grammar: rebuilds each statement of a model file as C++ text for the modelling interface.
 *
 * Every semantic value is a pointer to heap text (or NULL for tokens without text). An action owns the
 * values of its right-hand side: it builds its own text and releases the others. Values that the parser
 * discards itself (error recovery, cleanup) are released by the %destructor. The pointer type is trivially
 * copyable, so the parser stack can be relocated when it grows.
 */

%{
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

/* Parser stack: room for 200 entries at first, doubled when full, at most 10000. */
#define YYINITDEPTH 200
#define YYMAXDEPTH 10000
%}

%define api.value.type {char *}
%define parse.error verbose

/* Shift/reduce conflicts, each resolved by shifting:
 *  - 8: after an add_expr at the start of a statement, or after "(" there, a comparison <=, >=, == or !=
 *       begins a constraint instead of a relational expression;
 *  - 3: the summand of a sum takes every following "*", "/" and "%" (it is a whole mult_expr). */
%expect 11

%code provides {
/* Statement-context bits kept in iFlags. */
enum {
  FLAG_KEEP_STMT = 0x1,
  FLAG_OBJECTIVE = 0x2,
  FLAG_FORALL = 0x4,
  FLAG_SUM = 0x8,
  FLAG_SUM_BLOCK = 0x10,
  FLAG_COMMENT = 0x100
};

extern int iFlags;       /* statement-context bits */
extern int iLineNo;      /* current line of the model file */
extern int iCurLinSum;   /* sum accumulator used last, 0..9 */
extern const char *InFile;      /* file name as written into #line directives */
extern const char *InFileShown; /* file name as given, for messages */
extern int iErrorCount;  /* errors reported so far; a non-zero count fails the run */

int yylex(void);
void yyerror(const char *msg);
void setInitState(void);
extern "C" int yywrap(void);
char *textDup(const char *s, size_t n);
void outWrite(const char *s, size_t n);
void outText(const char *s);
}

%code {
int iFlags = 0;
int iLineNo = 1;
int iCurLinSum = 9;
const char *InFile = "";
const char *InFileShown = "";
int iErrorCount = 0;

extern FILE *yyout;

namespace {

const int kSumAccumulators = 10;

/* Nested code levels. A sum reduced while the stack is empty belongs to the statement itself: its
 * accumulation loop is written at once, ahead of the statement. A sum reduced inside the summand or the
 * condition of another sum (or inside the condition of a forall) is collected in the innermost level and
 * placed inside the enclosing loop, so that it may use that loop's index. */
std::vector<std::string> levels;
/* Blocks opened ahead of the current statement for sums; the next simple statement closes them. */
int openBlocks = 0;
/* Sums generated since the last simple statement: their accumulators are in use at the same time. */
int sumsInStatement = 0;

[[noreturn]] void outOfMemory() {
  fputs("modtrans: out of memory\n", stderr);
  exit(1);
}

char *dupString(const std::string &s) {
  return textDup(s.data(), s.size());
}

char *mk(const char *fmt, ...) __attribute__((format(printf, 1, 2)));
char *mk(const char *fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  va_list ap2;
  va_copy(ap2, ap);
  int n = vsnprintf(NULL, 0, fmt, ap);
  va_end(ap);
  if (n < 0) {
    va_end(ap2);
    outOfMemory();
  }
  char *p = static_cast<char *>(malloc(static_cast<size_t>(n) + 1));
  if (!p) {
    va_end(ap2);
    outOfMemory();
  }
  vsnprintf(p, static_cast<size_t>(n) + 1, fmt, ap2);
  va_end(ap2);
  return p;
}

std::string fmtLine(const char *fmt) {
  char buf[64];
  snprintf(buf, sizeof buf, fmt, iLineNo);
  return buf;
}

template <class... P>
void rel(P... p) {
  (free(p), ...);
}

/* Joins left, op and right, with a blank where two characters would otherwise fuse into another token
 * ("a - -b" must not become "a--b", nor "a / *p" a comment opener). */
bool fuses(char a, char b) {
  return (a == '-' && (b == '-' || b == '>')) || (a == '+' && b == '+') || (a == '&' && b == '&') ||
         (a == '|' && b == '|') || (a == '/' && (b == '/' || b == '*')) || (a == '<' && b == '<') ||
         (a == '>' && b == '>');
}

char *glue(const char *left, const char *op, const char *right) {
  std::string s(left);
  if (!s.empty() && *op && fuses(s.back(), op[0]))
    s += ' ';
  s += op;
  if (!s.empty() && *right && fuses(s.back(), right[0]))
    s += ' ';
  s += right;
  return dupString(s);
}

/* Whether the output line written last holds more than blanks (a directive must start its line). */
bool lineHasText = false;

void writeText(const std::string &s) {
  outWrite(s.data(), s.size());
}

std::string popLevel() {
  if (levels.empty())
    return std::string();
  std::string s = std::move(levels.back());
  levels.pop_back();
  return s;
}

std::string closeBlocks() {
  std::string s;
  for (; openBlocks > 0; --openBlocks)
    s += "\n}";
  iFlags &= ~FLAG_SUM_BLOCK;
  return s;
}

/* A simple statement (expression, constraint, domain statement, return) ends: the blocks opened for sums
 * ahead of it are closed and its accumulators are free again. */
char *endSimple(char *text) {
  std::string s(text);
  free(text);
  s += closeBlocks();
  sumsInStatement = 0;
  return dupString(s);
}

char *returnText(const char *value) {
  std::string s = value ? std::string("return ") + value + ";" : std::string("return;");
  s += closeBlocks();
  s += fmtLine("\n#line %d\n");
  iFlags = 0;
  sumsInStatement = 0;
  setInitState();
  return dupString(s);
}

void writeStatement(const char *text) {
  writeText(text);
}

void recoverAfterError() {
  levels.clear();
  sumsInStatement = 0;
}

char *filterText(const char *cond) {
  std::string code = popLevel();
  std::string s;
  if (code.empty())
    s = "0";
  else
    s = "1 {\n" + code;
  s += fmtLine("\n#line %d\n\tif (").substr(code.empty() ? 0 : 1);
  s += cond;
  s += ")";
  return dupString(s);
}

char *forallText(const char *list, const char *filter) {
  std::string s(list);
  if (filter) {
    s += filter + 1;
    if (filter[0] == '1') {
      /* The loop body holds the code of the condition's sums and the "if"; the body of the "if" must be
       * a block too, for the sums of the statement that follows. */
      s += " {";
      openBlocks += 2;
      iFlags |= FLAG_SUM_BLOCK;
    }
  }
  return dupString(s);
}

char *sumText(const char *list, const char *filter, const char *summand) {
  iFlags &= ~FLAG_SUM;
  int k = (iCurLinSum + 1) % kSumAccumulators;
  iCurLinSum = k;
  if (++sumsInStatement == kSumAccumulators + 1)
    yyerror("more than 10 sums in one statement");
  std::string inner = popLevel();
  std::string head(list);
  bool braces = !inner.empty();
  bool extraBlock = false;
  if (filter) {
    head += filter + 1;
    if (filter[0] == '1')
      braces = extraBlock = true;
  }
  char acc[64];
  snprintf(acc, sizeof acc, "getSum(%d)", k);
  std::string code = fmtLine("#line %d\n") + acc + ".reset();\n" + fmtLine("#line %d\n") + head;
  if (braces)
    code += std::string(" {\n") + inner + acc + "+=(" + summand + ");\n}\n" + (extraBlock ? "}\n" : "");
  else
    code += std::string(" ") + acc + "+=(" + summand + ");\n";
  if (levels.empty()) {
    if (!(iFlags & (FLAG_OBJECTIVE | FLAG_SUM_BLOCK))) {
      iFlags |= FLAG_SUM_BLOCK;
      openBlocks = 1;
      writeText("{\n");
    } else if (lineHasText) {
      writeText("\n");
    }
    writeText(code);
  } else {
    levels.back() += code;
  }
  return mk("%s", acc);
}

}  // namespace
}

%token IN DVARIN FORALL SUM TWO_POINTS PTR_OP INC_OP DEC_OP LEFT_OP RIGHT_OP
%token LE_OP GE_OP EQ_OP NE_OP AND_OP OR_OP
%token MUL_ASSIGN DIV_ASSIGN MOD_ASSIGN ADD_ASSIGN SUB_ASSIGN
%token LEFT_ASSIGN RIGHT_ASSIGN AND_ASSIGN XOR_ASSIGN OR_ASSIGN
%token VOID CHAR SHORT INT UNSIGNED LONG FLOAT DOUBLE BOOL AUTO
%token IF ELSE WHILE FOR RETURN
%token IDENTIFIER CONSTANT STRING
%token '}' '~' '^'

%destructor { free($$); } <>

%start system

%%

system
  : %empty                  { $$ = NULL; }
  | system statement        { $$ = $1; writeStatement($2); free($2); }
  | system error ';'        { $$ = $1; free($3); recoverAfterError(); }
  ;

statement
  : forall
  | if_operator
  | for_operator
  | while_operator
  | expr_statement
  | return_statement
  ;

return_statement
  : RETURN ';'              { $$ = returnText(NULL); rel($1, $2); }
  | RETURN add_expr ';'     { $$ = returnText($2); rel($1, $2, $3); }
  ;

expr_statement
  : ';'                     { $$ = endSimple(mk(";")); free($1); }
  | expr ';'                { $$ = endSimple(mk("%s;", $1)); rel($1, $2); }
  | dvarincl ';'            { $$ = endSimple(mk("%s;", $1)); rel($1, $2); }
  | ineq_expr               { $$ = $1; }
  ;

if_operator
  : IF '(' expr ')'         { $$ = mk("if (%s)", $3); rel($1, $2, $3, $4); }
  | ELSE                    { $$ = mk("else"); free($1); }
  ;

while_operator
  : WHILE '(' expr ')'      { $$ = mk("while (%s)", $3); rel($1, $2, $3, $4); }
  ;

/* The clauses of a for header are plain expressions: a comparison there is a loop condition. A
 * declaration "int *p = q" is a type followed by the expression "*p = q", which gives the same text. */
for_operator
  : FOR '(' for_clause for_clause expr ')'
        { $$ = mk("for (%s %s %s)", $3, $4, $5); rel($1, $2, $3, $4, $5, $6); }
  | FOR '(' for_clause for_clause ')'
        { $$ = mk("for (%s %s)", $3, $4); rel($1, $2, $3, $4, $5); }
  | FOR '(' type_specifier for_clause for_clause expr ')'
        { $$ = mk("for (%s %s %s %s)", $3, $4, $5, $6); rel($1, $2, $3, $4, $5, $6, $7); }
  | FOR '(' type_specifier for_clause for_clause ')'
        { $$ = mk("for (%s %s %s)", $3, $4, $5); rel($1, $2, $3, $4, $5, $6); }
  ;

for_clause
  : ';'                     { $$ = mk(";"); free($1); }
  | expr ';'                { $$ = mk("%s;", $1); rel($1, $2); }
  ;

ineq_expr
  : add_expr comp_sign add_expr ';'
        { $$ = endSimple(mk("addCtr(%s %s %s);", $1, $2, $3)); rel($1, $2, $3, $4); }
  | add_expr comp_sign add_expr comp_sign add_expr ';'
        { $$ = endSimple(mk("addCtr(%s %s %s %s %s);", $1, $2, $3, $4, $5)); rel($1, $2, $3, $4, $5, $6); }
  | '(' add_expr comp_sign add_expr ')' '.' add_expr ';'
        { $$ = endSimple(mk("addCtr(%s %s %s).%s;", $2, $3, $4, $7)); rel($1, $2, $3, $4, $5, $6, $7, $8); }
  | '(' add_expr comp_sign add_expr comp_sign add_expr ')' '.' add_expr ';'
        { $$ = endSimple(mk("addCtr(%s %s %s %s %s).%s;", $2, $3, $4, $5, $6, $9));
          rel($1, $2, $3, $4, $5, $6, $7, $8, $9, $10); }
  ;

comp_sign
  : LE_OP                   { $$ = mk("<="); free($1); }
  | GE_OP                   { $$ = mk(">="); free($1); }
  | EQ_OP                   { $$ = mk("=="); free($1); }
  | NE_OP                   { $$ = mk("!="); free($1); }
  ;

forall
  : FORALL '(' incl_list iter_filter ')'
        { iFlags &= ~FLAG_FORALL; $$ = forallText($3, $4); rel($1, $2, $3, $4, $5); }
  ;

/* Opens a nested code level for the sums of the phrase that follows. */
level_open
  : %empty                  { $$ = NULL; levels.emplace_back(); }
  ;

/* NULL without a condition; otherwise a marker character ('0': the condition needs no code of its
 * own, '1': it needs the code of nested sums, which must run inside the loops) and the text. */
iter_filter
  : %empty                  { $$ = NULL; }
  | ':' level_open expr     { $$ = filterText($3); rel($1, $2, $3); }
  ;

incl_list
  : incl
  | incl ',' incl_rest      { $$ = mk("%s\n#line %d\n%s", $1, iLineNo, $3); rel($1, $2, $3); }
  ;

incl_rest
  : incl_next
  | incl_next ',' incl_rest { $$ = mk("%s\n#line %d\n%s", $1, iLineNo, $3); rel($1, $2, $3); }
  ;

incl
  : incl_common
  | type_name IDENTIFIER IN add_expr
        { $$ = mk("(%s).initIt();\n#line %d\nfor (%s %s; (%s).getNext(%s);)", $4, iLineNo, $1, $2, $4, $2);
          rel($1, $2, $3, $4); }
  ;

/* A typed iteration over a set that follows another iteration initialises the set in its own loop
 * header, so that it stays nested in the loop before it. */
incl_next
  : incl_common
  | type_name IDENTIFIER IN add_expr
        { const char *zero = $1[strlen($1) - 1] == '*' ? "nullptr" : "0";
          $$ = mk("for (%s %s = ((%s).initIt(), %s); (%s).getNext(%s);)", $1, $2, $4, zero, $4, $2);
          rel($1, $2, $3, $4); }
  ;

incl_common
  : IDENTIFIER IN add_expr
        { $$ = mk("for ((%s).initIt(); (%s).getNext(%s);)", $3, $3, $1); rel($1, $2, $3); }
  | IDENTIFIER IN add_expr TWO_POINTS add_expr
        { $$ = mk("for (%s=%s; %s <= %s; ++%s)", $1, $3, $1, $5, $1); rel($1, $2, $3, $4, $5); }
  | IDENTIFIER IN '[' add_expr ',' add_expr ']'
        { $$ = mk("for (%s=%s; %s <= %s; ++%s)", $1, $4, $1, $6, $1); rel($1, $2, $3, $4, $5, $6, $7); }
  | IDENTIFIER IN '[' add_expr ',' add_expr ')'
        { $$ = mk("for (%s=%s; %s < %s; ++%s)", $1, $4, $1, $6, $1); rel($1, $2, $3, $4, $5, $6, $7); }
  | type_name IDENTIFIER IN '[' add_expr ',' add_expr ']'
        { $$ = mk("for (%s %s=%s; %s <= %s; ++%s)", $1, $2, $5, $2, $7, $2); rel($1, $2, $3, $4, $5, $6, $7, $8); }
  | type_name IDENTIFIER IN '[' add_expr ',' add_expr ')'
        { $$ = mk("for (%s %s=%s; %s < %s; ++%s)", $1, $2, $5, $2, $7, $2); rel($1, $2, $3, $4, $5, $6, $7, $8); }
  ;

dvarincl
  : IDENTIFIER DVARIN IDENTIFIER { $$ = mk("addDVar(new DVAR(%s,%s))", $1, $3); rel($1, $2, $3); }
  | IDENTIFIER DVARIN STRING     { $$ = mk("addDVar(new DVAR(%s,%s))", $1, $3); rel($1, $2, $3); }
  ;

sum_expr
  : SUM '(' incl_list iter_filter ')' level_open mult_expr
        { $$ = sumText($3, $4, $7); rel($1, $2, $3, $4, $5, $6, $7); }
  ;

primary_expr
  : IDENTIFIER
  | CONSTANT
  | STRING
  | '(' expr ')'            { $$ = mk("(%s)", $2); rel($1, $2, $3); }
  ;

postfix_expr
  : primary_expr
  | postfix_expr '[' expr ']'             { $$ = mk("%s[%s]", $1, $3); rel($1, $2, $3, $4); }
  | postfix_expr '(' ')'                  { $$ = mk("%s()", $1); rel($1, $2, $3); }
  | postfix_expr '(' arg_expr_list ')'    { $$ = mk("%s(%s)", $1, $3); rel($1, $2, $3, $4); }
  | postfix_expr '.' IDENTIFIER           { $$ = mk("%s.%s", $1, $3); rel($1, $2, $3); }
  | postfix_expr PTR_OP IDENTIFIER        { $$ = mk("%s->%s", $1, $3); rel($1, $2, $3); }
  | postfix_expr INC_OP                   { $$ = mk("%s++", $1); rel($1, $2); }
  | postfix_expr DEC_OP                   { $$ = mk("%s--", $1); rel($1, $2); }
  ;

arg_expr_list
  : assign_expr
  | assign_expr ',' arg_expr_list         { $$ = mk("%s,%s", $1, $3); rel($1, $2, $3); }
  ;

unary_expr
  : postfix_expr
  | INC_OP unary_expr                     { $$ = glue("", "++", $2); rel($1, $2); }
  | DEC_OP unary_expr                     { $$ = glue("", "--", $2); rel($1, $2); }
  | unary_operator cast_expr              { $$ = glue("", $1, $2); rel($1, $2); }
  ;

unary_operator
  : '&'                     { $$ = mk("&"); free($1); }
  | '*'                     { $$ = mk("*"); free($1); }
  | '+'                     { $$ = mk("+"); free($1); }
  | '-'                     { $$ = mk("-"); free($1); }
  | '!'                     { $$ = mk("!"); free($1); }
  ;

cast_expr
  : unary_expr
  | sum_expr
  | '(' type_name ')' cast_expr           { $$ = mk("(%s)%s", $2, $4); rel($1, $2, $3, $4); }
  ;

type_name
  : type_specifier
  | type_name '*'                         { $$ = mk("%s*", $1); rel($1, $2); }
  ;

type_specifier
  : VOID                    { $$ = mk("void"); free($1); }
  | CHAR                    { $$ = mk("char"); free($1); }
  | SHORT                   { $$ = mk("short"); free($1); }
  | INT                     { $$ = mk("int"); free($1); }
  | UNSIGNED                { $$ = mk("unsigned"); free($1); }
  | LONG                    { $$ = mk("long"); free($1); }
  | FLOAT                   { $$ = mk("float"); free($1); }
  | DOUBLE                  { $$ = mk("double"); free($1); }
  | BOOL                    { $$ = mk("bool"); free($1); }
  ;

mult_expr
  : cast_expr
  | cast_expr '*' mult_expr               { $$ = glue($1, "*", $3); rel($1, $2, $3); }
  | cast_expr '/' mult_expr               { $$ = glue($1, "/", $3); rel($1, $2, $3); }
  | cast_expr '%' mult_expr               { $$ = glue($1, "%", $3); rel($1, $2, $3); }
  ;

add_expr
  : mult_expr
  | mult_expr '+' add_expr                { $$ = glue($1, "+", $3); rel($1, $2, $3); }
  | mult_expr '-' add_expr                { $$ = glue($1, "-", $3); rel($1, $2, $3); }
  ;

shift_expr
  : add_expr
  | add_expr LEFT_OP shift_expr           { $$ = mk("%s << %s", $1, $3); rel($1, $2, $3); }
  | add_expr RIGHT_OP shift_expr          { $$ = mk("%s >> %s", $1, $3); rel($1, $2, $3); }
  ;

rel_expr
  : shift_expr
  | rel_expr '<' shift_expr               { $$ = mk("%s < %s", $1, $3); rel($1, $2, $3); }
  | rel_expr '>' shift_expr               { $$ = mk("%s > %s", $1, $3); rel($1, $2, $3); }
  | rel_expr LE_OP shift_expr             { $$ = mk("%s <= %s", $1, $3); rel($1, $2, $3); }
  | rel_expr GE_OP shift_expr             { $$ = mk("%s >= %s", $1, $3); rel($1, $2, $3); }
  ;

equality_expr
  : rel_expr
  | rel_expr EQ_OP equality_expr          { $$ = mk("%s == %s", $1, $3); rel($1, $2, $3); }
  | rel_expr NE_OP equality_expr          { $$ = mk("%s != %s", $1, $3); rel($1, $2, $3); }
  ;

and_expr
  : equality_expr
  | equality_expr '&' and_expr            { $$ = mk("%s & %s", $1, $3); rel($1, $2, $3); }
  ;

xor_expr
  : and_expr
  ;

or_expr
  : xor_expr
  | xor_expr '|' or_expr                  { $$ = mk("%s | %s", $1, $3); rel($1, $2, $3); }
  ;

logic_and_expr
  : or_expr
  | or_expr AND_OP logic_and_expr         { $$ = mk("%s && %s", $1, $3); rel($1, $2, $3); }
  ;

logic_or_expr
  : logic_and_expr
  | logic_and_expr OR_OP logic_or_expr    { $$ = mk("%s || %s", $1, $3); rel($1, $2, $3); }
  ;

cond_expr
  : logic_or_expr
  | logic_or_expr '?' expr ':' cond_expr  { $$ = mk("%s? %s: %s", $1, $3, $5); rel($1, $2, $3, $4, $5); }
  ;

assign_expr
  : cond_expr
  | unary_expr assign_operator assign_expr { $$ = mk("%s%s%s", $1, $2, $3); rel($1, $2, $3); }
  ;

assign_operator
  : '='                     { $$ = mk("="); free($1); }
  | MUL_ASSIGN              { $$ = mk("*="); free($1); }
  | DIV_ASSIGN              { $$ = mk("/="); free($1); }
  | MOD_ASSIGN              { $$ = mk("%%="); free($1); }
  | ADD_ASSIGN              { $$ = mk("+="); free($1); }
  | SUB_ASSIGN              { $$ = mk("-="); free($1); }
  | LEFT_ASSIGN             { $$ = mk("<<="); free($1); }
  | RIGHT_ASSIGN            { $$ = mk(">>="); free($1); }
  | AND_ASSIGN              { $$ = mk("&="); free($1); }
  | XOR_ASSIGN              { $$ = mk("^="); free($1); }
  | OR_ASSIGN               { $$ = mk("|="); free($1); }
  ;

expr
  : assign_expr
  | assign_expr ',' expr                  { $$ = mk("%s,%s", $1, $3); rel($1, $2, $3); }
  ;

%%

char *textDup(const char *s, size_t n) {
  char *p = static_cast<char *>(malloc(n + 1));
  if (!p)
    outOfMemory();
  memcpy(p, s, n);
  p[n] = '\0';
  return p;
}

void outWrite(const char *s, size_t n) {
  if (n == 0)
    return;
  fwrite(s, 1, n, yyout);
  for (size_t i = 0; i < n; ++i) {
    if (s[i] == '\n')
      lineHasText = false;
    else if (s[i] != ' ' && s[i] != '\t' && s[i] != '\r')
      lineHasText = true;
  }
}

void outText(const char *s) {
  outWrite(s, strlen(s));
}

void yyerror(const char *msg) {
  fprintf(stderr, "%s(%d): %s\n", InFileShown, iLineNo, msg);
  ++iErrorCount;
}
