// dxfbench generate OUT [MB] [--lf]   writes a land-registry-like DXF file
// dxfbench repair IN OUT               repairs one file as zemvista-cli does: output streamed
// dxfbench repair-in-memory IN OUT     the same into one string, as the download routine does
// dxfbench run FILE [ROUNDS]           times cp and the repair of FILE as child processes,
//                                      alternating, and prints wall time, MB/s and peak memory
#include "dxfgenerator.h"
#include "dxfrepairer.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

namespace {

// Both the full fwrite and fclose must succeed, since fclose flushes the buffered bytes and can
// fail on its own.
bool writeFile(const char *path, const std::string &bytes)
{
    FILE *file = std::fopen(path, "wb");
    if (!file)
        return false;
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    return std::fclose(file) == 0 && ok;
}

struct Measurement
{
    double seconds = 0;
    // ru_maxrss is counted in KiB on Linux.
    long peakKiB = 0;
};

// Runs a command as a child process; wall time from fork to exit, peak resident memory of
// the child from the kernel.
Measurement runChild(const std::vector<std::string> &command)
{
    // The pointers point into `command`'s strings and stay valid while it lives; execvp does not
    // write through them.
    std::vector<char *> argv;
    for (const std::string &word : command) argv.push_back(const_cast<char *>(word.c_str()));
    argv.push_back(nullptr);
    // The clock starts before fork, so the time includes fork and exec as well.
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
        execvp(argv[0], argv.data());
        // If exec fails, _exit leaves without flushing stdio buffers copied from the parent; the
        // parent then sees 127 and stops.
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    // wait4 reports the rusage of this one child only, so the peak is the child's own, not that of
    // earlier children.
    wait4(pid, &status, 0, &usage);
    const auto end = std::chrono::steady_clock::now();
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "dxfbench: %s failed\n", command[0].c_str());
        std::exit(1);
    }
    return {std::chrono::duration<double>(end - start).count(), usage.ru_maxrss};
}

// Takes a copy and sorts it. An even count gives the upper of the two middle values: 4 values give
// index 2. The vector must not be empty; run() always passes at least one value.
double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

int generate(int argc, char **argv)
{
    DxfGeneratorOptions options;
    // "--lf" switches to LF endings, and any other argument is megabytes, so "2.5" gives 2,500,000
    // bytes. The last size given wins, and text that is not a number gives 0.
    for (int i = 3; i < argc; ++i) {
        if (std::strcmp(argv[i], "--lf") == 0)
            options.crlf = false;
        else
            options.targetBytes = static_cast<std::size_t>(std::atof(argv[i]) * 1e6);
    }
    const std::string bytes = generateLandRegistryDxf(options);
    if (!writeFile(argv[2], bytes)) {
        std::perror(argv[2]);
        return 1;
    }
    return 0;
}

double secondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void report(const char *what, double repairSeconds, double totalSeconds,
            const DxfRepairResult &result)
{
    // Silent unless DXFBENCH_VERBOSE is set, so timed children add no output.
    if (std::getenv("DXFBENCH_VERBOSE"))
        std::fprintf(stderr, "%s: repair %.3f s of %.3f s, nanFixed %lld, coordsTransformed %lld\n",
                     what, repairSeconds, totalSeconds, static_cast<long long>(result.nanFixed),
                     static_cast<long long>(result.coordsTransformed));
}

// The file's bytes, mapped: the input costs no copy, as a download body already in memory.
std::optional<std::string_view> mapFile(const char *path)
{
    const int input = open(path, O_RDONLY);
    struct stat info
    {
    };
    if (input < 0 || fstat(input, &info) != 0)
        return std::nullopt;
    const auto size = static_cast<std::size_t>(info.st_size);
    // mmap refuses a length of 0, so an empty file becomes an empty view with no mapping. The
    // mapping outlives the closed descriptor and stays until the process exits.
    void *mapped = size == 0 ? nullptr : mmap(nullptr, size, PROT_READ, MAP_PRIVATE, input, 0);
    close(input);
    if (mapped == MAP_FAILED)
        return std::nullopt;
    return std::string_view(static_cast<const char *>(mapped), size);
}

