/* The grammar of the translator modtrans. It rebuilds each statement of a model file as C++ text for the
 * modelling interface.
 *
 * Every semantic value is a CText (text.h), or NULL for tokens without text. An action owns the values of
 * its right-hand side: the texts it joins into its own value pass to that value, and it releases the
 * others. A phrase's text refers to the texts of its parts instead of copying them, so a statement is
 * built in time proportional to its length and its characters are copied once, when it is written.
 * Values that the parser discards itself (error recovery, cleanup) are released by the %destructor. The
 * pointer type is trivially copyable, so the parser stack can be relocated when it grows.
 */

%{
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

/* Parser stack: room for 200 entries at first, doubled when full, at most 10000. */
#define YYINITDEPTH 200
#define YYMAXDEPTH 10000
%}

%code requires {
#include "text.h"
}

%define api.value.type {CText *}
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
extern bool bInputFailed; /* the input could not be read to its end; later messages are suppressed */

int yylex(void);
void yyerror(const char *msg);
void setInitState(void);
extern "C" int yywrap(void);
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
bool bInputFailed = false;

extern FILE *yyout;

namespace {

const int kSumAccumulators = 10;

/* Tag of a loop condition (iter_filter) whose nested sums need code of their own inside the loops. */
const int kFilterNeedsCode = 1;

/* Nested code levels. A sum reduced while the stack is empty belongs to the statement itself: its
 * accumulation loop is written at once, ahead of the statement. A sum reduced inside the summand or the
 * condition of another sum (or inside the condition of a forall) is collected in the innermost level and
 * placed inside the enclosing loop, so that it may use that loop's index. An entry is NULL while its
 * level holds no code. */
std::vector<CText *> levels;
/* Blocks opened ahead of the current statement for sums; the next simple statement closes them. */
int openBlocks = 0;
/* Sums generated since the last simple statement: their accumulators are in use at the same time. */
int sumsInStatement = 0;

CText *cat(std::initializer_list<CText::Piece> pieces) {
  return CText::join(pieces);
}

CText *sh(CText *t) {
  return CText::share(t);
}

template <class... P>
void rel(P... p) {
  (CText::release(p), ...);
}

std::string fmtLine(const char *fmt) {
  char buf[64];
  snprintf(buf, sizeof buf, fmt, iLineNo);
  return buf;
}

/* Joins left, op and right, with a blank where two characters would otherwise fuse into another token
 * ("a - -b" must not become "a--b", nor "a / *p" a comment opener). left may be NULL. */
bool fuses(char a, char b) {
  return (a == '-' && (b == '-' || b == '>')) || (a == '+' && b == '+') || (a == '&' && b == '&') ||
         (a == '|' && b == '|') || (a == '/' && (b == '/' || b == '*')) || (a == '<' && b == '<') ||
         (a == '>' && b == '>');
}

CText *glue(CText *left, const std::string &op, CText *right) {
  bool leftText = left && !left->empty();
  std::string mid;
  if (leftText && !op.empty() && fuses(left->back(), op[0]))
    mid += ' ';
  mid += op;
  if (!mid.empty() || leftText) {
    char last = op.empty() ? left->back() : op.back();
    if (!right->empty() && fuses(last, right->front()))
      mid += ' ';
  }
  return cat({left, mid, right});
}

/* Whether the output line written last holds more than blanks (a directive must start its line). */
bool lineHasText = false;

void writeText(const std::string &s) {
  outWrite(s.data(), s.size());
}

void writeStatement(const CText *text) {
  text->write(outWrite);
}

CText *popLevel() {
  if (levels.empty())
    return NULL;
  CText *t = levels.back();
  levels.pop_back();
  return t;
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
CText *endSimple(CText *text) {
  CText *t = cat({text, closeBlocks()});
  sumsInStatement = 0;
  return t;
}

CText *returnText(CText *value) {
  CText *t = value ? cat({"return ", value, ";"}) : CText::make("return;");
  t = cat({t, closeBlocks(), fmtLine("\n#line %d\n")});
  iFlags = 0;
  sumsInStatement = 0;
  setInitState();
  return t;
}

void recoverAfterError() {
  for (CText *t : levels)
    CText::release(t);
  levels.clear();
  sumsInStatement = 0;
}

/* The text of a loop condition: the code of the condition's sums (if any) and the "if". The value is
 * tagged kFilterNeedsCode when that code must run inside the loops, in a block of its own. */
CText *filterText(CText *cond) {
  CText *code = popLevel();
  bool hasCode = code && !code->empty();
  CText *t = cat({hasCode ? " {\n" : "", code, fmtLine("\n#line %d\n\tif (").substr(hasCode ? 1 : 0), cond, ")"});
  t->tag = hasCode ? kFilterNeedsCode : 0;
  return t;
}

CText *forallText(CText *list, CText *filter) {
  bool needsCode = filter && filter->tag == kFilterNeedsCode;
  /* The loop body holds the code of the condition's sums and the "if"; the body of the "if" must be a
   * block too, for the sums of the statement that follows. */
  CText *t = cat({list, filter, needsCode ? " {" : ""});
  if (needsCode) {
    openBlocks += 2;
    iFlags |= FLAG_SUM_BLOCK;
  }
  return t;
}

CText *sumText(CText *list, CText *filter, CText *summand) {
  iFlags &= ~FLAG_SUM;
  int k = (iCurLinSum + 1) % kSumAccumulators;
  iCurLinSum = k;
  if (++sumsInStatement == kSumAccumulators + 1)
    yyerror("more than 10 sums in one statement");
  CText *inner = popLevel();
  bool braces = inner && !inner->empty();
  bool extraBlock = false;
  if (filter && filter->tag == kFilterNeedsCode)
    braces = extraBlock = true;
  std::string acc = "getSum(" + std::to_string(k) + ")";
  std::string start = fmtLine("#line %d\n") + acc + ".reset();\n" + fmtLine("#line %d\n");
  CText *code;
  if (braces) {
    code = cat({start, list, filter, " {\n", inner, acc + "+=(", summand,
                std::string(");\n}\n") + (extraBlock ? "}\n" : "")});
  } else {
    CText::release(inner);
    code = cat({start, list, filter, " " + acc + "+=(", summand, ");\n"});
  }
  if (levels.empty()) {
    if (!(iFlags & (FLAG_OBJECTIVE | FLAG_SUM_BLOCK))) {
      iFlags |= FLAG_SUM_BLOCK;
      openBlocks = 1;
      writeText("{\n");
    } else if (lineHasText) {
      writeText("\n");
    }
    writeStatement(code);
    CText::release(code);
  } else {
    levels.back() = cat({levels.back(), code});
  }
  return CText::make(acc);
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

%destructor { CText::release($$); } <>

%start system

%%

system
  : %empty                  { $$ = NULL; }
  | system statement        { $$ = $1; writeStatement($2); rel($2); }
  | system error ';'        { $$ = $1; rel($3); recoverAfterError(); }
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
  | RETURN add_expr ';'     { $$ = returnText($2); rel($1, $3); }
  ;

expr_statement
  : ';'                     { $$ = endSimple(CText::make(";")); rel($1); }
  | expr ';'                { $$ = endSimple(cat({$1, ";"})); rel($2); }
  | dvarincl ';'            { $$ = endSimple(cat({$1, ";"})); rel($2); }
  | ineq_expr               { $$ = $1; }
  ;

if_operator
  : IF '(' expr ')'         { $$ = cat({"if (", $3, ")"}); rel($1, $2, $4); }
  | ELSE                    { $$ = CText::make("else"); rel($1); }
  ;

while_operator
  : WHILE '(' expr ')'      { $$ = cat({"while (", $3, ")"}); rel($1, $2, $4); }
  ;

/* The clauses of a for header are plain expressions: a comparison there is a loop condition. A
 * declaration "int *p = q" is a type followed by the expression "*p = q", which gives the same text. */
for_operator
  : FOR '(' for_clause for_clause expr ')'
        { $$ = cat({"for (", $3, " ", $4, " ", $5, ")"}); rel($1, $2, $6); }
  | FOR '(' for_clause for_clause ')'
        { $$ = cat({"for (", $3, " ", $4, ")"}); rel($1, $2, $5); }
  | FOR '(' type_specifier for_clause for_clause expr ')'
        { $$ = cat({"for (", $3, " ", $4, " ", $5, " ", $6, ")"}); rel($1, $2, $7); }
  | FOR '(' type_specifier for_clause for_clause ')'
        { $$ = cat({"for (", $3, " ", $4, " ", $5, ")"}); rel($1, $2, $6); }
  ;

for_clause
  : ';'                     { $$ = CText::make(";"); rel($1); }
  | expr ';'                { $$ = cat({$1, ";"}); rel($2); }
  ;

ineq_expr
  : add_expr comp_sign add_expr ';'
        { $$ = endSimple(cat({"addCtr(", $1, " ", $2, " ", $3, ");"})); rel($4); }
  | add_expr comp_sign add_expr comp_sign add_expr ';'
        { $$ = endSimple(cat({"addCtr(", $1, " ", $2, " ", $3, " ", $4, " ", $5, ");"})); rel($6); }
  | '(' add_expr comp_sign add_expr ')' '.' add_expr ';'
        { $$ = endSimple(cat({"addCtr(", $2, " ", $3, " ", $4, ").", $7, ";"})); rel($1, $5, $6, $8); }
  | '(' add_expr comp_sign add_expr comp_sign add_expr ')' '.' add_expr ';'
        { $$ = endSimple(cat({"addCtr(", $2, " ", $3, " ", $4, " ", $5, " ", $6, ").", $9, ";"}));
          rel($1, $7, $8, $10); }
  ;

comp_sign
  : LE_OP                   { $$ = CText::make("<="); rel($1); }
  | GE_OP                   { $$ = CText::make(">="); rel($1); }
  | EQ_OP                   { $$ = CText::make("=="); rel($1); }
  | NE_OP                   { $$ = CText::make("!="); rel($1); }
  ;

forall
  : FORALL '(' incl_list iter_filter ')'
        { iFlags &= ~FLAG_FORALL; $$ = forallText($3, $4); rel($1, $2, $5); }
  ;

/* Opens a nested code level for the sums of the phrase that follows. */
level_open
  : %empty                  { $$ = NULL; levels.push_back(NULL); }
  ;

/* NULL without a condition; otherwise the condition's text, tagged by filterText. */
iter_filter
  : %empty                  { $$ = NULL; }
  | ':' level_open expr     { $$ = filterText($3); rel($1, $2); }
  ;

incl_list
  : incl
  | incl ',' incl_rest      { $$ = cat({$1, fmtLine("\n#line %d\n"), $3}); rel($2); }
  ;

incl_rest
  : incl_next
  | incl_next ',' incl_rest { $$ = cat({$1, fmtLine("\n#line %d\n"), $3}); rel($2); }
  ;

incl
  : incl_common
  | type_name IDENTIFIER IN add_expr
        { $$ = cat({"(", sh($4), ").initIt();" + fmtLine("\n#line %d\n") + "for (", $1, " ", sh($2), "; (", $4,
                    ").getNext(", $2, ");)"});
          rel($3); }
  ;

/* A typed iteration over a set that follows another iteration initialises the set in its own loop
 * header, so that it stays nested in the loop before it. */
incl_next
  : incl_common
  | type_name IDENTIFIER IN add_expr
        { const char *zero = $1->back() == '*' ? "nullptr" : "0";
          $$ = cat({"for (", $1, " ", sh($2), " = ((", sh($4), ").initIt(), ", zero, "); (", $4, ").getNext(", $2,
                    ");)"});
          rel($3); }
  ;

incl_common
  : IDENTIFIER IN add_expr
        { $$ = cat({"for ((", sh($3), ").initIt(); (", $3, ").getNext(", $1, ");)"}); rel($2); }
  | IDENTIFIER IN add_expr TWO_POINTS add_expr
        { $$ = cat({"for (", sh($1), "=", $3, "; ", sh($1), " <= ", $5, "; ++", $1, ")"}); rel($2, $4); }
  | IDENTIFIER IN '[' add_expr ',' add_expr ']'
        { $$ = cat({"for (", sh($1), "=", $4, "; ", sh($1), " <= ", $6, "; ++", $1, ")"}); rel($2, $3, $5, $7); }
  | IDENTIFIER IN '[' add_expr ',' add_expr ')'
        { $$ = cat({"for (", sh($1), "=", $4, "; ", sh($1), " < ", $6, "; ++", $1, ")"}); rel($2, $3, $5, $7); }
  | type_name IDENTIFIER IN '[' add_expr ',' add_expr ']'
        { $$ = cat({"for (", $1, " ", sh($2), "=", $5, "; ", sh($2), " <= ", $7, "; ++", $2, ")"});
          rel($3, $4, $6, $8); }
  | type_name IDENTIFIER IN '[' add_expr ',' add_expr ')'
        { $$ = cat({"for (", $1, " ", sh($2), "=", $5, "; ", sh($2), " < ", $7, "; ++", $2, ")"});
          rel($3, $4, $6, $8); }
  ;

dvarincl
  : IDENTIFIER DVARIN IDENTIFIER { $$ = cat({"addDVar(new DVAR(", $1, ",", $3, "))"}); rel($2); }
  | IDENTIFIER DVARIN STRING     { $$ = cat({"addDVar(new DVAR(", $1, ",", $3, "))"}); rel($2); }
  ;

sum_expr
  : SUM '(' incl_list iter_filter ')' level_open mult_expr
        { $$ = sumText($3, $4, $7); rel($1, $2, $5, $6); }
  ;

primary_expr
  : IDENTIFIER
  | CONSTANT
  | STRING
  | '(' expr ')'            { $$ = cat({"(", $2, ")"}); rel($1, $3); }
  ;

postfix_expr
  : primary_expr
  | postfix_expr '[' expr ']'             { $$ = cat({$1, "[", $3, "]"}); rel($2, $4); }
  | postfix_expr '(' ')'                  { $$ = cat({$1, "()"}); rel($2, $3); }
  | postfix_expr '(' arg_expr_list ')'    { $$ = cat({$1, "(", $3, ")"}); rel($2, $4); }
  | postfix_expr '.' IDENTIFIER           { $$ = cat({$1, ".", $3}); rel($2); }
  | postfix_expr PTR_OP IDENTIFIER        { $$ = cat({$1, "->", $3}); rel($2); }
  | postfix_expr INC_OP                   { $$ = cat({$1, "++"}); rel($2); }
  | postfix_expr DEC_OP                   { $$ = cat({$1, "--"}); rel($2); }
  ;

arg_expr_list
  : assign_expr
  | assign_expr ',' arg_expr_list         { $$ = cat({$1, ",", $3}); rel($2); }
  ;

unary_expr
  : postfix_expr
  | INC_OP unary_expr                     { $$ = glue(NULL, "++", $2); rel($1); }
  | DEC_OP unary_expr                     { $$ = glue(NULL, "--", $2); rel($1); }
  | unary_operator cast_expr              { $$ = glue(NULL, $1->str(), $2); rel($1); }
  ;

unary_operator
  : '&'                     { $$ = CText::make("&"); rel($1); }
  | '*'                     { $$ = CText::make("*"); rel($1); }
  | '+'                     { $$ = CText::make("+"); rel($1); }
  | '-'                     { $$ = CText::make("-"); rel($1); }
  | '!'                     { $$ = CText::make("!"); rel($1); }
  ;

cast_expr
  : unary_expr
  | sum_expr
  | '(' type_name ')' cast_expr           { $$ = cat({"(", $2, ")", $4}); rel($1, $3); }
  ;

type_name
  : type_specifier
  | type_name '*'                         { $$ = cat({$1, "*"}); rel($2); }
  ;

type_specifier
  : VOID                    { $$ = CText::make("void"); rel($1); }
  | CHAR                    { $$ = CText::make("char"); rel($1); }
  | SHORT                   { $$ = CText::make("short"); rel($1); }
  | INT                     { $$ = CText::make("int"); rel($1); }
  | UNSIGNED                { $$ = CText::make("unsigned"); rel($1); }
  | LONG                    { $$ = CText::make("long"); rel($1); }
  | FLOAT                   { $$ = CText::make("float"); rel($1); }
  | DOUBLE                  { $$ = CText::make("double"); rel($1); }
  | BOOL                    { $$ = CText::make("bool"); rel($1); }
  ;

mult_expr
  : cast_expr
  | cast_expr '*' mult_expr               { $$ = glue($1, "*", $3); rel($2); }
  | cast_expr '/' mult_expr               { $$ = glue($1, "/", $3); rel($2); }
  | cast_expr '%' mult_expr               { $$ = glue($1, "%", $3); rel($2); }
  ;

add_expr
  : mult_expr
  | mult_expr '+' add_expr                { $$ = glue($1, "+", $3); rel($2); }
  | mult_expr '-' add_expr                { $$ = glue($1, "-", $3); rel($2); }
  ;

shift_expr
  : add_expr
  | add_expr LEFT_OP shift_expr           { $$ = cat({$1, " << ", $3}); rel($2); }
  | add_expr RIGHT_OP shift_expr          { $$ = cat({$1, " >> ", $3}); rel($2); }
  ;

rel_expr
  : shift_expr
  | rel_expr '<' shift_expr               { $$ = cat({$1, " < ", $3}); rel($2); }
  | rel_expr '>' shift_expr               { $$ = cat({$1, " > ", $3}); rel($2); }
  | rel_expr LE_OP shift_expr             { $$ = cat({$1, " <= ", $3}); rel($2); }
  | rel_expr GE_OP shift_expr             { $$ = cat({$1, " >= ", $3}); rel($2); }
  ;

equality_expr
  : rel_expr
  | rel_expr EQ_OP equality_expr          { $$ = cat({$1, " == ", $3}); rel($2); }
  | rel_expr NE_OP equality_expr          { $$ = cat({$1, " != ", $3}); rel($2); }
  ;

and_expr
  : equality_expr
  | equality_expr '&' and_expr            { $$ = cat({$1, " & ", $3}); rel($2); }
  ;

xor_expr
  : and_expr
  ;

or_expr
  : xor_expr
  | xor_expr '|' or_expr                  { $$ = cat({$1, " | ", $3}); rel($2); }
  ;

logic_and_expr
  : or_expr
  | or_expr AND_OP logic_and_expr         { $$ = cat({$1, " && ", $3}); rel($2); }
  ;

logic_or_expr
  : logic_and_expr
  | logic_and_expr OR_OP logic_or_expr    { $$ = cat({$1, " || ", $3}); rel($2); }
  ;

cond_expr
  : logic_or_expr
  | logic_or_expr '?' expr ':' cond_expr  { $$ = cat({$1, "? ", $3, ": ", $5}); rel($2, $4); }
  ;

assign_expr
  : cond_expr
  | unary_expr assign_operator assign_expr { $$ = cat({$1, $2, $3}); }
  ;

assign_operator
  : '='                     { $$ = CText::make("="); rel($1); }
  | MUL_ASSIGN              { $$ = CText::make("*="); rel($1); }
  | DIV_ASSIGN              { $$ = CText::make("/="); rel($1); }
  | MOD_ASSIGN              { $$ = CText::make("%="); rel($1); }
  | ADD_ASSIGN              { $$ = CText::make("+="); rel($1); }
  | SUB_ASSIGN              { $$ = CText::make("-="); rel($1); }
  | LEFT_ASSIGN             { $$ = CText::make("<<="); rel($1); }
  | RIGHT_ASSIGN            { $$ = CText::make(">>="); rel($1); }
  | AND_ASSIGN              { $$ = CText::make("&="); rel($1); }
  | XOR_ASSIGN              { $$ = CText::make("^="); rel($1); }
  | OR_ASSIGN               { $$ = CText::make("|="); rel($1); }
  ;

expr
  : assign_expr
  | assign_expr ',' expr                  { $$ = cat({$1, ",", $3}); rel($2); }
  ;

%%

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

/* Reports an error at the current line. Once the input has failed, the parse only runs out of tokens:
 * the errors that follow are consequences of the one already reported and are not shown. */
void yyerror(const char *msg) {
  if (bInputFailed)
    return;
  fprintf(stderr, "%s(%d): %s\n", InFileShown, iLineNo, msg);
  ++iErrorCount;
}
