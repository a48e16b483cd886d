// CMPS::read: the two passes over an MPS file.
//
// Layout of a file: comment lines ('*' in the first column) and a name line, which are echoed;
// then, before "ROWS", an optional OBJSENSE section whose word (MAX, MAXIMIZE, MIN or MINIMIZE)
// stands on the same line or on the next data line, and an optional OBJNAME section, whose word,
// placed alike, names the N row that is the objective; anything else before "ROWS" is skipped.
// Without OBJSENSE the objective is minimised; without OBJNAME the first N row is the objective.
// The other N rows are free rows whose entries are dropped. Then the sections ROWS, COLUMNS, RHS, RANGES
// (optional), BOUNDS (optional) and ENDATA. A section line is one that begins with the section's
// word. In a data line fields are separated by runs of blanks; a tab character is a blank (outside
// comment lines every tab is read as one). Lines that are empty or hold only blanks are skipped. A
// set name left blank in RHS, RANGES or BOUNDS lines (fixed-format files) is recognised by the
// number of fields.
//
// Objective constant: a value of the objective row in the RHS section is minus the objective's
// constant (the objective is c'x - value), as the common MPS readers take it. RHS values of the
// other N rows are dropped like their entries.
//
// Bound types: LO, UP, FX, FR, MI, PL, BV, LI and UI. SC (semi-continuous) and any other type end
// reading with an error naming the line: the solver has no semi-continuous columns, and reading
// such a column as an ordinary one would change the problem. An UP (or UI) bound below 0 on a
// column whose lower bound is 0 is kept as it stands (the column then has no feasible value), with
// a warning on standard output that names the line.
//
// Integer bounds: a bound type that makes a column integer (UI, LI, BV) does so before the
// column's bounds are set, so that both bounds are rounded inward to integers at once.
//
// Duplicates: a (row, column) pair given twice in COLUMNS, the objective included, is refused, so
// that no column holds two entries in one row.
//
// Numbers: a value field must hold one whole finite number. Coefficients, costs, right-hand sides
// and ranges of a magnitude of CLP::INF (1e20) or more cannot be used and are refused; a bound at
// or beyond the infinite column bound counts as infinite.
//
// The first pass counts the constraint rows, the extra N rows, the columns and the entries up to
// the end of COLUMNS; the second pass builds the problem through openMatrix, addCtr, addVar,
// addEntry, setCtrBounds, setVarBounds and extendVarType and closes it. Both passes decide where
// a new column starts by comparing the raw column names of consecutive lines, so the second pass
// makes exactly the columns the first one counted.
//
// Unknown names print "Failed to find row " or "Failed to find col " with the name on standard
// output and reading goes on: with the other row name and value of the line, or the next line.
// The N rows have no sides: a RANGES entry for one (the objective too) is dropped without a word.
// A BOUNDS line, whose type is read from its second character on, that begins in column 1 with a
// type so read that is none of the types is refused with the line quoted as written. A malformed
// file (a missing section, the RHS section line among them, a data line without a field its
// section needs, a value that is not a usable number, a duplicate entry, an OBJSENSE without its
// word, a bound type that is not read, a line too long, a binary file, a file that ends early)
// ends reading with a CDataException that names the line.
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <new>
#include <vector>

#include "mps.h"
#include "mpsInput.h"

