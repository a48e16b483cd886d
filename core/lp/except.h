// The exception family of the solver library: CException and its subclasses.
// Exceptions are created with new and thrown as pointers; whoever catches one deletes it.
#ifndef ZORVA_EXCEPT_H
#define ZORVA_EXCEPT_H

class CException {
public:
    explicit CException(const char* text);
    virtual ~CException();

    char m_cpMsg[256]; // at most 255 characters and a terminating zero

protected:
    CException();
    // Appends text to m_cpMsg as far as the 255 characters allow (null text appends nothing).
    void append(const char* text);
};

class CMemoryException : public CException {
public:
    explicit CMemoryException(const char* text);
    static const char memError[];
};

class CFileException : public CException {
public:
    CFileException(const char* text, const char* fileName);
    static const char fileOpenError[];
};

class CDegenException : public CException {
public:
    explicit CDegenException(const char* text);
};

class CDataException : public CException {
public:
    explicit CDataException(const char* text);
    static const char dataError[];
};

#endif
