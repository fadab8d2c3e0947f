// mervak-host: loads the extension as the AIR runtime does, plays a virtual
// keypad through the virtual HID library, and runs a script of steps from a file
// or from standard input.
#include "host/HiddenDebugOutput.h"
#include "host/HostOutput.h"
#include "host/ScriptParser.h"
#include "host/ScriptRunner.h"
#include "host/VirtualHidLibrary.h"
#include "host/WorkerBarrier.h"
#include "standins/air/AirStandin.h"

#include <cstdio>
#include <fstream>
#include <iostream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// usage() prints the same four numbers in its text on exit status, so a change here has to be made
// there too.
enum ExitCode
{
    ExitOk = 0,
    ExitStepFailed = 1,
    ExitBadInput = 2,
    ExitCannotLoad = 3
};

// Holds what the command line asked for. The two library paths start from defaults given by build
// macros, so a run without options still has both.
struct Options
{
    std::string extension = MERVAK_HOST_DEFAULT_EXTENSION;
    std::string hid = MERVAK_HOST_DEFAULT_HID;
    bool json = false;
    bool hideDebugOutput = false;
    bool help = false;
    std::string script; // empty: standard input
};

std::string usage()
{
    return std::string(R"(Usage: mervak-host [OPTIONS] [SCRIPT]

Loads the MervakANE extension as the AIR runtime does, initializes its context,
and runs the steps of SCRIPT (a file, or standard input when SCRIPT is absent or
"-"). Every status event the extension sends is printed as it arrives. At the end
the host finalizes what the script left live and draws the keypad.

Options:
  --extension PATH   the extension library (default: )") +
           MERVAK_HOST_DEFAULT_EXTENSION + R"()
  --hid PATH         the HID library put into the process before the extension: the
                     virtual one (default: )" +
           MERVAK_HOST_DEFAULT_HID + R"()
                     or a real libpiehid.so.1, such as the one over hidapi for real
                     keypads, with which the virtual keypad steps fail
  --hid system       put nothing in: the extension opens whatever libpiehid.so.1 the
                     system has, and the virtual keypad steps fail
  --json             print each status event as one JSON object a line,
                     {"time":MS,"code":"...","level":"..."} (time in milliseconds since
                     the runtime stand-in started); everything else goes to standard error
  --hide-debug-output
                     drop the extension's debugger output (its log lines on standard
                     error, repeated by the LogEvent lines); the host's own messages
                     and the extension's other reports on standard error (such as a
                     log file it cannot write) still reach standard error
  --help             this text

A script file is read whole first: a bad line stops the host before anything
runs. From standard input the steps run as they are read; at a terminal a bad
line or a failed step is reported and the session goes on.

Exit status: 0 all steps done, 1 a step failed, 2 a bad script line or option,
3 a library could not be loaded.

)" + ScriptParser::stepHelp();
}

// Returns false with *error set at the first argument it cannot take; options may then be partly
// filled. --help does not end the loop, so "--help --nonsense" is still an error and main prints
// no help.
bool parseOptions(int argc, char** argv, Options* options, std::string* error)
{
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // Takes the argument after the current one and moves the loop's own i, captured by
        // reference, past it. For "--hid system", i goes from "--hid" to "system", and the loop
        // goes on behind that. The value is taken as it stands, even with a leading dash.
        auto value = [&](std::string* target) {
            if (i + 1 >= argc) {
                *error = arg + " needs a value";
                return false;
            }
            *target = argv[++i];
            return true;
        };
        if (arg == "--help" || arg == "-h") {
            options->help = true;
        } else if (arg == "--json") {
            options->json = true;
        } else if (arg == "--hide-debug-output") {
            options->hideDebugOutput = true;
        } else if (arg == "--extension") {
            if (!value(&options->extension))
                return false;
        } else if (arg == "--hid") {
            if (!value(&options->hid))
                return false;
        } else if (arg.size() > 1 && arg[0] == '-' && arg != "-") {
            *error = "unknown option " + arg;
            return false;
        } else if (options->script.empty()) {
            // A lone "-" passes the option check above and is stored here like a file name; main
            // later treats it as standard input.
            options->script = arg;
        } else {
            *error = "only one script can be run, got " + options->script + " and " + arg;
            return false;
        }
    }
    return true;
}

// Reads and parses a whole script file. Every bad line is reported.
bool readScript(const std::string& path, std::vector<ScriptStep>* steps, HostOutput& output)
{
    std::ifstream file(path);
    if (!file) {
        output.error("mervak-host: cannot read the script " + path);
        return false;
    }
    // Stays false after the first bad line while the loop goes on, so that one run reports them
    // all. The steps gathered by then are of no use, as main returns without running any.
    bool good = true;
    std::string line;
    // Lines that hold no step are counted too, so the number handed to the parser is the line's
    // place in the file.
    for (int number = 1; std::getline(file, line); ++number) {
        ParsedLine parsed = ScriptParser::parseLine(line, number);
        if (!parsed.ok) {
            output.error(path + ": " + parsed.error);
            good = false;
        } else if (parsed.isStep) {
            steps->push_back(parsed.step);
        }
    }
    return good;
}

// Stops at the first step that fails or quits. A quit counts as success: the steps behind it are
// skipped and the result is ExitOk.
int runSteps(const std::vector<ScriptStep>& steps, ScriptRunner& runner, HostOutput& output,
             const std::string& scriptName)
{
    for (const ScriptStep& step : steps) {
        if (step.kind != StepKind::Say)
            output.note("> " + step.source);
        std::string error;
        const ScriptRunner::Outcome outcome = runner.run(step, &error);
        if (outcome == ScriptRunner::Outcome::Quit)
            break;
        if (outcome == ScriptRunner::Outcome::Failed) {
            output.error(scriptName + ": " + error);
            return ExitStepFailed;
        }
    }
    return ExitOk;
}