namespace {

// The sections in the order a file holds them (a section line of a later one ends a section).
enum class Section { NONE, ROWS, COLUMNS, RHS, RANGES, BOUNDS, ENDATA };

struct Keyword {
    const char* text;
    Section section;
};

const Keyword KEYWORDS[] = {
    {"ROWS", Section::ROWS},     {"COLUMNS", Section::COLUMNS}, {"RHS", Section::RHS},
    {"RANGES", Section::RANGES}, {"BOUNDS", Section::BOUNDS},   {"ENDATA", Section::ENDATA},
};

const char MARKER_TEXT[] = "'MARKER'";
const char OBJSENSE_TEXT[] = "OBJSENSE";
const char OBJNAME_TEXT[] = "OBJNAME";
const char INTORG_TEXT[] = "'INTORG'";
constexpr char QUOTE = '\'';
constexpr char COMMENT = '*';
constexpr char BLANK = ' ';
constexpr char TAB = '\t';
constexpr int MAX_FIELDS = 6;         // fields of a data line that are looked at
constexpr int MAX_PAIRS = 2;          // row-name/value pairs of a COLUMNS, RHS or RANGES line
constexpr int MSG_LEN = 256;          // text of an exception
constexpr int SHOWN_FIELD_LEN = 40;   // characters of a field quoted in an error text
constexpr int SHOWN_LINE_LEN = 80;    // characters of a line quoted in an error text, "..." included
// Magnitude from which a coefficient, cost, right-hand side or range cannot be used: the solver
// takes values this large for absent row sides and infinite objective values.
constexpr double MAX_VALUE = CLP::INF;
constexpr int NO_COLUMN = -1;         // row mark before any column has an entry in the row

// The words of the OBJSENSE section and the sense each one names.
struct SenseWord {
    const char* text;
    bool maximize;
};

const SenseWord SENSE_WORDS[] = {
    {"MIN", false}, {"MINIMIZE", false}, {"MINIMISE", false},
    {"MAX", true},  {"MAXIMIZE", true},  {"MAXIMISE", true},
};

// How a value field reads.
enum class NumberRead { OK, NOT_A_NUMBER, NOT_FINITE, OVERFLOW };

// The section whose word begins the line, or NONE.
Section keywordOf(const char* line) {
    for (const Keyword& k : KEYWORDS)
        if (std::strncmp(line, k.text, std::strlen(k.text)) == 0) return k.section;
    return Section::NONE;
}

const char* sectionName(Section s) {
    for (const Keyword& k : KEYWORDS)
        if (k.section == s) return k.text;
    return "";
}

const char* skipBlanks(const char* p) {
    while (*p == BLANK) ++p;
    return p;
}

// Copies a line into shown (room for SHOWN_LINE_LEN characters and the NUL) as it would be
// quoted in a message: without trailing blanks, and cut to "..." at the end when it is longer.
void quoteLine(const char* line, char* shown) {
    size_t n = std::strlen(line);
    while (n > 0 && line[n - 1] == BLANK) --n;
    const char ELLIPSIS[] = "...";
    if (n > static_cast<size_t>(SHOWN_LINE_LEN)) {
        const size_t kept = SHOWN_LINE_LEN - (sizeof(ELLIPSIS) - 1);
        std::memcpy(shown, line, kept);
        std::memcpy(shown + kept, ELLIPSIS, sizeof(ELLIPSIS));
        return;
    }
    std::memcpy(shown, line, n);
    shown[n] = '\0';
}

// A comment line, an empty line or a line of blanks.
bool isSkipped(const char* line) { return line[0] == COMMENT || *skipBlanks(line) == '\0'; }

// Splits text in place into at most MAX_FIELDS blank-separated fields; returns their number.
int splitFields(char* text, char** fields) {
    int k = 0;
    char* p = text;
    while (k < MAX_FIELDS) {
        while (*p == BLANK) ++p;
        if (*p == '\0') break;
        fields[k++] = p;
        while (*p != BLANK && *p != '\0') ++p;
        if (*p == '\0') break;
        *p++ = '\0';
    }
    return k;
}

// A whole field as a number ("%lg" syntax, nothing after it). NaN is not a number; the texts of
// infinity are no finite number; a value too large for a double overflows.
NumberRead parseNumber(const char* text, double& v) {
    char* end = nullptr;
    errno = 0;
    v = std::strtod(text, &end);
    if (end == text || *end != '\0' || std::isnan(v)) return NumberRead::NOT_A_NUMBER;
    if (std::isinf(v)) return errno == ERANGE ? NumberRead::OVERFLOW : NumberRead::NOT_FINITE;
    return NumberRead::OK;
}

// Every tab of a data line becomes a blank, so that tabs separate fields as blanks do; comment
// lines are left as they are (they are echoed).
void tabsToBlanks(char* line) {
    if (line[0] == COMMENT) return;
    for (char* p = line; *p != '\0'; ++p)
        if (*p == TAB) *p = BLANK;
}

// Whether a line of the head is the section line of the given word (OBJSENSE, OBJNAME): the word
// from the first column on, followed by a blank or the end of the line.
bool isHeadSectionLine(const char* line, const char* word) {
    const size_t n = std::strlen(word);
    return std::strncmp(line, word, n) == 0 && (line[n] == BLANK || line[n] == '\0');
}

bool isObjSenseLine(const char* line) { return isHeadSectionLine(line, OBJSENSE_TEXT); }
bool isObjNameLine(const char* line) { return isHeadSectionLine(line, OBJNAME_TEXT); }

// A marker line: the first quote of the line starts the text 'MARKER'.
bool isMarkerLine(const char* line) {
    const char* q = std::strchr(line, QUOTE);
    return q != nullptr && std::strncmp(q, MARKER_TEXT, sizeof(MARKER_TEXT) - 1) == 0;
}

// Both passes over one file. The line buffer is shared by all steps; fields point into it.
class MpsPass {
public:
    MpsPass(CMPS& mps, CMpsInput& in) : m_mps(mps), m_in(in) {}

