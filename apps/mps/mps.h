// CMPS: the problem class of the command-line solver. A CMIP that reads its problem from an MPS
// file (plain or gzip-compressed) in two passes, keeps the names of rows and columns in sorted
// tables of fixed-size keys, and writes its own solution file with the column names of the file.
//
// Where each family of methods lives:
//   mps.cpp          construction, destruction, the name keys and tables, lookups
//   mpsRead.cpp      read: the two passes over the sections of the file
//   mpsSolution.cpp  getVarName and the solution file
//   mpsInput.cpp     the line source (class CMpsInput)
//
// Name keys: a name is kept as NAME_KEY_WORDS int words holding its first MAX_NAME_LEN
// characters, padded with zero bytes; two names are the same when their keys are equal, and keys
// are ordered word by word as signed ints (the sorts and the binary searches use this one order).
//
// Tables, all owned by the object (two readers may live at once): m_piColName holds the key of
// every column by column number and lives until the object dies; m_pRowName holds key and type
// letter of every constraint row by row number, m_piRowOrder (with m_piColOrder directly behind it
// in the same allocation) the row and column numbers sorted by key, m_piFreeRowName and
// m_piFreeRowOrder the keys of the N rows after the first one (free rows whose entries are
// dropped); these live only while the file is read. Row numbers are the row handles and column
// numbers the column handles.
#ifndef ZORVA_MPS_H
#define ZORVA_MPS_H

#include <string>

#include "cmip.h"

class CMpsInput;

// One constraint row of the file: its name key and its MPS type letter ('E', 'G' or 'L').
struct structMpsRow {
    int m_piKey[16];
    char m_cType;
};

class CMPS : public CMIP {
public:
    static constexpr int NAME_KEY_WORDS = 16;                  // int words of a name key
    static constexpr int NAME_KEY_BYTES = NAME_KEY_WORDS * 4;  // 64 bytes
    static constexpr int MAX_NAME_LEN = NAME_KEY_BYTES - 1;    // characters a key keeps
    static constexpr int NAME_BUF_LEN = NAME_KEY_BYTES;        // a name and its terminating zero
    static constexpr int NOT_FOUND = -1;                       // answer of the lookups

    // ---- members in declaration order -------------------------------------------------
    int m_iFileColNum;         // columns counted by the first pass
    int m_iFileRowNum;         // constraint rows counted by the first pass
    int* m_piColName;          // own, m_iFileColNum keys
    structMpsRow* m_pRowName;  // own, m_iFileRowNum rows; freed at the end of reading
    int* m_piRowOrder;         // own, m_iFileRowNum + m_iFileColNum ints; freed at the end of reading
    int* m_piColOrder;         // points into the allocation of m_piRowOrder
    int m_iFileFreeRowNum;     // N rows after the first one
    int* m_piFreeRowName;      // own, m_iFileFreeRowNum keys; freed at the end of reading
    int* m_piFreeRowOrder;     // own, m_iFileFreeRowNum ints; freed at the end of reading

    explicit CMPS(const char* name);
    ~CMPS() override;
    CMPS(const CMPS&) = delete;
    CMPS& operator=(const CMPS&) = delete;

    // Reads the MPS file and closes the problem (preprocessing and preparation run inside).
    // Throws CFileException ("CMPS::Read", file) when the file cannot be opened and
    // CDataException naming the line for a malformed file; exceptions of the building operations
    // pass through. A file is read once per object.
    void read(const char* file);

    // ---- name tables (mps.cpp) ---------------------------------------------------------
    // Allocates the tables for the counts of the first pass ("CMPS::AllocMemForNames").
    void allocMem();
    // Row (column) number of a name, or NOT_FOUND; N rows are not in the row table.
    int findRow(char* name);
    int findColumn(char* name);
    // The same lookups by a key made with setName.
    int findRowKey(const int* key) const;
    int findColumnKey(const int* key) const;
    // Whether the key is that of one of the N rows after the first one.
    bool isFreeRowKey(const int* key) const;
    void sortRowNames();
    void sortColumnNames();
    void sortFreeRowNames();
    // Builds the key of a name. A name of 64 or more characters first loses, in place, every
    // '#', '(', ')', ',', '-' and '_'; one still that long is announced with "long name: ".
    void setName(int* key, char* name);
    // The characters of a key up to its first zero byte (at most 63), text ended at position 63
    // in any case (text holds NAME_BUF_LEN characters).
    static void IntNameToString(const int* key, char* text);
    // Order of two keys: negative, zero or positive.
    static int compareKeys(const int* a, const int* b);
    // Frees the row table, the order arrays and the free-row table.
    void freeReadTables();

    // ---- solution file (mpsSolution.cpp) -----------------------------------------------
    char* getVarName(int hd, char* buf) const override;
    void printSolution(const char* fileName) override;
    // The name printSolution writes to: fileName, or without one the problem name and ".sol".
    std::string solutionFileName(const char* fileName) const;
    // Checks, before anything is read, that printSolution(fileName) will be able to open its file
    // and will not overwrite inputFile (compared as files, not as names). Throws CFileException
    // ("CMPS::printSolution", name) when the file cannot be opened for writing and CException
    // when it is the input file. An existing file is left as it is; none is left behind.
    void checkSolutionFile(const char* fileName, const char* inputFile) const;
};

// The command of mps_ZORVA (mpsCommand.cpp): parses argv, solves and writes the solution file,
// returning the program's exit code. configure, when not null, is called with the problem object
// once the options are applied and before the file is read.
int runMpsCommand(int argc, char** argv, void (*configure)(CMPS&));

#endif
