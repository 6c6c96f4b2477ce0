// moc without the compiler's own include folders, its outputs kept and reused
// while the files it read are unchanged (see cmake/BrevantMoc.cmake).
//
// One process per run: a shell script doing the same forked some twenty
// programs for every header, which cost more than moc itself on a build whose
// moc outputs all came from the cache.
//
// It reads its settings from the file beside it (its own path and ".conf"):
//   moc <path>                   the real moc
//   source <path>, build <path>  the source root and the build folder
//   build-in-source <path>       the build folder relative to the source root
//   drop <argument>              an argument left out (any number of these)
//
// An entry of the cache is a folder named by the SHA-256 of: a header line,
// moc's size and time, the arguments, the input's and the --include files'
// contents. It holds "cpp", "d", "json" (with --output-json) and "deps": one
// line for each file moc read, "<size>:<time> <path>" for the files under
// /usr and "<sha256>  <path>" for the others, those first. Paths below the
// source root and the build folder are written as tokens, so that clones at
// other paths share the entries.

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace {

namespace fs = std::filesystem;

// SHA-256 (FIPS 180-4), enough for cache keys and file signatures.
class Sha256
{
public:
    void add(std::string_view data)
    {
        for (const char c : data) {
            m_block[m_used++] = static_cast<std::uint8_t>(c);
            if (m_used == 64) {
                compress();
                m_used = 0;
            }
        }
        m_length += data.size();
    }

    std::string hex()
    {
        const std::uint64_t bits = m_length * 8;
        add(std::string_view("\x80", 1));
        while (m_used != 56)
            add(std::string_view("\0", 1));
        for (int i = 7; i >= 0; --i) {
            m_block[m_used++] = static_cast<std::uint8_t>(bits >> (8 * i));
        }
        compress();
        static constexpr char kDigits[] = "0123456789abcdef";
        std::string text;
        for (const std::uint32_t word : m_state)
            for (int shift = 28; shift >= 0; shift -= 4)
                text += kDigits[(word >> shift) & 0xf];
        return text;
    }

private:
    static std::uint32_t rotate(std::uint32_t value, int by) { return (value >> by) | (value << (32 - by)); }

    void compress()
    {
        static constexpr std::array<std::uint32_t, 64> kRounds = {
            0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
            0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
            0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
            0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
            0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
            0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
            0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
            0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2};
        std::array<std::uint32_t, 64> w{};
        for (int i = 0; i < 16; ++i)
            w[i] = std::uint32_t(m_block[4 * i]) << 24 | std::uint32_t(m_block[4 * i + 1]) << 16 |
                   std::uint32_t(m_block[4 * i + 2]) << 8 | std::uint32_t(m_block[4 * i + 3]);
        for (int i = 16; i < 64; ++i) {
            const std::uint32_t s0 = rotate(w[i - 15], 7) ^ rotate(w[i - 15], 18) ^ (w[i - 15] >> 3);
            const std::uint32_t s1 = rotate(w[i - 2], 17) ^ rotate(w[i - 2], 19) ^ (w[i - 2] >> 10);
            w[i] = w[i - 16] + s0 + w[i - 7] + s1;
        }
        auto [a, b, c, d, e, f, g, h] = m_state;
        for (int i = 0; i < 64; ++i) {
            const std::uint32_t s1 = rotate(e, 6) ^ rotate(e, 11) ^ rotate(e, 25);
            const std::uint32_t choice = (e & f) ^ (~e & g);
            const std::uint32_t t1 = h + s1 + choice + kRounds[i] + w[i];
            const std::uint32_t s0 = rotate(a, 2) ^ rotate(a, 13) ^ rotate(a, 22);
            const std::uint32_t majority = (a & b) ^ (a & c) ^ (b & c);
            const std::uint32_t t2 = s0 + majority;
            h = g;
            g = f;
            f = e;
            e = d + t1;
            d = c;
            c = b;
            b = a;
            a = t1 + t2;
        }
        const std::array<std::uint32_t, 8> added = {a, b, c, d, e, f, g, h};
        for (int i = 0; i < 8; ++i)
            m_state[i] += added[i];
    }

    std::array<std::uint32_t, 8> m_state = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                                            0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};
    std::array<std::uint8_t, 64> m_block{};
    std::size_t m_used = 0;
    std::uint64_t m_length = 0;
};