    // Counts of the first pass.
    long long m_lRows = 0;
    long long m_lFreeRows = 0;
    long long m_lCols = 0;
    long long m_lEntries = 0;
    // The objective sense the head of the file asks for (OBJSENSE); false without one.
    bool m_bMaximize = false;
    // The name of the objective row that the head of the file gives (OBJNAME); empty without one.
    char m_objName[CMpsInput::LINE_BUF_LEN] = "";

    // Comment lines and the name line (echoed when echo is set), then every line up to "ROWS";
    // an OBJSENSE section among them sets m_bMaximize, an OBJNAME section m_objName.
    void readHead(bool echo);
    // First pass: ROWS and COLUMNS are counted; stops after the line that ends COLUMNS.
    void countRowsAndColumns();
    // Second pass, section by section; COLUMNS ends at the line RHS, and each later section
    // returns the section whose line ended it.
    void buildRows();
    void buildColumns();
    Section buildRhs();
    Section buildRanges();
    Section buildBounds();

private:
    // The next line of the file into m_line with its tabs made blanks; false at the end.
    bool readLine();
    // The one word of the head section (OBJSENSE, OBJNAME) whose line m_line holds, on that line or
    // the next data line; needs says what the word must be when it is missing.
    const char* headWord(const char* section, const char* needs);
    // The OBJSENSE section whose line m_line holds: its word, on that line or the next data line.
    void readObjSense();
    // The OBJNAME section whose line m_line holds: the name of the objective row.
    void readObjName();
    // Whether an N row of this name is the objective: the one OBJNAME names, or any without it.
    bool namesObjective(const char* name) const { return m_objName[0] == '\0' || std::strcmp(name, m_objName) == 0; }
    // The line of every head section, read by its word.
    void readHeadSection();
    // Next line that is not skipped; at the end of the file an error that names what was
    // awaited.
    void nextDataLine(const char* awaited);
    [[noreturn]] void fail(const char* fmt, const char* a = "", const char* b = "") const;
    // The type letter and name of a ROWS line (name points into the line buffer).
    void rowLine(char& type, char*& name);
    // The next line of the ROWS section: false at the line that begins COLUMNS, else true with the
    // line's type letter and name.
    bool nextRowLine(char& type, char*& name);
    // The fields of a column line; false for a marker line (intOn then tells the marker's kind).
    bool columnFields(int& count, bool& intOn);
    // The next entry line of the COLUMNS section (marker lines on the way set intOn): true with its
    // number of fields, or false at the section line RHS, which ends COLUMNS.
    bool nextColumnLine(int& count, bool& intOn);
    // Splits an RHS or RANGES line: with an odd number of fields the first is the set name, with
    // an even number the set name was left blank. first is the field of the first row name.
    void pairFields(const char* what, int& first, int& pairs);
    // Reads the row-name/value pairs of an RHS or RANGES line: setSides(type, value, lhs, rhs)
    // changes the sides of each known row by its type letter, and the row gets them; a name that
    // is no constraint row goes to otherRow(key, name, value), and the other pair of the line is
    // still read.
    template <class SetSides, class OtherRow>
    void pairLine(const char* what, SetSides setSides, OtherRow otherRow);
    // The lines of the RHS or RANGES section own, each read by pairLine, up to the section line of
    // a later section, which is returned; a section line of an earlier one is misplaced.
    template <class SetSides, class OtherRow>
    Section pairSection(Section own, const char* what, SetSides setSides, OtherRow otherRow);
    // The finite number of a value field; anything else ends reading.
    double numberOf(const char* field);
    // A coefficient, cost, right-hand side or range: a finite number below MAX_VALUE in magnitude.
    double usableNumberOf(const char* field);
    // A sum of sides clamped to the infinite row side (+-CLP::INF); a bound clamped to the
    // infinite column bound (+-m_dVarInf).
    double sideValue(double v) const;
    double boundValue(double v) const;
    // Marks row r (the objective: the row count) as holding an entry of column j; a second entry
    // of j in the same row ends reading.
    void markEntry(int r, int j, const char* colName, const char* rowName);
    void failedRow(const char* name) const { std::cout << "Failed to find row " << name << std::endl; }
    // The warning for an upper bound below the lower bound 0 that the column has at this line: the
    // bound is kept as read (some writers mean the lower bound -infinity with it), so the column
    // has no feasible value.
    void negativeUpperBound(const char* colName, double value) const;
    // A section line in a section that it cannot end.
    [[noreturn]] void misplaced(Section found, Section awaited) const;

