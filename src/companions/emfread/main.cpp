// tvremf: reads an enhanced metafile from standard input and writes it as
// SVG to standard output; exit code 0 on success.
//
// Tivaro4 starts it for every metafile picture it shows (output/emfcheck.h)
// after checking the file's record frame itself. The reading library trusts
// the counts inside each record, so this process checks every record once
// more with the library's own record check, and runs under a bound of CPU
// time and memory: a hostile picture ends this process, never the program.

#include <emf2svg.h>
#include <uemf_safe.h>

#include <sys/resource.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

constexpr std::size_t kMaxInput = 16 * 1024 * 1024;
constexpr rlim_t kCpuSeconds = 20;
constexpr rlim_t kMemoryBytes = rlim_t(2) * 1024 * 1024 * 1024;

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif
#else
constexpr bool kSanitized = false;
#endif

void Bound(int resource, rlim_t value)
{
    const rlimit limit{value, value};
    setrlimit(resource, &limit);
}

bool ReadAll(std::vector<char>& data)
{
    char block[65536];
    for (;;) {
        const ssize_t n = read(STDIN_FILENO, block, sizeof block);
        if (n == 0)
            return true;
        if (n < 0)
            return false;
        if (data.size() + std::size_t(n) > kMaxInput)
            return false;
        data.insert(data.end(), block, block + n);
    }
}

std::uint32_t U32(const char* p)
{
    std::uint32_t value;
    std::memcpy(&value, p, 4);
    return value; // the program runs on little-endian machines only, as the format
}

// Every record's frame lies inside the data (the caller checked it too) and
// its inner counts inside the record.
bool RecordsSafe(const std::vector<char>& data)
{
    std::size_t offset = 0;
    while (offset + 8 <= data.size()) {
        const std::uint32_t size = U32(data.data() + offset + 4);
        if (size < 8 || size % 4 != 0 || size > data.size() - offset)
            return false;
        if (!U_emf_record_safe(data.data() + offset))
            return false;
        offset += size;
    }
    return offset == data.size();
}

} // namespace

int main()
{
    Bound(RLIMIT_CPU, kCpuSeconds);
    // The sanitizers' shadow memory needs the address space unbounded; their
    // builds are the tests', which bound the time from outside.
    if (!kSanitized)
        Bound(RLIMIT_AS, kMemoryBytes);

    std::vector<char> data;
    if (!ReadAll(data) || data.empty() || !RecordsSafe(data))
        return 2;

    generatorOptions options{};
    options.nameSpace = const_cast<char*>("svg");
    options.svgDelimiter = true;
    options.emfplus = true;
    char* out = nullptr;
    std::size_t length = 0;
    const int ok = emf2svg(data.data(), data.size(), &out, &length, &options);
    if (!ok || !out || length == 0) {
        std::free(out);
        return 1;
    }
    std::size_t written = 0;
    while (written < length) {
        const ssize_t n = write(STDOUT_FILENO, out + written, length - written);
        if (n <= 0) {
            std::free(out);
            return 1;
        }
        written += std::size_t(n);
    }
    std::free(out);
    return 0;
}