bool writeAll(int output, std::string_view bytes)
{
    // write may take only part of the buffer, so the loop writes the rest. Any error, or 0 bytes
    // written, fails the whole write.
    while (!bytes.empty()) {
        const ssize_t n = write(output, bytes.data(), bytes.size());
        if (n <= 0)
            return false;
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

// File to file as zemvista-cli does it: the output streamed to the file in pieces.
int repairStreaming(const char *in, const char *out)
{
    const auto start = std::chrono::steady_clock::now();
    const std::optional<std::string_view> bytes = mapFile(in);
    if (!bytes) {
        std::perror(in);
        return 1;
    }
    const int output = open(out, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (output < 0) {
        std::perror(out);
        return 1;
    }
    bool written = true;
    const DxfRepairResult result = DxfRepairer::repair(
        *bytes, [&](std::string_view piece) { written = written && writeAll(output, piece); });
    if (!written || close(output) != 0) {
        std::perror(out);
        return 1;
    }
    // Repair and writing interleave here, so they cannot be timed apart and the total is passed
    // for both.
    report("streaming", secondsSince(start), secondsSince(start), result);
    return 0;
}

// As the download routine does it: the repaired file as one string, then saved.
int repairInMemory(const char *in, const char *out)
{
    const auto start = std::chrono::steady_clock::now();
    const std::optional<std::string_view> bytes = mapFile(in);
    if (!bytes) {
        std::perror(in);
        return 1;
    }
    // The repair time starts after mapping, so it leaves out opening the file; the total also
    // covers writing it.
    const auto repairStart = std::chrono::steady_clock::now();
    const DxfRepairResult result = DxfRepairer::repair(*bytes);
    const double repairSeconds = secondsSince(repairStart);
    if (!writeFile(out, result.bytes)) {
        std::perror(out);
        return 1;
    }
    report("in memory", repairSeconds, secondsSince(start), result);
    return 0;
}

double cpuSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    // Counts the CPU time of all the process's threads, not wall time.
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

// The least CPU time of `rounds` repairs of the mapped file: the repair's own work, without
// the file system and the first touch of fresh memory.
double repairCpuSeconds(const char *file, int rounds)
{
    const int input = open(file, O_RDONLY);
    struct stat info
    {
    };
    if (input < 0 || fstat(input, &info) != 0 || info.st_size == 0)
        return 0;
    const auto size = static_cast<std::size_t>(info.st_size);
    // MAP_POPULATE reads every page in before the rounds, so no round pays for loading the input.
    void *mapped = mmap(nullptr, size, PROT_READ, MAP_PRIVATE | MAP_POPULATE, input, 0);
    close(input);
    if (mapped == MAP_FAILED)
        return 0;
    // Starts above any real time, so the first round always replaces it.
    double best = 1e300;
    for (int round = 0; round < rounds; ++round) {
        const double start = cpuSeconds();
        std::size_t written = 0;
        const DxfRepairResult result =
            DxfRepairer::repair(std::string_view(static_cast<const char *>(mapped), size),
                                [&](std::string_view piece) { written += piece.size(); });
        best = std::min(best, cpuSeconds() - start);
        // A repair that produced no output stops the run instead of reporting a time.
        if (written == 0 || result.nanFixed < 0)
            std::abort();
    }
    munmap(mapped, size);
    return best;
}

int run(const char *self, const char *file, int rounds)
{
    // Only the size: the children must not inherit a copy of the file in their peak memory.
    struct stat info
    {
    };
    if (stat(file, &info) != 0) {
        std::perror(file);
        return 1;
    }
    const double megabytes = static_cast<double>(info.st_size) / 1e6;
    const std::string copyTarget = std::string(file) + ".cp";
    const std::string repairTarget = std::string(file) + ".repaired";

    struct Contender
    {
        const char *label;
        std::vector<std::string> command;
        std::vector<double> times;
        long peakKiB = 0;
    };
    // cp comes first: its median is the baseline that each "x cp" column divides by.
    std::vector<Contender> contenders = {
        {"cp", {"cp", file, copyTarget}, {}},
        {"repair, streamed", {self, "repair", file, repairTarget}, {}},
        {"repair, in memory", {self, "repair-in-memory", file, repairTarget}, {}},
    };
    // Runs rounds + 1 passes and drops pass 0. Within each pass the three contenders take turns,
    // so a slow stretch of the machine falls on all of them alike.
    for (int round = 0; round <= rounds; ++round) {
        for (Contender &contender : contenders) {
            const Measurement measurement = runChild(contender.command);
            if (round == 0)
                continue;  // warm-up: page cache and the first write of each target
            contender.times.push_back(measurement.seconds);
            contender.peakKiB = std::max(contender.peakKiB, measurement.peakKiB);
        }
    }
    // The size in MiB, to compare with peaks in KiB / 1024: 100 MB is about 95.4 MiB.
    const double fileMiB = megabytes * 1e6 / 1024 / 1024;
    const double copyTime = median(contenders.front().times);
    std::printf("file: %s, %.1f MB; median wall time of %d rounds, largest peak memory\n", file,
                megabytes, rounds);
    for (const Contender &contender : contenders) {
        const double time = median(contender.times);
        std::printf("%-18s %7.3f s %8.1f MB/s %6.2f x cp   peak %7.1f MiB %5.2f x file\n",
                    contender.label, time, megabytes / time, time / copyTime,
                    contender.peakKiB / 1024.0, contender.peakKiB / 1024.0 / fileMiB);
    }
    // Measured in this process after all the children have finished, so it does not disturb their
    // timings.
    const double cpu = repairCpuSeconds(file, rounds);
    std::printf(
        "%-18s %7.3f s %8.1f MB/s   (CPU time of the repair alone, least of %d, in "
        "process, input mapped, output discarded)\n",
        "repair, CPU only", cpu, megabytes / cpu, rounds);
    // Both repairs wrote the same .repaired file, so one removal clears it.
    std::remove(copyTarget.c_str());
    std::remove(repairTarget.c_str());
    return 0;
}

}  // namespace

int main(int argc, char **argv)
{
    if (argc >= 3 && std::strcmp(argv[1], "generate") == 0)
        return generate(argc, argv);
    if (argc == 4 && std::strcmp(argv[1], "repair") == 0)
        return repairStreaming(argv[2], argv[3]);
    if (argc == 4 && std::strcmp(argv[1], "repair-in-memory") == 0)
        return repairInMemory(argv[2], argv[3]);
    if ((argc == 3 || argc == 4) && std::strcmp(argv[1], "run") == 0) {
        char self[4096];
        // readlink writes no terminating NUL, so one byte is kept free for it. The resolved path
        // lets the children run this same binary however it was started.
        const ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
        if (length <= 0)
            return 1;
        self[length] = '\0';
        // Rounds default to 5; 0, a negative count or a non-number becomes 1.
        return run(self, argv[2], argc == 4 ? std::max(1, std::atoi(argv[3])) : 5);
    }
    std::fprintf(stderr,
                 "usage: dxfbench generate OUT [MB] [--lf]\n"
                 "       dxfbench repair IN OUT\n"
                 "       dxfbench repair-in-memory IN OUT\n"
                 "       dxfbench run FILE [ROUNDS]\n");
    return 2;
}