std::optional<std::string> readFile(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream text;
    text << in.rdbuf();
    if (in.bad()) return std::nullopt;
    return std::move(text).str();
}

bool writeFile(const std::string &path, std::string_view text)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(text.data(), std::streamsize(text.size()));
    out.close();
    return bool(out);
}

void replaceAll(std::string &text, std::string_view from, std::string_view to)
{
    if (from.empty()) return;
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
}

std::vector<std::string> lines(std::string_view text)
{
    std::vector<std::string> result;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        result.emplace_back(text.substr(0, end));
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    }
    return result;
}

struct Settings
{
    std::string moc;
    std::string source;
    std::string build;
    std::string buildInSource;
    std::vector<std::string> dropped;

    static constexpr std::string_view kSourceToken = "{brevant-source-root}";
    static constexpr std::string_view kBuildToken = "{brevant-build-root}";

    // The longer of the two folders first: the build folder usually lies in the source root.
    std::string toTokens(std::string text) const
    {
        if (build.size() > source.size()) {
            replaceAll(text, build, kBuildToken);
            replaceAll(text, source, kSourceToken);
        } else {
            replaceAll(text, source, kSourceToken);
            replaceAll(text, build, kBuildToken);
        }
        return text;
    }
    std::string fromTokens(std::string text) const
    {
        replaceAll(text, kBuildToken, build);
        replaceAll(text, kSourceToken, source);
        return text;
    }
};

std::optional<Settings> readSettings()
{
    std::error_code error;
    const fs::path self = fs::read_symlink("/proc/self/exe", error);
    if (error) return std::nullopt;
    const std::optional<std::string> text = readFile(self.string() + ".conf");
    if (!text) return std::nullopt;
    Settings settings;
    for (const std::string &line : lines(*text)) {
        const std::size_t space = line.find(' ');
        if (space == std::string::npos) continue;
        const std::string key = line.substr(0, space);
        std::string value = line.substr(space + 1);
        if (key == "moc") settings.moc = std::move(value);
        else if (key == "source") settings.source = std::move(value);
        else if (key == "build") settings.build = std::move(value);
        else if (key == "build-in-source") settings.buildInSource = std::move(value);
        else if (key == "drop") settings.dropped.push_back(std::move(value));
    }
    if (settings.moc.empty()) return std::nullopt;
    return settings;
}

[[noreturn]] void execMoc(const std::string &moc, const std::vector<std::string> &arguments)
{
    std::vector<char *> argv;
    argv.push_back(const_cast<char *>(moc.c_str()));
    for (const std::string &argument : arguments)
        argv.push_back(const_cast<char *>(argument.c_str()));
    argv.push_back(nullptr);
    execv(moc.c_str(), argv.data());
    std::fprintf(stderr, "lean-moc: cannot run %s: %s\n", moc.c_str(), std::strerror(errno));
    std::_Exit(127);
}

// Runs moc and waits; its exit status (128 + the signal when killed).
int runMoc(const std::string &moc, const std::vector<std::string> &arguments)
{
    const pid_t child = fork();
    if (child < 0) return 127;
    if (child == 0) execMoc(moc, arguments);
    int status = 0;
    while (waitpid(child, &status, 0) < 0)
        if (errno != EINTR) return 127;
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    return 128 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
}

// The files' lines of an entry's "deps" as they stand now, paths as tokens;
// nothing when a file cannot be read.
std::optional<std::string> signatures(const Settings &settings, const std::vector<std::string> &paths)
{
    std::string system, own;
    for (const std::string &path : paths) {
        if (path.starts_with("/usr/")) {
            struct stat info;
            if (stat(path.c_str(), &info) != 0) return std::nullopt;
            system += std::to_string(info.st_size) + ':' + std::to_string(info.st_mtim.tv_sec) + ' ' + path + '\n';
        } else {
            const std::optional<std::string> contents = readFile(path);
            if (!contents) return std::nullopt;
            Sha256 hash;
            hash.add(*contents);
            own += hash.hex() + "  " + path + '\n';
        }
    }
    return settings.toTokens(system + own);
}

