// Reading benchmark of the model translator: model files that hold one very long token, translated by
// the modtrans program, to show how the time grows with the token's length.
//
// Each kind of token is written at every size (1, 2, 4 and 8 MB by default) into a temporary .mod
// file: an identifier in copied text, an identifier in a constraint, a string literal and a comment
// line. The program runs in a child process; per run the benchmark prints the wall time, the processor
// time of the child (user and system), the processor time per megabyte and the growth exponent
// log(t2/t1)/log(s2/s1) of the processor time from the previous size. Reading in linear time shows as
// an even time per megabyte and an exponent near 1; an exponent near 2 means the time grows with the
// square of the token's length. Every output is checked to hold the token, so a run that cuts the
// token short is reported as an error instead of as a fast time.
//
// usage: bench_modtransRead [--program PATH] [--sizes a,b,c] [--kinds k1,k2]
//   --program  the modtrans program to run (default: modtrans/modtrans of this build tree)
//   --sizes    token lengths in MB (fractions allowed)
//   --kinds    any of passid, stmtid, string, comment
#include <sys/resource.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

const std::vector<double> DEFAULT_SIZES_MB = {1, 2, 4, 8};
const double BYTES_PER_MB = 1024.0 * 1024.0;
// Processor times below this are left without a growth exponent: the clock's resolution and the
// start of the process weigh more than the growth being measured.
const double EXPONENT_MIN_SEC = 0.02;

struct Kind {
    const char* name;
    const char* prefix;  // text ahead of the token
    const char* suffix;  // text after it
    char fill;           // the token's character
    bool kept;           // the token is in the output (a comment is dropped)
    const char* after;   // translated text of the statement after the token, which the output must hold
};

const Kind KINDS[] = {
    {"passid", "int ", ";\nint b;\n", 'a', true, "int b;"},
    {"stmtid", "maximize(x);\n", " <= 1;\ny >= 2;\n", 'b', true, "addCtr(y >= 2);"},
    {"string", "const char *s = \"", "\";\nint b;\n", 's', true, "int b;"},
    {"comment", "int a; // ", "\nint b;\n", 'c', false, "int b;"},
};

struct Run {
    bool ok = false;
    double wallSec = 0.0;
    double cpuSec = 0.0;
    std::string message;
};

double seconds(const timeval& t) {
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) * 1e-6;
}

// Runs program in on out and measures it; the child's messages go to err.
Run runProgram(const std::string& program, const fs::path& in, const fs::path& out, const fs::path& err) {
    Run r;
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    if (pid < 0) {
        r.message = std::string("fork: ") + std::strerror(errno);
        return r;
    }
    if (pid == 0) {
        FILE* e = std::freopen(err.c_str(), "w", stderr);
        (void)e;
        execl(program.c_str(), program.c_str(), in.c_str(), out.c_str(), static_cast<char*>(nullptr));
        std::_Exit(127);
    }
    int status = 0;
    rusage usage{};
    if (wait4(pid, &status, 0, &usage) != pid) {
        r.message = std::string("wait4: ") + std::strerror(errno);
        return r;
    }
    r.wallSec = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    r.cpuSec = seconds(usage.ru_utime) + seconds(usage.ru_stime);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::ifstream e(err);
        std::ostringstream text;
        text << e.rdbuf();
        r.message = "exit status " + std::to_string(WIFEXITED(status) ? WEXITSTATUS(status) : -1) + ": " +
                    text.str();
        return r;
    }
    r.ok = true;
    return r;
}

// Whether the output at p is whole: it holds the token (a run of length characters c) when the token
// is kept, and in every case the statement after the token.
bool outputWhole(const fs::path& p, const Kind& kind, size_t length) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    const std::string text = s.str();
    if (text.find(kind.after) == std::string::npos) return false;
    if (!kind.kept) return true;
    size_t run = 0;
    for (char ch : text) {
        run = ch == kind.fill ? run + 1 : 0;
        if (run == length) return true;
    }
    return false;
}

