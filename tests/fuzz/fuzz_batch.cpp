// The caller's batch dialect: a line expanded, then parsed, and a host command's text
// for the shell with the values of its variables marked as data.
#include <stdlib.h>

#include <string>

#include "caller/batch_runner.h"
#include "caller/batch_text.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::quiet_stdout();
    // Both variables are set, replacing inherited values, so that the seeds naming them expand to
    // the same text on every run.
    setenv("WORK", "C:\\WORK", 1);
    setenv("RKAN_ENV", "-K8", 1);
    fuzz::write_seeds({
        "@ECHO OFF",
        "IF NOT ERRORLEVEL 77 GOTO LIST",
        "IF ERRORLEVEL 55 CAP %WORK%\\$$RKAN$$.CAP >NUL",
        "SET RKAN_ENV=%RKAN_ENV% -Q",
        ":LIST",
        "C:",
        "CD \\WORK",
        "DEL %WORK%\\K8TEMP.BAT>nul",
        "K8",
        "%%%UNSET%%%%",
        "REM %",
        "if errorlevel",
        "D:\\BIN\\RUN.BAT a b",
        "%WORK%$$RKAN$$ \"a %RKAN_ENV% b\" '%WORK%' \\%WORK% 2>%WORK%\\ERR",
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string line = fuzz::text_of(data, size);
    const std::string expanded = expand_variables(line);
    const BatchLine parsed = parse_batch_line(expanded);
    // Holds only while BATCH_NOTHING and BATCH_UNKNOWN are the lowest and highest verbs.
    if (parsed.verb < BATCH_NOTHING || parsed.verb > BATCH_UNKNOWN) std::abort();
    // The unexpanded line, percent signs and all, must parse without a crash too; its result is
    // dropped.
    parse_batch_line(line);
    const ExpandedLine marked = expand_line(line);
    // One mark for each byte of text: "CD C:\WORK" needs 10.
    if (marked.text != expanded || marked.data.size() != marked.text.size()) std::abort();
    // The check above makes parsed fit marked, as both come from the same expanded text.
    if (parsed.verb == BATCH_RUN) host_command_text(marked, parsed);
    return 0;
}
