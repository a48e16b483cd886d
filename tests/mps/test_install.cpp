// The installed tree serves a user of the library: cmake --install puts libzorva, its headers,
// mps_ZORVA, modtrans, the CMake package and the pkg-config file under a prefix, and a ten-line
// consumer builds against it both through find_package(ZORVA) and through pkg-config. An
// installation whose files are not all built stops before it copies anything.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "childProcess.h"
#include "mpsTestUtil.h"

namespace {

const char kConsumer[] = "#include <cstdio>\n"
                         "#include \"lp.h\"\n"
                         "int main() {\n"
                         "    CLP lp(\"consumer\");\n"
                         "    lp.beSilent(true);\n"
                         "    lp.setObjSense(true);\n"
                         "    lp.openMatrix(1, 2, 2);\n"
                         "    lp.addVar(0, 0, 1.0, 0.0, 3.0); lp.addVar(1, 0, 2.0, 0.0, 3.0);\n"
                         "    lp.addCtr(0, 0, -CLP::INF, 4.0); lp.addEntry(1.0, 0, 0); lp.addEntry(1.0, 0, 1);\n"
                         "    lp.closeMatrix(); lp.optimize(); std::printf(\"%g\\n\", lp.getObjVal()); return 0;\n"
                         "}\n";

const char kCMakeLists[] = "cmake_minimum_required(VERSION 3.16)\n"
                           "project(consumer CXX)\n"
                           "set(CMAKE_CXX_STANDARD 17)\n"
                           "find_package(ZORVA 1.8 REQUIRED)\n"
                           "add_executable(consumer main.cpp)\n"
                           "target_link_libraries(consumer PRIVATE ZORVA::zorva)\n";

class Install : public ::testing::Test {
protected:
    void SetUp() override { dir = testproc::makeTempDir("install"); }
    void TearDown() override { testproc::removeTree(dir); }
    std::string dir;
};

TEST_F(Install, AConsumerBuildsAgainstTheInstalledTree) {
    const std::string cmake = ZORVA_CMAKE_COMMAND;
    const std::string prefix = dir + "/prefix";
    testproc::Result r = testproc::run({cmake, "--install", ZORVA_BINARY_DIR, "--prefix", prefix}, "", 600.0);
    ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
    for (const char* f : {"/bin/mps_ZORVA", "/bin/modtrans", "/include/zorva/lp.h", "/include/zorva/cmip.h",
                          "/lib/cmake/ZORVA/ZORVAConfig.cmake", "/lib/pkgconfig/zorva.pc"})
        EXPECT_TRUE(std::ifstream(prefix + f).good()) << f;

    // The installed program runs from the installed tree.
    mpstest::writeFile(dir + "/t.mps", "NAME T\nROWS\n N C\nCOLUMNS\n    X  C  1\nRHS\nBOUNDS\n LO B X 2\nENDATA\n");
    r = testproc::run({prefix + "/bin/mps_ZORVA", dir + "/t.mps"}, dir, 120.0);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(testproc::readText(dir + "/t.sol"), "=obj= 2\nX 2\n");

    // find_package(ZORVA) and the imported target.
    const std::string src = dir + "/consumer", build = dir + "/consumer-build";
    ASSERT_EQ(testproc::run({"/bin/mkdir", "-p", src}).exitCode, 0);
    mpstest::writeFile(src + "/main.cpp", kConsumer);
    mpstest::writeFile(src + "/CMakeLists.txt", kCMakeLists);
    const std::string flags = ZORVA_CONSUMER_FLAGS;
    r = testproc::run({cmake, "-S", src, "-B", build, "-DCMAKE_PREFIX_PATH=" + prefix,
                       "-DCMAKE_CXX_COMPILER=" ZORVA_CXX_COMPILER, "-DCMAKE_CXX_FLAGS=" + flags,
                       "-DCMAKE_EXE_LINKER_FLAGS=" + flags},
                      "", 600.0);
    ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
    r = testproc::run({cmake, "--build", build}, "", 600.0);
    ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
    r = testproc::run({build + "/consumer"}, "", 60.0);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "7\n");

    // pkg-config, when the tool is there, with PKG_CONFIG_PATH relative to the folder of the
    // build: the program it builds runs from any other folder (its run path is absolute).
    if (std::ifstream("/usr/bin/pkg-config").good()) {
        const std::string script = "cd '" + dir + "' && export PKG_CONFIG_PATH=prefix/lib/pkgconfig; " ZORVA_CXX_COMPILER
                                   " " +
                                   flags + " -std=c++17 consumer/main.cpp -o pc-consumer $(pkg-config --cflags --libs zorva)";
        r = testproc::run({"/bin/sh", "-c", script}, "", 600.0);
        ASSERT_EQ(r.exitCode, 0) << r.err;
        r = testproc::run({dir + "/pc-consumer"}, "/", 60.0);
        EXPECT_EQ(r.exitCode, 0) << r.err;
        EXPECT_EQ(r.out, "7\n");
    }
}

// The first install rule checks every file to be installed; one that is missing stops the
// installation with a message that names it and the command that builds everything, and nothing
// is copied (the prefix is not even made).
TEST_F(Install, AFileNotBuiltStopsTheInstallationBeforeAnyCopy) {
    const std::string prefix = dir + "/prefix", absent = dir + "/never-built.so";
    testproc::Result r = testproc::run({ZORVA_CMAKE_COMMAND, "-DZORVA_INSTALL_FILES=" + absent,
                                        "-DCMAKE_INSTALL_PREFIX=" + prefix, "-P",
                                        std::string(ZORVA_BINARY_DIR) + "/cmake_install.cmake"},
                                       "", 600.0);
    EXPECT_NE(r.exitCode, 0);
    EXPECT_NE(r.err.find(absent), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("--target installables"), std::string::npos) << r.err;
    EXPECT_FALSE(std::ifstream(prefix + "/lib/pkgconfig/zorva.pc").good());
    EXPECT_NE(testproc::run({"/bin/sh", "-c", "test -e '" + prefix + "'"}).exitCode, 0);
}

} // namespace
