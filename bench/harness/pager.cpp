// The pager: a large document paged to its end, a key at every "Press any key to continue",
// on the same pseudo-terminal as `less` paging the same file; time and CPU of each.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "drive.h"
#include "measurements.h"
#include "proc_stats.h"

namespace bench {
namespace {

// Times how long the program, an optional baseline and `less` take to page one generated document,
// and prints a row for each. measure_pager builds the text once, so the runs page the same bytes,
// laid out as TANGORYL.DOC in a RunFolder. page_program and page_less share a cycle on a
// PtyProcess: find the prompt past the last noted output position, count a page, note the new
// position, type a space.
constexpr std::string_view MENU_PROMPT = "[1-4,Q] ";
// The prompt `less` is given, so that its pages can be told apart on the line.
constexpr std::string_view LESS_PROMPT = "NEXTPAGE";

// Lines of 20 to 100 printable characters, some wrapping on the screen, `bytes` in all.
std::string document_of(std::size_t bytes) {
    std::string text;
    text.reserve(bytes);
    const std::string words =
        "The caller reads the instructions of the game one page at a time, and a key stops "
        "them at once. ";
    for (std::size_t line = 0; text.size() < bytes; ++line) {
        const std::size_t length = 20 + (line * 37) % 81;
        std::string row = std::to_string(line) + ": ";
        while (row.size() < length) {
            row += words;
        }
        row.resize(length);
        text += row;
        text += '\n';
    }
    // The loop may run past `bytes`; the cut makes the size exact and can leave the last line
    // without its newline.
    text.resize(bytes);
    return text;
}

// `ok` stays false until the document has been paged to its end and the figures read. page_less
// leaves `writes` at 0, and the table prints a dash there.
struct Paged {
    bool ok = false;
    double seconds = 0;
    double cpu_seconds = 0;
    long pages = 0;
    long long writes = 0;
};

// The program shows TANGORYL.DOC, a key at each prompt, until the menu is back.
Paged page_program(const Options& options, const std::string& program, const std::string& text,
                   std::string& why) {
    Options these = options;
    these.program = program;
    RunFolder folder(these);
    {
        std::ofstream out(std::filesystem::path(folder.path()) / "TANGORYL.DOC", std::ios::binary);
        out << text;
    }
    PtyProcess run(program_launch(these, folder, {"P2"}));
    Paged paged;
    if (!run.wait_for(START_PROMPT, WAIT_MS)) {
        why = "no start prompt";
        return paged;
    }
    run.type(" y");
    if (!run.wait_for(MENU_PROMPT, WAIT_MS)) {
        why = "no instructions menu";
        return paged;
    }
    // Waiting for 50 ms of silence lets the drawing of the menu finish before the first sample,
    // which keeps it out of the CPU and write counts.
    run.settle(50, WAIT_MS);
    const ProcessSample before = sample_process(run.pid());
    const auto start = Clock::now();
    // The menu prompt is already in the output; searching from here keeps that old copy from being
    // taken for the end.
    std::size_t from = run.output().size();
    run.type("1");
    for (;;) {
        // A key at a prompt brings the next page's prompt, or the menu after the last page.
        bool menu = false;
        while (run.output().find(ANY_KEY_PROMPT, from) == std::string::npos) {
            if (paged.pages > 0 && run.output().find(MENU_PROMPT, from) != std::string::npos) {
                menu = true;
                break;
            }
            // One new byte is enough to search again from `from`, so a prompt split between two
            // reads is still found. WAIT_MS limits each silence, not the whole page.
            if (!run.wait_for_bytes(run.output().size(), 1, WAIT_MS)) {
                why = "the run stopped after page " + std::to_string(paged.pages);
                return paged;
            }
        }
        if (menu) {
            break;
        }
        ++paged.pages;
        from = run.output().size();
        run.type(" ");
    }
    paged.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    // The run still waits at its menu, so /proc can be read, and the difference leaves out
    // start-up and exit.
    const ProcessSample after = sample_process(run.pid());
    if (!before.ok || !after.ok) {
        why = "no /proc figures for the run";
        paged.ok = false;
        return paged;
    }
    paged.ok = true;
    paged.cpu_seconds = static_cast<double>(after.cpu_ns - before.cpu_ns) / 1e9;
    paged.writes = after.write_calls - before.write_calls;
    return paged;
}

// `less` on the same document and the same kind of line, a space at each of its prompts until
// it leaves at the end.
Paged page_less(const RunFolder& folder, std::string& why) {
    Launch launch;
    // With -E less leaves by itself at the end of the document; -Ps sets its short prompt to the
    // marker searched for below.
    launch.argv = {"less", "-E", "-Ps" + std::string(LESS_PROMPT), "TANGORYL.DOC"};
    launch.directory = folder.path();
    // run_child sets these over inherited values, and "-" for LESSHISTFILE keeps less from writing
    // a history file.
    launch.environment = {{"LESS", ""}, {"LESSOPEN", ""}, {"LESSCLOSE", ""}, {"LESSHISTFILE", "-"}};
    Paged paged;
    const auto start = Clock::now();
    PtyProcess run(launch);
    std::size_t from = 0;
    for (;;) {
        if (!run.wait_for(LESS_PROMPT, WAIT_MS, from)) {
            // A missing prompt may be the normal end: wait_for gives up early on a closed line,
            // and exit code 0 confirms it. wait_exit also collects the usage read below.
            if (run.wait_exit(WAIT_MS) == 0) {
                break;
            }
            why = "less showed no prompt after page " + std::to_string(paged.pages);
            return paged;
        }
        ++paged.pages;
        from = run.output().size();
        run.type(" ");
    }
    paged.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    const rusage& used = run.usage();
    paged.cpu_seconds = static_cast<double>(used.ru_utime.tv_sec + used.ru_stime.tv_sec) +
                        static_cast<double>(used.ru_utime.tv_usec + used.ru_stime.tv_usec) / 1e6;
    paged.ok = true;
    return paged;
}

}  // namespace

// A failure of `less` only drops its row and the ratios, while one of the program or the baseline
// returns 1.
int measure_pager(const Options& options) {
    const int megabytes = options.number("mb", 64);
    const std::string text = document_of(static_cast<std::size_t>(megabytes) << 20);
    std::printf(
        "A document of %d MB (lines of 20 to 100 characters) as TANGORYL.DOC, paged to its end\n"
        "in remote mode P2 on a pseudo-terminal, a key at every \"Press any key to continue\";\n"
        "beside it `less -E` on the same file and the same kind of line, a space at each prompt.\n"
        "Time from the menu key (for less, from its start) to the last page; CPU of the run over\n"
        "the same span (for less, its whole run).\n",
        megabytes);
    std::string less_why;
    Paged less;
    {
        Options none = options;
        RunFolder folder(none);
        {
            std::ofstream out(std::filesystem::path(folder.path()) / "TANGORYL.DOC",
                              std::ios::binary);
            out << text;
        }
        less = page_less(folder, less_why);
    }
    std::vector<std::pair<std::string, Paged>> rows;
    std::string why;
    const Paged now = page_program(options, options.program, text, why);
    if (!now.ok) {
        std::printf("FAILED: %s\n", why.c_str());
        return 1;
    }
    rows.emplace_back("program", now);
    if (!options.baseline.empty()) {
        const Paged base = page_program(options, options.baseline, text, why);
        if (!base.ok) {
            std::printf("FAILED (baseline): %s\n", why.c_str());
            return 1;
        }
        rows.emplace_back("baseline", base);
    }
    if (less.ok) {
        rows.emplace_back("less", less);
    } else {
        std::printf("less: not measured (%s)\n", less_why.c_str());
    }
    std::printf("%-10s %10s %10s %14s %8s %10s %12s\n", "", "seconds", "CPU s", "CPU s per MB",
                "pages", "writes", "x less time");
    for (const auto& [name, p] : rows) {
        // The last column divides by the time of less: 3.00 s against 2.00 s prints 1.50.
        std::printf("%-10s %10s %10s %14s %8ld %10s %12s\n", name.c_str(),
                    fixed(p.seconds, 2).c_str(), fixed(p.cpu_seconds, 2).c_str(),
                    fixed(p.cpu_seconds / megabytes, 3).c_str(), p.pages,
                    name == "less" ? "-" : std::to_string(p.writes).c_str(),
                    less.ok ? fixed(p.seconds / less.seconds, 2).c_str() : "-");
    }
    return 0;
}

}  // namespace bench