void log(const char *outcome)
{
    const char *path = std::getenv("BREVANT_MOC_STATSLOG");
    if (!path || !*path) return;
    if (FILE *file = std::fopen(path, "a")) {
        std::fprintf(file, "%s\n", outcome);
        std::fclose(file);
    }
}

struct Run
{
    std::vector<std::string> arguments;
    std::string output;
    std::string input;
    std::vector<std::string> includes;
    bool depFile = false;
    bool json = false;
};

Run readArguments(const Settings &settings, int argc, char **argv)
{
    Run run;
    std::string previous;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        bool dropped = false;
        for (const std::string &drop : settings.dropped)
            dropped = dropped || argument == drop;
        if (dropped) continue;
        if (previous == "-o") run.output = argument;
        else if (previous == "--include") run.includes.push_back(argument);
        if (argument == "--output-dep-file") run.depFile = true;
        if (argument == "--output-json") run.json = true;
        previous = argument;
        run.input = argument;
        run.arguments.push_back(argument);
    }
    return run;
}

std::optional<std::string> cacheKey(const Settings &settings, const Run &run)
{
    struct stat mocInfo;
    if (stat(settings.moc.c_str(), &mocInfo) != 0) return std::nullopt;
    std::string stated = "brevant-moc 2 " + settings.buildInSource + '\n' + std::to_string(mocInfo.st_size) + ':' +
                         std::to_string(mocInfo.st_mtim.tv_sec) + '\n';
    // AUTOMOC writes a header's output to a folder named by a hash of the
    // header's folder, and hashes the absolute path of a header outside the
    // project's source folder (the fuzz targets' project reads the client's
    // sources from the repository's root): the output is keyed without that
    // folder, which the input's path already settles.
    std::string arguments;
    for (const std::string &argument : run.arguments) {
        const fs::path path = argument;
        arguments += (argument == run.output ? (path.parent_path().parent_path() / path.filename()).string() : argument);
        arguments += '\n';
    }
    Sha256 hash;
    hash.add(stated);
    hash.add(settings.toTokens(arguments));
    std::vector<std::string> read = {run.input};
    for (const std::string &include : run.includes)
        if (!include.empty()) read.push_back(include);
    for (const std::string &path : read) {
        const std::optional<std::string> contents = readFile(path);
        if (!contents) return std::nullopt;
        hash.add(*contents);
    }
    return hash.hex();
}

// Writes the entry's outputs where this run's go; whether the entry served.
bool serve(const Settings &settings, const Run &run, const fs::path &entry)
{
    const std::optional<std::string> deps = readFile((entry / "deps").string());
    if (!deps) return false;
    std::vector<std::string> paths;
    for (const std::string &line : lines(settings.fromTokens(*deps))) {
        std::size_t at = line.find(' ');
        if (at == std::string::npos) at = line.size();
        while (at < line.size() && line[at] == ' ')
            ++at;
        paths.push_back(line.substr(at));
    }
    if (signatures(settings, paths) != *deps) return false;
    const std::optional<std::string> cpp = readFile((entry / "cpp").string());
    const std::optional<std::string> d = readFile((entry / "d").string());
    const std::optional<std::string> json = run.json ? readFile((entry / "json").string()) : std::string();
    if (!cpp || !d || !json) return false;
    // The dependency file's rule names this run's output, whichever folder the entry's had.
    std::string rule = settings.fromTokens(*d);
    const std::size_t colon = rule.find(": ");
    if (colon == std::string::npos) return false;
    rule.replace(0, colon, run.output);
    return writeFile(run.output, settings.fromTokens(*cpp)) &&
           (!run.json || writeFile(run.output + ".json", settings.fromTokens(*json))) &&
           writeFile(run.output + ".d", rule);
}

