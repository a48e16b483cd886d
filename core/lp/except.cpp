// The texts of the exceptions. Every text is limited to 255 characters: the given text is copied up to
// 255 characters, suffixes are appended only as far as the limit allows, and the text is terminated.
#include "except.h"

#include <cstring>

const char CMemoryException::memError[] = ": Error allocating memory";
const char CFileException::fileOpenError[] = ": Error opening file ";
const char CDataException::dataError[] = ": Error in data";

CException::CException() { m_cpMsg[0] = '\0'; }

CException::CException(const char* text) {
    m_cpMsg[0] = '\0';
    append(text);
}

CException::~CException() {}

void CException::append(const char* text) {
    if (text == nullptr) return;
    size_t len = std::strlen(m_cpMsg);
    const size_t cap = sizeof(m_cpMsg) - 1; // 255
    while (len < cap && *text != '\0') m_cpMsg[len++] = *text++;
    m_cpMsg[len] = '\0';
}

CMemoryException::CMemoryException(const char* text) : CException(text) { append(memError); }

CFileException::CFileException(const char* text, const char* fileName) : CException(text) {
    append(fileOpenError);
    append(fileName);
}

CDegenException::CDegenException(const char* text) : CException(text) {}

CDataException::CDataException(const char* text) : CException(text) { append(dataError); }
