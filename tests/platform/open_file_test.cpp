/*
 * Checks that open_regular_file hands out a usable stream for a regular file and refuses folders,
 * links and devices with the matching reason. The refusal cases go through refusal_of, which turns
 * an attempt to open into a value that can be compared, while the append test keeps its streams
 * and closes them itself. Tests that need files make them in a TempDir of their own.
 */
#include "platform/open_file.h"

#include <cstdio>
#include <string>

#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/stat.h>
#endif

#include "test_support.h"

namespace korvalin::open_file_test {
namespace {

namespace fs = std::filesystem;
using testing::read_text;
using testing::TempDir;
using testing::write_text;

// Gives nullopt when the open succeeds, closing the stream at once so that no case leaks it. A
// refusal must also carry a text, which is checked here for every caller.
std::optional<OpenRefusal> refusal_of(const fs::path& path, FileUse use) {
    auto opened = open_regular_file(path, use);
    if (opened) {
        std::fclose(*opened);
        return std::nullopt;
    }
    EXPECT_FALSE(opened.error().text.empty());
    return opened.error().refusal;
}

TEST(OpenRegularFile, AppendsToARegularFileAndCreatesAMissingOne) {
    TempDir dir;
    const fs::path file = dir.path() / "a.csv";
    EXPECT_EQ(refusal_of(file, FileUse::Read), OpenRefusal::Missing);
    // The first pass creates the file and the second finds it there, so the two append modes
    // together leave two lines.
    for (const FileUse use : {FileUse::Append, FileUse::ReadAndAppend}) {
        auto opened = open_regular_file(file, use);
        ASSERT_TRUE(opened);
        std::fseek(*opened, 0, SEEK_SET);  // appends go to the end all the same
        std::fputs("line\n", *opened);
        std::fclose(*opened);
    }
    EXPECT_EQ(read_text(file), "line\nline\n");
    auto read = open_regular_file(file, FileUse::Read);
    ASSERT_TRUE(read);
    // The fifth byte stays zero and ends the string after the four bytes read.
    char first[5] = {};
    EXPECT_EQ(std::fread(first, 1, 4, *read), 4u);
    std::fclose(*read);
    EXPECT_EQ(std::string(first), "line");
}

TEST(OpenRegularFile, AFolderIsRefused) {
    TempDir dir;
    for (const FileUse use : {FileUse::Read, FileUse::Append, FileUse::ReadAndAppend}) {
        EXPECT_EQ(refusal_of(dir.path(), use), OpenRefusal::NotRegular);
    }
}

TEST(OpenRegularFile, ALinkIsNeverFollowed) {
    if (!testing::symlinks_supported()) GTEST_SKIP() << "no symbolic links here";
    TempDir dir;
    write_text(dir.path() / "target", "kept\n");
    fs::create_symlink(dir.path() / "target", dir.path() / "link");
    fs::create_symlink(dir.path() / "missing", dir.path() / "dangling");
    for (const FileUse use : {FileUse::Read, FileUse::Append, FileUse::ReadAndAppend}) {
        EXPECT_EQ(refusal_of(dir.path() / "link", use), OpenRefusal::Link);
        EXPECT_EQ(refusal_of(dir.path() / "dangling", use), OpenRefusal::Link);
    }
    EXPECT_EQ(read_text(dir.path() / "target"), "kept\n");
    // An append that followed the dangling link would have created its target.
    EXPECT_FALSE(fs::exists(dir.path() / "missing"));
}

#ifdef _WIN32
TEST(OpenRegularFile, ADeviceNameIsRefused) {
    for (const FileUse use : {FileUse::Read, FileUse::Append}) {
        EXPECT_EQ(refusal_of("NUL", use), OpenRefusal::NotRegular);
    }
}
#else
// Opened the ordinary way, a FIFO without its other end blocks for good.
TEST(OpenRegularFile, AFifoOrADeviceIsRefusedAtOnce) {
    TempDir dir;
    const fs::path fifo = dir.path() / "fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    for (const FileUse use : {FileUse::Read, FileUse::Append, FileUse::ReadAndAppend}) {
        EXPECT_EQ(refusal_of(fifo, use), OpenRefusal::NotRegular);
        // This device has no other end to wait for, so it tests refusal by kind alone.
        EXPECT_EQ(refusal_of("/dev/zero", use), OpenRefusal::NotRegular);
    }
}
#endif

}  // namespace
}  // namespace korvalin::open_file_test
