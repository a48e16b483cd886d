// The line source of the MPS reader: plain or gzip-compressed files read as one sequence of
// text lines, with the same rules on both paths.
//
// Bytes come from a plain input file stream or from zlib (a file name ending in ".gz") into one
// buffer of CHUNK_LEN bytes; lines are cut from that buffer by the same code for both kinds of
// file. A line is returned without its '\n' and without a '\r' that stands directly before it,
// so a file with CR LF line ends reads exactly as its LF twin. The last line of a file needs no
// line end.
//
// A line of more than MAX_LINE_LEN characters (not counting its line end), a line that holds a
// zero byte (a binary file) and a read error of the file end reading with a CDataException that
// names the line number; nothing is split or cut silently. A damaged compressed file (a corrupt
// stream, or one cut off inside its data) is such a read error: the lines before the damage read
// as usual, and the line that runs into it (its number counted from 1) ends reading.
#ifndef ZORVA_MPS_INPUT_H
#define ZORVA_MPS_INPUT_H

#include <fstream>

struct gzFile_s; // zlib's file handle

class CMpsInput {
public:
    static constexpr int MAX_LINE_LEN = 255;                // longest line the reader takes
    static constexpr int LINE_BUF_LEN = MAX_LINE_LEN + 1;   // a line and its terminating zero
    static constexpr int CHUNK_LEN = 1 << 16;               // bytes read from the file at a time
    static constexpr int MSG_LEN = 256;                     // text of an exception

    CMpsInput();
    ~CMpsInput();
    CMpsInput(const CMpsInput&) = delete;
    CMpsInput& operator=(const CMpsInput&) = delete;

    // Opens the file, through zlib when its name ends in ".gz". Returns false when it cannot be
    // opened; the source is then closed.
    bool open(const char* file);
    // Reads the next line into line (LINE_BUF_LEN characters) and returns true; returns false at
    // the end of the file (line is then empty). Throws CDataException as the head comment says.
    bool readLine(char* line);
    // Goes back to the first line; line numbers start again at 1.
    void rewind();
    void close();
    bool isGzip() const { return m_pGz != nullptr; }
    // Number of the line read last (1 for the first line; 0 before any).
    int lineNumber() const { return m_iLine; }

private:
    // Refills the buffer; returns false at the end of the file.
    bool fill();
    [[noreturn]] void fail(const char* what) const;
    // At the end of the data: ends reading when the data ended at a read error.
    void endOfData() const;

    std::ifstream m_in;
    gzFile_s* m_pGz = nullptr;
    bool m_bOpen = false;
    char* m_pBuf = nullptr; // CHUNK_LEN bytes
    int m_iPos = 0;         // next unread byte of the buffer
    int m_iEnd = 0;         // bytes held by the buffer
    bool m_bEof = false;    // the file has no more bytes
    int m_iLine = 0;
    char m_damage[MSG_LEN] = {}; // the read error met at the end of the data, or empty
};

#endif