    CMPS& m_mps;
    CMpsInput& m_in;
    char m_line[CMpsInput::LINE_BUF_LEN];
    char* m_fields[MAX_FIELDS];
    int m_objKey[CMPS::NAME_KEY_WORDS] = {};
    bool m_bHasObj = false;
    // By row (the objective last): the column that made the row's latest entry, or NO_COLUMN.
    // A column's lines are consecutive, so one mark per row finds a pair given twice.
    std::vector<int> m_rowMark;
};

void MpsPass::fail(const char* fmt, const char* a, const char* b) const {
    char what[MSG_LEN];
    std::snprintf(what, sizeof(what), fmt, a, b);
    char msg[MSG_LEN];
    std::snprintf(msg, sizeof(msg), "CMPS::Read: line %d: %.200s", m_in.lineNumber(), what);
    throw new CDataException(msg);
}

void MpsPass::negativeUpperBound(const char* colName, double value) const {
    char msg[MSG_LEN];
    std::snprintf(msg, sizeof(msg),
                  "Warning: line %d: the upper bound %g of the column %.80s lies below its lower bound 0; "
                  "the bounds are kept as given",
                  m_in.lineNumber(), value, colName);
    std::cout << msg << std::endl;
}

void MpsPass::misplaced(Section found, Section awaited) const {
    fail("the section line %s is out of order (%s was expected)", sectionName(found), sectionName(awaited));
}

bool MpsPass::readLine() {
    if (!m_in.readLine(m_line)) return false;
    tabsToBlanks(m_line);
    return true;
}

void MpsPass::nextDataLine(const char* awaited) {
    for (;;) {
        if (!readLine()) {
            char msg[MSG_LEN];
            std::snprintf(msg, sizeof(msg), "CMPS::Read: the file ends after line %d, before the line %s",
                          m_in.lineNumber(), awaited);
            throw new CDataException(msg);
        }
        if (!isSkipped(m_line)) return;
    }
}

double MpsPass::numberOf(const char* field) {
    char shown[SHOWN_FIELD_LEN + 1];
    std::snprintf(shown, sizeof(shown), "%s", field);
    double v;
    switch (parseNumber(field, v)) {
    case NumberRead::OK:
        break;
    case NumberRead::NOT_A_NUMBER:
        fail("the value \"%s\" is not a number", shown);
    case NumberRead::NOT_FINITE:
        fail("the value \"%s\" is not a finite number", shown);
    case NumberRead::OVERFLOW:
        fail("the value \"%s\" is out of range", shown);
    }
    return v;
}

double MpsPass::usableNumberOf(const char* field) {
    const double v = numberOf(field);
    if (std::fabs(v) >= MAX_VALUE) {
        char limit[SHOWN_FIELD_LEN];
        std::snprintf(limit, sizeof(limit), "%g", MAX_VALUE);
        char shown[SHOWN_FIELD_LEN + 1];
        std::snprintf(shown, sizeof(shown), "%s", field);
        fail("the value \"%s\" is out of range (its magnitude must be below %s)", shown, limit);
    }
    return v;
}

void MpsPass::markEntry(int r, int j, const char* colName, const char* rowName) {
    if (m_rowMark[static_cast<size_t>(r)] == j)
        fail("the column %.80s has a second entry in the row %.80s", colName, rowName);
    m_rowMark[static_cast<size_t>(r)] = j;
}

double MpsPass::sideValue(double v) const {
    if (v >= CLP::INF) return CLP::INF;
    if (v <= -CLP::INF) return -CLP::INF;
    return v;
}

double MpsPass::boundValue(double v) const {
    if (v >= m_mps.m_dVarInf) return m_mps.m_dVarInf;
    if (v <= -m_mps.m_dVarInf) return -m_mps.m_dVarInf;
    return v;
}

void MpsPass::readHead(bool echo) {
    m_bMaximize = false;
    m_objName[0] = '\0';
    for (;;) {
        if (!readLine()) {
            char msg[MSG_LEN];
            std::snprintf(msg, sizeof(msg), "CMPS::Read: the file ends after line %d, before its name line",
                          m_in.lineNumber());
            throw new CDataException(msg);
        }
        if (m_line[0] != COMMENT) break;
        if (echo) m_mps.infoMessage(m_line, 0);
    }
    if (keywordOf(m_line) == Section::ROWS) fail("the name line is missing: ROWS stands in its place");
    // A file without a name line may begin with OBJSENSE or OBJNAME.
    if (isObjSenseLine(m_line) || isObjNameLine(m_line)) readHeadSection();
    else if (echo) m_mps.infoMessage(m_line, 0);
    for (;;) {
        if (!readLine()) {
            char msg[MSG_LEN];
            std::snprintf(msg, sizeof(msg), "CMPS::Read: the file ends after line %d, before the line ROWS",
                          m_in.lineNumber());
            throw new CDataException(msg);
        }
        const Section s = keywordOf(m_line);
        if (s == Section::ROWS) return;
        if (s != Section::NONE) misplaced(s, Section::ROWS);
        readHeadSection();
    }
}

void MpsPass::readHeadSection() {
    if (isObjSenseLine(m_line)) readObjSense();
    else if (isObjNameLine(m_line)) readObjName();
}

const char* MpsPass::headWord(const char* section, const char* needs) {
    int count = splitFields(m_line, m_fields);
    if (count >= 2) {
        if (count > 2) fail("the line %s holds more than one word", section);
        return m_fields[1];
    }
    nextDataLine("ROWS");
    if (keywordOf(m_line) != Section::NONE || isObjSenseLine(m_line) || isObjNameLine(m_line))
        fail("%s needs %s", section, needs);
    count = splitFields(m_line, m_fields);
    if (count > 1) fail("the line after %s holds more than one word", section);
    return m_fields[0];
}

void MpsPass::readObjName() {
    const char* name = headWord(OBJNAME_TEXT, "the name of the objective row");
    std::snprintf(m_objName, sizeof(m_objName), "%s", name);
}

void MpsPass::readObjSense() {
    const char* word = headWord(OBJSENSE_TEXT, "one of the words MIN, MINIMIZE, MAX, MAXIMIZE");
    for (const SenseWord& w : SENSE_WORDS) {
        if (std::strcmp(word, w.text) == 0) {
            m_bMaximize = w.maximize;
            return;
        }
    }
    char shown[SHOWN_FIELD_LEN + 1];
    std::snprintf(shown, sizeof(shown), "%s", word);
    fail("the objective sense \"%s\" is none of MIN, MINIMIZE, MAX, MAXIMIZE", shown);
}

void MpsPass::rowLine(char& type, char*& name) {
    char* p = const_cast<char*>(skipBlanks(m_line));
    type = *p++;
    p = const_cast<char*>(skipBlanks(p));
    if (*p == '\0') fail("a ROWS line needs a type letter and a row name");
    name = p;
    while (*p != BLANK && *p != '\0') ++p;
    *p = '\0';
    if (type != 'N' && type != 'E' && type != 'G' && type != 'L') {
        const char letter[2] = {type, '\0'};
        fail("the row type \"%s\" is none of N, E, G, L", letter);
    }
}

bool MpsPass::nextRowLine(char& type, char*& name) {
    nextDataLine("COLUMNS");
    const Section s = keywordOf(m_line);
    if (s == Section::COLUMNS) return false;
    if (s != Section::NONE) misplaced(s, Section::COLUMNS);
    rowLine(type, name);
    return true;
}

bool MpsPass::nextColumnLine(int& count, bool& intOn) {
    for (;;) {
        nextDataLine("RHS");
        const Section s = keywordOf(m_line);
        if (s == Section::RHS) return false;
        // Without its section line the lines of RHS would read as one more column: the line is
        // required, also when no data line follows it.
        if (s > Section::RHS)
            fail("the section line RHS is missing before the line %s (RHS may stand without data lines)",
                 sectionName(s));
        if (s != Section::NONE) misplaced(s, Section::RHS);
        if (columnFields(count, intOn)) return true;
    }
}

bool MpsPass::columnFields(int& count, bool& intOn) {
    if (isMarkerLine(m_line)) {
        count = splitFields(m_line, m_fields);
        int k = 0;
        while (k < count && std::strncmp(m_fields[k], MARKER_TEXT, sizeof(MARKER_TEXT) - 1) != 0) ++k;
        if (k + 1 >= count || m_fields[k + 1][0] != QUOTE)
            fail("a marker line needs a quoted marker type after 'MARKER'");
        intOn = std::strncmp(m_fields[k + 1], INTORG_TEXT, sizeof(INTORG_TEXT) - 1) == 0;
        return false;
    }
    count = splitFields(m_line, m_fields);
    if (count < 3) fail("a COLUMNS line needs a column name, a row name and a value");
    if (count == 4) fail("the second row name of a COLUMNS line has no value");
    if (count > 5) fail("a COLUMNS line holds more than two row names and values");
    return true;
}

void MpsPass::pairFields(const char* what, int& first, int& pairs) {
    const int count = splitFields(m_line, m_fields);
    if (count < 2) fail("%s needs a row name and a value", what);
    if (count > 5) fail("%s holds more than two row names and values", what);
    first = count % 2;
    pairs = (count - first) / 2;
}

void MpsPass::countRowsAndColumns() {
    char type;
    char* name;
    while (nextRowLine(type, name)) {
        if (type != 'N') ++m_lRows;
        else if (!m_bHasObj && namesObjective(name)) m_bHasObj = true;
        else ++m_lFreeRows;
    }
    if (!m_bHasObj && m_objName[0] != '\0') {
        char shown[SHOWN_FIELD_LEN + 1];
        std::snprintf(shown, sizeof(shown), "%.*s", SHOWN_FIELD_LEN, m_objName);
        fail("OBJNAME names the row \"%s\", which is no N row of the ROWS section", shown);
    }
    if (!m_bHasObj) fail("the ROWS section has no N row (objective)");
    char prev[CMpsInput::LINE_BUF_LEN] = "";
    bool intOn = false;
    int count;
    while (nextColumnLine(count, intOn)) {
        if (std::strcmp(prev, m_fields[0]) != 0 || m_lCols == 0) {
            ++m_lCols;
            std::strcpy(prev, m_fields[0]);
        }
        m_lEntries += count >= 5 ? 2 : 1;
        if (m_lCols > INT_MAX || m_lEntries > INT_MAX) fail("the problem has too many columns or entries");
    }
    if (m_lRows > INT_MAX || m_lFreeRows > INT_MAX) fail("the problem has too many rows");
}

void MpsPass::buildRows() {
    int r = 0, f = 0;
    m_bHasObj = false;
    char type;
    char* name;
    while (nextRowLine(type, name)) {
        if (type == 'N') {
            if (!m_bHasObj && namesObjective(name)) {
                m_mps.setName(m_objKey, name);
                m_bHasObj = true;
            } else {
                if (f >= m_mps.m_iFileFreeRowNum) fail("the file changed while it was read");
                m_mps.setName(m_mps.m_piFreeRowName + static_cast<size_t>(f) * CMPS::NAME_KEY_WORDS, name);
                ++f;
            }
            continue;
        }
        if (r >= m_mps.m_iFileRowNum) fail("the file changed while it was read");
        double lhs = 0.0, rhs = 0.0;
        if (type == 'G') rhs = CLP::INF;
        else if (type == 'L') lhs = -CLP::INF;
        structMpsRow& row = m_mps.m_pRowName[r];
        m_mps.setName(row.m_piKey, name);
        row.m_cType = type;
        m_mps.addCtr(r, 0u, lhs, rhs);
        ++r;
    }
    if (r != m_mps.m_iFileRowNum || f != m_mps.m_iFileFreeRowNum) fail("the file changed while it was read");
}

void MpsPass::buildColumns() {
    const int objRow = m_mps.m_iFileRowNum; // the objective's place among the row marks
    try {
        m_rowMark.assign(static_cast<size_t>(objRow) + 1, NO_COLUMN);
    } catch (const std::bad_alloc&) {
        throw new CMemoryException("CMPS::Read");
    }
    char prev[CMpsInput::LINE_BUF_LEN] = "";
    bool intOn = false;
    int j = -1;
    int key[CMPS::NAME_KEY_WORDS];
    int count;
    while (nextColumnLine(count, intOn)) {
        if (j < 0 || std::strcmp(prev, m_fields[0]) != 0) {
            ++j;
            if (j >= m_mps.m_iFileColNum) fail("the file changed while it was read");
            std::strcpy(prev, m_fields[0]);
            m_mps.addVar(j, intOn ? CLP::VAR_INTEGER : 0u, 0.0, 0.0, CLP::VAR_INF);
            m_mps.setName(m_mps.m_piColName + static_cast<size_t>(j) * CMPS::NAME_KEY_WORDS, m_fields[0]);
        }
        // Every value is checked before any entry of the line is made.
        const int pairs = count >= 5 ? MAX_PAIRS : 1;
        double value[MAX_PAIRS];
        for (int p = 0; p < pairs; ++p) value[p] = usableNumberOf(m_fields[2 + 2 * p]);
        for (int p = 0; p < pairs; ++p) {
            char* rowName = m_fields[1 + 2 * p];
            m_mps.setName(key, rowName);
            const int r = m_mps.findRowKey(key);
            if (r != CMPS::NOT_FOUND) {
                markEntry(r, j, prev, rowName);
                m_mps.addEntry(value[p], r, j);
            } else if (CMPS::compareKeys(key, m_objKey) == 0) {
                markEntry(objRow, j, prev, rowName);
                m_mps.addEntry(value[p], -1, j);
            } else if (!m_mps.isFreeRowKey(key)) {
                failedRow(rowName);
            }
        }
    }
    if (j + 1 != m_mps.m_iFileColNum) fail("the file changed while it was read");
}

template <class SetSides, class OtherRow>
void MpsPass::pairLine(const char* what, SetSides setSides, OtherRow otherRow) {
    int key[CMPS::NAME_KEY_WORDS];
    int first, pairs;
    pairFields(what, first, pairs);
    // Every value is checked before any row of the line is changed.
    double value[MAX_PAIRS];
    for (int p = 0; p < pairs; ++p) value[p] = usableNumberOf(m_fields[first + 1 + 2 * p]);
    for (int p = 0; p < pairs; ++p) {
        char* rowName = m_fields[first + 2 * p];
        m_mps.setName(key, rowName);
        const int r = m_mps.findRowKey(key);
        if (r == CMPS::NOT_FOUND) {
            otherRow(key, rowName, value[p]);
            continue;
        }
        double lhs = m_mps.getLHS(r), rhs = m_mps.getRHS(r);
        setSides(m_mps.m_pRowName[r].m_cType, value[p], lhs, rhs);
        m_mps.setCtrBounds(r, lhs, rhs);
    }
}

template <class SetSides, class OtherRow>
Section MpsPass::pairSection(Section own, const char* what, SetSides setSides, OtherRow otherRow) {
    for (;;) {
        nextDataLine("ENDATA");
        const Section s = keywordOf(m_line);
        if (s > own) return s;
        if (s != Section::NONE && s != own) misplaced(s, Section::ENDATA);
        pairLine(what, setSides, otherRow);
    }
}

Section MpsPass::buildRhs() {
    const auto setSides = [](char type, double value, double& lhs, double& rhs) {
        switch (type) {
        case 'E':
            lhs = rhs = value;
            break;
        case 'G':
            lhs = value;
            break;
        case 'L':
            rhs = value;
            break;
        default:
            break;
        }
    };
    // The value of the objective row is minus the objective's constant, kept in the problem's
    // internal sense (maximisation); the values of the other N rows are dropped.
    const auto otherRow = [this](const int* key, const char* name, double value) {
        if (CMPS::compareKeys(key, m_objKey) == 0) {
            const double constant = -value;
            m_mps.m_dObjConst = m_mps.m_bMaximize ? constant : -constant;
        } else if (!m_mps.isFreeRowKey(key)) {
            failedRow(name);
        }
    };
    return pairSection(Section::RHS, "an RHS line", setSides, otherRow);
}

Section MpsPass::buildRanges() {
    return pairSection(Section::RANGES, "a RANGES line", [this](char type, double range, double& lhs, double& rhs) {
        switch (type) {
        case 'G':
            rhs = sideValue(lhs + std::fabs(range));
            break;
        case 'L':
            lhs = sideValue(rhs - std::fabs(range));
            break;
        case 'E':
            if (range > 0.0) rhs = sideValue(rhs + range);
            else if (range < 0.0) lhs = sideValue(lhs + range);
            break;
        default:
            break;
        }
    }, [this](const int* key, const char* name, double) {
        // An N row has no sides to range: its value is dropped without a word, as its RHS value is.
        if (CMPS::compareKeys(key, m_objKey) != 0 && !m_mps.isFreeRowKey(key)) failedRow(name);
    });
}

Section MpsPass::buildBounds() {
    for (;;) {
        nextDataLine("ENDATA");
        const Section s = keywordOf(m_line);
        if (s == Section::ENDATA) return s;
        if (s != Section::NONE && s != Section::BOUNDS) misplaced(s, Section::ENDATA);
        // The bound type is the first field from the second character on, after the blanks there.
        // A line that begins in column 1 is kept as written for the message that refuses it when
        // its type, so read, is none of the types.
        char written[SHOWN_LINE_LEN + 1] = "";
        if (m_line[0] != BLANK) quoteLine(m_line, written);
        char* start = const_cast<char*>(skipBlanks(m_line + 1));
        const int count = splitFields(start, m_fields);
        if (count == 0) fail("a BOUNDS line needs a bound type and a column name");
        const char* type = m_fields[0];
        const bool lo = std::strcmp(type, "LO") == 0, up = std::strcmp(type, "UP") == 0,
                   fx = std::strcmp(type, "FX") == 0, fr = std::strcmp(type, "FR") == 0,
                   mi = std::strcmp(type, "MI") == 0, pl = std::strcmp(type, "PL") == 0,
                   bv = std::strcmp(type, "BV") == 0, ui = std::strcmp(type, "UI") == 0,
                   li = std::strcmp(type, "LI") == 0;
        // Reading an unknown type as no bound at all would change the problem without a word.
        if (std::strcmp(type, "SC") == 0)
            fail("the bound type SC (semi-continuous column) is not supported: the solver has no semi-continuous "
                 "columns");
        if (!(lo || up || fx || fr || mi || pl || bv || ui || li)) {
            if (written[0] != '\0')
                fail("the BOUNDS line \"%s\" begins in column 1, where its bound type is not read: a data line "
                     "must begin with a blank",
                     written);
            char shown[SHOWN_FIELD_LEN + 1];
            std::snprintf(shown, sizeof(shown), "%s", type);
            fail("the bound type \"%s\" is none of LO, UP, FX, FR, MI, PL, BV, LI, UI", shown);
        }
        // Fields: type, set name, column name and the value where the type needs one; a line
        // one field short left the set name blank.
        const bool needsValue = lo || up || fx || ui || li;
        const int full = needsValue ? 4 : 3;
        if (count < full - 1) {
            if (needsValue) fail("the bound type %s needs a column name and a value", type);
            fail("a BOUNDS line needs a bound type and a column name");
        }
        if (count > (needsValue ? full : full + 1))
            fail("a BOUNDS line holds more fields than type, set name, column name and value");
        const int col = count >= full ? 2 : 1;
        double value = 0.0;
        if (needsValue) value = boundValue(numberOf(m_fields[col + 1]));
        char* colName = m_fields[col];
        const int j = m_mps.findColumn(colName);
        if (j == CMPS::NOT_FOUND) {
            std::cout << "Failed to find col " << colName << std::endl;
            continue;
        }
        double l = m_mps.getVarLoBound(j), u = m_mps.getVarUpBound(j);
        if ((up || ui) && value < 0.0 && l == 0.0) negativeUpperBound(colName, value);
        unsigned int bits = 0;
        if (lo) {
            l = value;
        } else if (up) {
            u = value;
        } else if (fx) {
            l = u = value;
        } else if (fr) {
            l = -m_mps.m_dVarInf;
            u = m_mps.m_dVarInf;
        } else if (mi) {
            l = -m_mps.m_dVarInf;
        } else if (pl) {
            u = m_mps.m_dVarInf;
        } else if (bv) {
            u = 1.0;
            bits = CLP::VAR_INTEGER | CMIP::VAR_BINARY;
        } else if (ui) {
            u = value;
            bits = CLP::VAR_INTEGER;
        } else if (li) {
            l = value;
            bits = CLP::VAR_INTEGER;
        }
        // A type that makes the column integer does so first: the bound setters then round both
        // bounds inward (the lower one up, the upper one down), and no fractional bound ever stands
        // on an integer column. The binary bit follows once the bounds are {0, 1}.
        if (bits & CLP::VAR_INTEGER) m_mps.extendVarType(j, CLP::VAR_INTEGER);
        m_mps.setVarBounds(j, l, u);
        m_mps.extendVarType(j, bits);
    }
}

} // namespace