// Keeps this run's outputs as the entry, unless a path has a space (the
// dependency file escapes it) or any step fails.
void store(const Settings &settings, const Run &run, const fs::path &cache, const fs::path &entry)
{
    const std::optional<std::string> d = readFile(run.output + ".d");
    const std::optional<std::string> cpp = readFile(run.output);
    const std::optional<std::string> json = run.json ? readFile(run.output + ".json") : std::string();
    if (!d || !cpp || !json) return;
    // As sed -e '1s/^[^:]*: *//' -e 's/ *\\$//' -e 's/^ *//' -e '/^$/d' would.
    std::vector<std::string> paths;
    bool first = true;
    for (std::string line : lines(*d)) {
        if (first) {
            if (const std::size_t colon = line.find(':'); colon != std::string::npos) {
                const std::size_t path = line.find_first_not_of(' ', colon + 1);
                line.erase(0, path == std::string::npos ? line.size() : path);
            }
            first = false;
        }
        if (line.ends_with('\\')) {
            line.pop_back();
            while (line.ends_with(' '))
                line.pop_back();
        }
        line.erase(0, std::min(line.find_first_not_of(' '), line.size()));
        if (line.empty()) continue;
        if (line.find('\\') != std::string::npos) return;
        paths.push_back(line);
    }
    const std::optional<std::string> deps = signatures(settings, paths);
    if (!deps) return;

    std::string scratch = (cache / ".new.XXXXXX").string();
    if (!mkdtemp(scratch.data())) return;
    const fs::path folder = scratch;
    std::error_code error;
    const bool written = writeFile((folder / "deps").string(), *deps) &&
                         writeFile((folder / "cpp").string(), settings.toTokens(*cpp)) &&
                         (!run.json || writeFile((folder / "json").string(), settings.toTokens(*json))) &&
                         writeFile((folder / "d").string(), settings.toTokens(*d));
    if (written) {
        fs::remove_all(entry, error);
        fs::rename(folder, entry, error);
    }
    fs::remove_all(folder, error);
}

// Now and then, the entries no build used for 30 days go.
void dropOldEntries(const fs::path &cache)
{
    using namespace std::chrono;
    std::error_code error;
    const auto now = fs::file_time_type::clock::now();
    for (fs::directory_iterator it(cache, error), end; !error && it != end; it.increment(error)) {
        std::error_code timeError;
        const auto time = it->last_write_time(timeError);
        if (!timeError && now - time > hours(24 * 31)) {
            std::error_code removeError;
            fs::remove_all(it->path(), removeError);
        }
    }
}

fs::path cacheFolder()
{
    if (const char *dir = std::getenv("BREVANT_MOC_CACHE_DIR"); dir && *dir) return dir;
    if (const char *dir = std::getenv("XDG_CACHE_HOME"); dir && *dir) return fs::path(dir) / "brevant-moc";
    const char *home = std::getenv("HOME");
    return fs::path(home && *home ? home : "/nonexistent") / ".cache" / "brevant-moc";
}

} // namespace

int main(int argc, char **argv)
{
    const std::optional<Settings> settings = readSettings();
    if (!settings) {
        std::fprintf(stderr, "lean-moc: no settings beside the program\n");
        return 127;
    }
    const Run run = readArguments(*settings, argc, argv);
    const char *enabled = std::getenv("BREVANT_MOC_CACHE");
    const fs::path cache = cacheFolder();
    std::error_code error;
    // Only the runs AUTOMOC makes: an output, its dependency file, the input last.
    const bool cached = !(enabled && std::string_view(enabled) == "0") && !run.output.empty() && run.depFile &&
                        run.input != run.output && fs::is_regular_file(run.input, error);
    if (cached) fs::create_directories(cache, error);
    if (!cached || !fs::is_directory(cache, error)) execMoc(settings->moc, run.arguments);
    const std::optional<std::string> key = cacheKey(*settings, run);
    if (!key) execMoc(settings->moc, run.arguments);
    const fs::path entry = cache / *key;
    if (serve(*settings, run, entry)) {
        fs::last_write_time(entry, fs::file_time_type::clock::now(), error);
        log("hit");
        return 0;
    }
    log("miss");
    if (const int status = runMoc(settings->moc, run.arguments); status != 0) return status;
    store(*settings, run, cache, entry);
    if (key->starts_with("00")) dropOldEntries(cache);
    return 0;
}
