// Runs a fuzz target's entry function on every file of its seed folder, in
// name order, each from a buffer of exactly its size (so that the sanitizers
// see any read past the end). A check that fails inside the target aborts
// the test, as it would stop the fuzzer. An empty or missing folder fails:
// every target has seeds.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);
// Defined by the targets that prepare something once.
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) __attribute__((weak));

TEST(FuzzSeeds, SVX_FUZZ_TARGET)
{
    if (LLVMFuzzerInitialize) {
        int argc = 0;
        char** argv = nullptr;
        LLVMFuzzerInitialize(&argc, &argv);
    }
    std::vector<std::filesystem::path> seeds;
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(SVX_SEED_DIR, ec))
        if (e.is_regular_file())
            seeds.push_back(e.path());
    ASSERT_FALSE(ec) << SVX_SEED_DIR << ": " << ec.message();
    ASSERT_FALSE(seeds.empty()) << "no seeds in " << SVX_SEED_DIR;
    std::sort(seeds.begin(), seeds.end());
    for (const auto& path : seeds) {
        std::ifstream in(path, std::ios::binary);
        const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        ASSERT_TRUE(in.eof() || in.good()) << path;
        std::fprintf(stderr, "seed %s (%zu bytes)\n", path.filename().c_str(), bytes.size());
        std::unique_ptr<uint8_t[]> exact(new uint8_t[bytes.size() ? bytes.size() : 1]);
        std::copy(bytes.begin(), bytes.end(), exact.get());
        EXPECT_EQ(LLVMFuzzerTestOneInput(exact.get(), bytes.size()), 0) << path;
    }
}