// Runs each line before it reads the next, so the steps ahead of a bad line have already been
// carried out when it is found. Piped input ends at the first error. At a terminal the loop goes
// on and status keeps the latest error: a bad line followed by a failed step gives 1, and later
// good steps do not set it back to 0.
int runInteractive(ScriptRunner& runner, HostOutput& output)
{
    const bool terminal = isatty(STDIN_FILENO) == 1;
    int status = ExitOk;
    std::string line;
    for (int number = 1;; ++number) {
        if (terminal)
            output.prompt("mervak> ");
        if (!std::getline(std::cin, line))
            break;
        ParsedLine parsed = ScriptParser::parseLine(line, number);
        if (!parsed.ok) {
            output.error("stdin: " + parsed.error);
            if (!terminal)
                return ExitBadInput;
            status = ExitBadInput;
            continue;
        }
        if (!parsed.isStep)
            continue;
        // At a terminal the typed line is already on the screen, so only piped steps are echoed.
        if (!terminal && parsed.step.kind != StepKind::Say)
            output.note("> " + parsed.step.source);
        std::string error;
        const ScriptRunner::Outcome outcome = runner.run(parsed.step, &error);
        if (outcome == ScriptRunner::Outcome::Quit)
            break;
        if (outcome == ScriptRunner::Outcome::Failed) {
            output.error("stdin: " + error);
            if (!terminal)
                return ExitStepFailed;
            status = ExitStepFailed;
        }
    }
    // End of input leaves the cursor behind the last prompt; the line break lets what follows
    // start on a line of its own.
    if (terminal)
        output.prompt("\n");
    return status;
}

} // namespace

int main(int argc, char** argv)
{
    Options options;
    std::string error;
    if (!parseOptions(argc, argv, &options, &error)) {
        std::cerr << "mervak-host: " << error << " (see --help)\n";
        return ExitBadInput;
    }
    if (options.help) {
        std::cout << usage();
        return ExitOk;
    }
    // Before anything of the extension's runs, and gone only after it has been
    // unloaded, at the end of main.
    HiddenDebugOutput hiddenDebugOutput;
    HostOutput output(options.json);
    if (options.hideDebugOutput) {
        if (!hiddenDebugOutput.start())
            std::cerr << "mervak-host: cannot hide the debugger output, it is shown\n";
        output.setErrorStream(hiddenDebugOutput.hostStream());
    }

    std::vector<ScriptStep> steps;
    // No script and "-" both mean standard input, whose lines are parsed later, once the extension
    // is loaded.
    const bool fromFile = !options.script.empty() && options.script != "-";
    if (fromFile && !readScript(options.script, &steps, output))
        return ExitBadInput;

    // Loaded ahead of the extension, which is to find this library already in the process. Being
    // declared outside the loader's block, it also outlives the loader.
    VirtualHidLibrary hid;
    if (options.hid != "system") {
        if (!hid.load(options.hid)) {
            output.error("mervak-host: cannot load the HID library: " + hid.errorText());
            return ExitCannotLoad;
        }
    }

    WorkerBarrier worker;
    AirStandin::reset();
    // Set before the extension is loaded, so that events sent while the context is initialized are
    // printed too. It refers to output and worker, locals of main, and therefore has to be removed
    // on each way out from here on.
    AirStandin::setEventListener([&output, &worker](const AirStandin::StatusEvent& event) {
        // The barrier learns the worker from the thread that makes this call, so it has to stay
        // inside the listener and not be passed to another thread.
        worker.eventSent(event.code);
        output.event(event.millisecondsSinceReset, event.code, event.level);
    });

    int status = ExitOk;
    {
        // The block ends the loader while the HID library, the barrier and the output still exist.
        AirStandin::ExtensionLoader loader;
        if (!loader.load(options.extension)) {
            AirStandin::setEventListener(nullptr);
            output.error("mervak-host: cannot load the extension " + options.extension + ": " +
                         loader.errorText());
            return ExitCannotLoad;
        }
        // Nothing was loaded for "system"; otherwise the controls tell the virtual library from a
        // real one.
        output.note("Loaded " + options.extension +
                    (!hid.isLoaded()     ? std::string(" with the system's HID library")
                     : hid.hasControls() ? " with the virtual HID library " + options.hid
                                         : " with the HID library " + options.hid +
                                               " (real keypads, no virtual keypad steps)"));
        loader.initializeContext();
        // Comes after the initialization because the barrier must look for the worker of the new
        // context.
        worker.watch();
        std::string names;
        for (const std::string& name : loader.functionNames())
            names += (names.empty() ? "" : ", ") + name;
        output.note("Context initialized: " + std::to_string(loader.reportedFunctionCount()) +
                    " native functions: " + names);

        // Handed to the runner in every case, but the wording fits only when there are no
        // controls, which is when the runner gets nullptr for them.
        const std::string withoutControls =
            hid.isLoaded() ? options.hid + " is a real HID library, without them"
                           : std::string("the host runs with --hid system");
        ScriptRunner runner(loader, hid.hasControls() ? &hid.functions() : nullptr, output, worker,
                            withoutControls);
        runner.started();
        status = fromFile ? runSteps(steps, runner, output, options.script)
                          : runInteractive(runner, output);
        // Reached after a failed step or a bad line as well, so what the script left live is still
        // finalized. The listener is removed only afterwards, so events sent during the finalizing
        // are printed, and before the extension is unloaded.
        runner.finish();
        AirStandin::setEventListener(nullptr);
        loader.unload();
    }
    return status;
}