std::vector<double> parseSizes(const char* text) {
    std::vector<double> sizes;
    std::stringstream s(text);
    std::string item;
    while (std::getline(s, item, ',')) sizes.push_back(std::atof(item.c_str()));
    return sizes;
}

bool listed(const std::string& list, const char* name) {
    if (list.empty()) return true;
    std::stringstream s(list);
    std::string item;
    while (std::getline(s, item, ','))
        if (item == name) return true;
    return false;
}

// The modtrans program of the build tree this benchmark belongs to (bench/.. of the executable).
std::string defaultProgram() {
    std::error_code ec;
    const fs::path self = fs::read_symlink("/proc/self/exe", ec);
    if (ec) return "modtrans";
    return (self.parent_path().parent_path() / "modtrans" / "modtrans").string();
}

}  // namespace

int main(int argc, char** argv) {
    std::string program = defaultProgram();
    std::vector<double> sizes = DEFAULT_SIZES_MB;
    std::string kinds;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--program" && i + 1 < argc) {
            program = argv[++i];
        } else if (a == "--sizes" && i + 1 < argc) {
            sizes = parseSizes(argv[++i]);
        } else if (a == "--kinds" && i + 1 < argc) {
            kinds = argv[++i];
        } else {
            std::fprintf(stderr, "usage: %s [--program PATH] [--sizes a,b,c] [--kinds k1,k2]\n", argv[0]);
            return 2;
        }
    }
    if (access(program.c_str(), X_OK) != 0) {
        std::fprintf(stderr, "cannot run %s (give it with --program)\n", program.c_str());
        return 2;
    }

    std::string tmpl = (fs::temp_directory_path() / "bench_modtrans_XXXXXX").string();
    std::vector<char> buf(tmpl.begin(), tmpl.end());
    buf.push_back('\0');
    if (!mkdtemp(buf.data())) {
        std::perror("mkdtemp");
        return 2;
    }
    const fs::path dir = buf.data();
    const fs::path in = dir / "m.mod", out = dir / "m.cpp", err = dir / "err.txt";

    std::printf("program %s\n", program.c_str());
    std::printf("%-8s %8s %10s %10s %12s %9s\n", "kind", "MB", "wall s", "cpu s", "cpu s/MB", "exponent");
    int failures = 0;
    for (const Kind& kind : KINDS) {
        if (!listed(kinds, kind.name)) continue;
        double lastMb = 0.0, lastCpu = 0.0;
        for (double mb : sizes) {
            const size_t length = static_cast<size_t>(mb * BYTES_PER_MB);
            if (length == 0) continue;
            {
                std::ofstream f(in, std::ios::binary);
                f << kind.prefix << std::string(length, kind.fill) << kind.suffix;
            }
            const Run r = runProgram(program, in, out, err);
            if (!r.ok || !outputWhole(out, kind, length)) {
                std::printf("%-8s %8.2f  error: %s\n", kind.name, mb,
                            r.ok ? "the output does not hold the token" : r.message.c_str());
                ++failures;
                continue;
            }
            std::string exponent = "-";
            if (lastMb > 0.0 && lastCpu >= EXPONENT_MIN_SEC && r.cpuSec >= EXPONENT_MIN_SEC) {
                char text[32];
                std::snprintf(text, sizeof text, "%.2f", std::log(r.cpuSec / lastCpu) / std::log(mb / lastMb));
                exponent = text;
            }
            std::printf("%-8s %8.2f %10.3f %10.3f %12.4f %9s\n", kind.name, mb, r.wallSec, r.cpuSec, r.cpuSec / mb,
                        exponent.c_str());
            std::fflush(stdout);
            lastMb = mb;
            lastCpu = r.cpuSec;
        }
    }
    std::error_code ec;
    fs::remove_all(dir, ec);
    return failures == 0 ? 0 : 1;
}