void CMPS::read(const char* file) {
    if ((m_uState & STATE_CLOSED) != 0 || m_piColName != nullptr)
        throw new CDataException("CMPS::Read: the object has read a file already");
    CMpsInput in;
    if (file == nullptr || !in.open(file)) throw new CFileException("CMPS::Read", file ? file : "");
    infoMessage("Reading data...", 0);

    MpsPass pass(*this, in);
    pass.readHead(true);
    pass.countRowsAndColumns();
    in.rewind();
    m_iFileRowNum = static_cast<int>(pass.m_lRows);
    m_iFileColNum = static_cast<int>(pass.m_lCols);
    m_iFileFreeRowNum = static_cast<int>(pass.m_lFreeRows);
    allocMem();
    openMatrix(m_iFileRowNum, m_iFileColNum, static_cast<int>(pass.m_lEntries), true, false, 0, 0, 0);
    // The sense is set before any cost or constant is stored: both are kept in its internal form.
    m_bMaximize = pass.m_bMaximize;

    pass.readHead(false);
    pass.buildRows();
    sortRowNames();
    sortFreeRowNames();
    pass.buildColumns();
    sortColumnNames();
    Section s = pass.buildRhs();
    if (s == Section::RANGES) s = pass.buildRanges();
    if (s == Section::BOUNDS) s = pass.buildBounds();

    freeReadTables();
    in.close();
    closeMatrix();
}
